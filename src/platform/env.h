// The process environment as an ordered list of "NAME=value" entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostpath.h"

namespace vx {

// Seconds an open retries a file another program holds, unless told otherwise.
inline constexpr double kDefaultLockWait = 1.0;

class Env {
 public:
  Env() = default;
  explicit Env(std::vector<std::string> entries);
  static Env FromProcess();

  const std::vector<std::string>& Entries() const { return entries_; }
  // The value of the last entry named exactly name (case-sensitive).
  std::optional<std::string> Get(std::string_view name) const;
  void Set(std::string_view name, std::string_view value);

  // How long an open retries a file another program holds before it fails
  // with error 70: VX_LOCK_WAIT seconds (0 to 3600), about one second when
  // unset or unreadable.
  double LockWait() const { return lockWait_; }

  // The directory maps of the host paths mapped without regard to case: a
  // cache of what the directories hold, so it changes under a const Env.
  DirNames& Names() const { return names_; }

 private:
  void ReadLockWait();

  std::vector<std::string> entries_;
  double lockWait_ = kDefaultLockWait;
  mutable DirNames names_;
};

}  // namespace vx
