// What a file's status says about its content: the identity and the change
// stamps that any write, truncation or replacement alters, and whether the
// file system guarantees that a change made after a look at the status shows
// in the status taken next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace vx {

// Device, inode, size, and the modification and change times to the
// nanosecond. Two equal stamps of one path mean the same file with, as far as
// its status can tell, the same content.
struct FileStamp {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0;
  int64_t ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st);
// The status of what is at the native path now (a link followed); nothing
// when there is nothing there.
std::optional<FileStamp> PathStamp(const std::string& nativePath);

// True when the file system on device dev stamps every change made after a
// look at a file's status with a change time of its own, even within the
// same tick of the clock: the kernel's fine-grained change times after a
// query (Linux 6.13 and later on ext4, xfs, btrfs and tmpfs). Elsewhere two
// changes in one tick of a coarse clock, or of a file system that keeps
// whole seconds, can leave the status as it was. Reads the kernel's release
// and its mount table: callers keep the answer per device.
bool ChangesAlwaysRestamp(uint64_t dev);

}  // namespace vx
