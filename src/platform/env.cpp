// The process environment as an ordered list of "NAME=value" entries.
#include "platform/env.h"

#include <unistd.h>

#include <charconv>

namespace vx {

namespace {

// True when entry is "name=..." with name matched exactly.
bool EntryNamed(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         std::string_view(entry).substr(0, name.size()) == name;
}

}  // namespace

Env::Env(std::vector<std::string> entries) : entries_(std::move(entries)) { ReadLockWait(); }

// VX_LOCK_WAIT as a number of seconds; anything else keeps the default.
void Env::ReadLockWait() {
  lockWait_ = kDefaultLockWait;
  const std::optional<std::string> v = Get("VX_LOCK_WAIT");
  if (!v || v->empty()) return;
  double seconds = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), seconds);
  if (ec == std::errc() && end == v->data() + v->size() && seconds >= 0 && seconds <= 3600) {
    lockWait_ = seconds;
  }
}

// Copies environ in its order; the host's rules depend on that order.
Env Env::FromProcess() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return Env(std::move(entries));
}

// The last entry wins, as it does for the host's own environment search.
std::optional<std::string> Env::Get(std::string_view name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (EntryNamed(*it, name)) return it->substr(name.size() + 1);
  }
  return std::nullopt;
}

// Replaces the entry Get would find, or appends a new one.
void Env::Set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (EntryNamed(*it, name)) {
      *it = std::move(entry);
      if (name == "VX_LOCK_WAIT") ReadLockWait();
      return;
    }
  }
  entries_.push_back(std::move(entry));
  if (name == "VX_LOCK_WAIT") ReadLockWait();
}

}  // namespace vx
