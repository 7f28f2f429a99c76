// Host files, opened for one operation with an access and sharing mode and
// closed again. Sharing between processes uses open-file-description locks
// on one share byte at offset 0x100000000: "deny write" takes a read lock,
// "exclusive" a write lock, "compatibility" none. A conflicting lock is
// retried for about a second (the environment's LockWait), then fails with
// error 70.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/filestamp.h"

namespace vx {

class Env;

enum class Access {
  BinaryReadDenyWrite,      // binary, read, deny write
  TextInputDenyWrite,       // text input, read, deny write
  RecordReadDenyWrite,      // record, read, deny write
  BinaryReadWriteExclusive, // binary, read/write, exclusive
  BinaryWriteExclusive,     // binary, write, exclusive
  TextInputExclusive,       // text input, exclusive
  TextOutputExclusive,      // text output, exclusive (emptied on open)
  BinaryReadCompat,         // binary, read, compatibility
  TextInputCompat,          // text input, compatibility
  TextAppend,               // text append (created when missing), exclusive
  TextOutputNew,            // text output, exclusive, of a working file that must not exist yet
};

// Every mode that writes, or opens exclusively, refuses a symbolic link as
// the file's own name (error 75): the host's files and the working files are
// written only where they are, never through a link planted in their place.
// The working-file modes (TextOutputExclusive, TextOutputNew) also refuse a
// file that has other names (a hard link), since emptying it would empty
// them.

class HostFile {
 public:
  HostFile() = default;
  // Opens the host path (mapped through MapHostPath). Byte-addressed and
  // record opens create a missing file empty; text input of a missing file is
  // error 53; a missing directory is 76; a lock conflict 70.
  static HostFile Open(std::string_view hostPath, Access access, const Env& env);
  // Same, for a native path already mapped; a held file is retried for
  // lockWait seconds.
  static HostFile OpenNative(const std::string& nativePath, Access access,
                             double lockWait = kDefaultLockWait);

  HostFile(HostFile&& o) noexcept;
  HostFile& operator=(HostFile&& o) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  bool IsOpen() const { return fd_ >= 0; }
  int64_t Length() const;
  // Reads buf.size() bytes at offset in one positioned read; the part past
  // the end of the file is filled with zeros. A negative offset is error 63.
  void ReadAt(int64_t offset, std::span<uint8_t> buf) const;
  // Reads up to buf.size() bytes at offset; returns the count (block reads).
  size_t ReadSome(int64_t offset, std::span<uint8_t> buf) const;
  // One positioned read of up to buf.size() bytes (repeated only for EINTR);
  // returns the count, less than asked only at the end of a plain file.
  size_t ReadOnce(int64_t offset, std::span<uint8_t> buf) const;
  // Writes all of data at offset in one positioned write (error 63 when
  // negative, 61 when the disk is full).
  void WriteAt(int64_t offset, std::span<const uint8_t> data);
  // Writes data at the end of the file (for TextAppend opens the kernel puts
  // it at the true end, whoever else appended meanwhile).
  void Append(std::span<const uint8_t> data);
  // Cuts or extends the file to length bytes.
  void Truncate(int64_t length);
  void Sync();
  void Close();
  int fd() const { return fd_; }
  const std::string& NativePath() const { return path_; }
  // The DOS path the file was opened by ("" for a native open).
  const std::string& HostPath() const { return host_; }
  // The file's stamp as the share lock found it (the status that showed the
  // file still at its path); nothing for an open without a share lock.
  const std::optional<FileStamp>& LockStamp() const { return lockStamp_; }
  // The file's stamp now, from the open descriptor.
  FileStamp Stamp() const;

 private:
  static HostFile OpenMapped(std::string_view hostPath, Access access, const Env& env);
  static HostFile OpenLocked(const std::string& nativePath, Access access, int firstFd,
                             double lockWait);
  [[noreturn]] void Fail(int e) const;
  [[noreturn]] void BadOffset(const char* what, int64_t offset) const;

  int fd_ = -1;
  // The length found once the share lock was held; -1 when unknown (no lock,
  // or written since).
  int64_t length_ = -1;
  std::optional<FileStamp> lockStamp_;
  std::string path_;
  std::string host_;
};

// A claim that running programs take for work that spans key waits and the
// editor (the temporary text of a message entry): a write lock on one byte
// of a host file beyond the share byte, past every offset a DOS program can
// lock, so it never stands in the way of the board's opens of that file. The
// claim is held on the file the work belongs to (the area's message.ctl),
// which, unlike the temporary text, is never replaced while it is held.
class WorkFileClaim {
 public:
  // Claim number slot (0 and up) of the file; an empty result when another
  // process holds that claim.
  static std::optional<WorkFileClaim> TryClaim(const std::string& nativePath, int64_t slot);
  WorkFileClaim(WorkFileClaim&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  WorkFileClaim& operator=(WorkFileClaim&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  WorkFileClaim(const WorkFileClaim&) = delete;
  ~WorkFileClaim();

 private:
  explicit WorkFileClaim(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vx
