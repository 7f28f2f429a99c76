// The host's directories from the environment, and the lines of GT.CNF.
#include "hostfiles/gtcnf.h"

#include <string_view>

#include "hostfiles/gtmdir.h"
#include "platform/env.h"

namespace vx {
namespace {

constexpr size_t kCnfLineWidth = 80;

// The rest of entry after prefix when entry starts with it exactly (case as
// written); the host compares the first 7 characters and nothing else.
bool TakePrefixed(std::string_view entry, std::string_view prefix, std::string& value) {
  if (entry.substr(0, prefix.size()) != prefix) return false;
  value = std::string(entry.substr(prefix.size()));
  return true;
}

// The member of HostPaths that a GT.CNF key sets, or nullptr for any other
// line.
std::string* CnfSlot(std::string_view key, HostPaths& p) {
  struct Key {
    std::string_view name;
    std::string HostPaths::*slot;
  };
  static constexpr Key kKeys[] = {
      {"DP=", &HostPaths::DP}, {"TP=", &HostPaths::TP}, {"UP=", &HostPaths::UP},
      {"SP=", &HostPaths::SP}, {"CP=", &HostPaths::CP}, {"LO=", &HostPaths::LO},
      {"MP=", &HostPaths::MP}, {"DD=", &HostPaths::DD}, {"SM=", &HostPaths::SM},
      {"BB=", &HostPaths::BB},
  };
  for (const auto& k : kKeys)
    if (k.name == key) return &(p.*k.slot);
  return nullptr;
}

}  // namespace

// Walks every entry in order, so a later GTPATH= or STPATH= overwrites an
// earlier one; nothing is trimmed from the values.
bool ReadEnvPaths(const Env& env, HostPaths& paths) {
  paths.GTPATH.clear();
  paths.STPATH.clear();
  for (const std::string& e : env.Entries()) {
    if (!TakePrefixed(e, "GTPATH=", paths.GTPATH)) TakePrefixed(e, "STPATH=", paths.STPATH);
  }
  return !paths.GTPATH.empty() && !paths.STPATH.empty();
}

// Only the first 80 characters of a line count (a shorter line is padded
// with blanks, which the trailing trim then removes again); the value keeps
// its leading blanks.
void ApplyGtCnfLine(std::string_view line, HostPaths& paths) {
  std::string l(line.substr(0, kCnfLineWidth));
  l.resize(kCnfLineWidth, ' ');
  if (std::string* slot = CnfSlot(std::string_view(l).substr(0, 3), paths))
    *slot = RTrim(std::string_view(l).substr(3));
}

}  // namespace vx
