// Files written outside the host (an mbox of vx-util's export, a message the
// reader writes to a file): never through a link, never to a file with other
// names, never into the host tree. The host directories are known by device
// and inode, so a path that reaches one through a link or ".." is known too.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"
#include "platform/beside.h"

namespace vx {
class Env;
}

namespace vx::ops {

// The host directories by device and inode: GTPATH, STPATH, and every
// area's directory and its GTMSGS. A directory that cannot be mapped or
// looked at holds nothing to protect and is left out.
class HostTree {
 public:
  HostTree(const HostPaths& paths, const std::vector<AreaEntry>& areas, const Env& env);
  // The host directory (as the host names it) that a file is, or lies
  // directly in, given the status of the file and of its directory; ""
  // when it is outside the host tree.
  std::string Holding(const EntryStatus& file, const EntryStatus& directory) const;
  // The same for a native path.
  std::string Holding(const std::string& nativePath) const;

 private:
  struct Known {
    std::string hostPath;
    EntryStatus status;
  };
  std::vector<Known> dirs_;
};

// The one line that refuses writing the file at path, given the status of
// its name (not followed) and of its directory; "" when it may be written.
// Refused: a name in the host tree, a symbolic link, a file of more than one
// name (a hard link may be a host file's), anything but a plain file.
std::string OutputRefusal(const std::string& path, const EntryStatus& target,
                          const EntryStatus& directory, const HostTree& tree);

}  // namespace vx::ops
