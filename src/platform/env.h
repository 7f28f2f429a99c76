// The process environment as an ordered list of "NAME=value" entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class Env {
 public:
  Env() = default;
  explicit Env(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  static Env FromProcess();

  const std::vector<std::string>& Entries() const { return entries_; }
  // The value of the last entry named exactly name (case-sensitive).
  std::optional<std::string> Get(std::string_view name) const;
  void Set(std::string_view name, std::string_view value);

 private:
  std::vector<std::string> entries_;
};

}  // namespace vx
