// File stamps from the kernel's status, and which file systems restamp every
// change that follows a look at the status.
#include "platform/filestamp.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace vx {

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.dev = uint64_t(st.st_dev);
  s.ino = uint64_t(st.st_ino);
  s.size = int64_t(st.st_size);
  s.mtimeSec = int64_t(st.st_mtim.tv_sec);
  s.mtimeNsec = int64_t(st.st_mtim.tv_nsec);
  s.ctimeSec = int64_t(st.st_ctim.tv_sec);
  s.ctimeNsec = int64_t(st.st_ctim.tv_nsec);
  return s;
}

std::optional<FileStamp> PathStamp(const std::string& nativePath) {
  struct stat st {};
  if (stat(nativePath.empty() ? "." : nativePath.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

namespace {

// The kernel gives a change fine-grained times once the status was looked at
// from release 6.13 on.
bool KernelRestampsAfterQuery() {
  utsname u{};
  if (uname(&u) != 0) return false;
  int major = 0, minor = 0;
  if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 13);
}

// The type of the file system mounted from device dev, from the mount table
// ("" when no mount names it, as for a btrfs subvolume not mounted by itself).
std::string MountType(uint64_t dev) {
  std::ifstream in("/proc/self/mountinfo");
  const std::string id = std::to_string(major(dev_t(dev))) + ":" + std::to_string(minor(dev_t(dev)));
  for (std::string line; std::getline(in, line);) {
    // "36 35 98:0 /root /mount options... - type source super-options"
    std::istringstream f(line);
    std::string mountId, parentId, devId;
    if (!(f >> mountId >> parentId >> devId) || devId != id) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    std::string type;
    rest >> type;
    return type;
  }
  return "";
}

}  // namespace

// Only file systems that declare the kernel's fine-grained stamps count, by
// the name they are mounted under: "ext2" and "ext3" mounts, network and
// FUSE file systems (whose times come from elsewhere) and overlays do not.
bool ChangesAlwaysRestamp(uint64_t dev) {
  if (!KernelRestampsAfterQuery()) return false;
  const std::string type = MountType(dev);
  return type == "ext4" || type == "xfs" || type == "btrfs" || type == "tmpfs";
}

}  // namespace vx
