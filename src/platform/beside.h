// A file that replaces another whole or not at all: written under a new name
// created in the target's own directory, and renamed over the target only
// when the writer commits it. Until then the target keeps its bytes, whatever
// ends the writing (a failed write, a full disk, a signal, a crash). The
// directory is opened once and every name is taken relative to it, so the
// directory checked is the directory written, even if a link is planted in
// its place meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// What a name holds, looked at without following a link at the name itself.
struct EntryStatus {
  enum class Kind { Missing, Link, File, Directory, Other };
  Kind kind = Kind::Missing;
  uint64_t device = 0, inode = 0;
  uint64_t links = 0;  // the number of names a file has
  unsigned mode = 0;   // the permission bits
  bool Same(const EntryStatus& o) const {
    return kind != Kind::Missing && o.kind != Kind::Missing && device == o.device && inode == o.inode;
  }
};

// The status of a native path, links along the way and at its end followed
// (Missing when it cannot be looked at).
EntryStatus StatusOfPath(const std::string& nativePath);

class FileBeside {
 public:
  // Opens the directory holding target (76 when it is missing or no
  // directory) and looks at target's name in it.
  explicit FileBeside(const std::string& target);
  ~FileBeside();  // a new file not committed is removed
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  const EntryStatus& Directory() const { return directory_; }
  const EntryStatus& Target() const { return target_; }
  const std::string& TargetPath() const { return targetPath_; }

  // Creates the new file beside the target (O_CREAT | O_EXCL | O_NOFOLLOW,
  // a fresh name each time), with the target's permission bits when there
  // is a target.
  void Create();
  // Writes all of bytes (through a block buffer); 61 when the disk or a
  // size limit is full.
  void Write(std::string_view bytes);
  // Writes what is buffered, flushes the new file to the disk, renames it
  // over the target in one step and flushes the directory.
  void Commit();

 private:
  void Drain();
  [[noreturn]] void Fail(int e) const;

  std::string targetPath_, dirPath_, name_, newName_;
  int dirFd_ = -1, fd_ = -1;
  EntryStatus directory_, target_;
  std::string buf_;
  bool committed_ = false;
};

// A file outside the host that bytes are appended to (a message the reader
// writes to a file). The directory is opened once and the name looked at
// without following a link, as for FileBeside; the file is then opened
// relative to that directory without following a link at its name, and the
// open file must be the one looked at, so the file checked is the file
// written. The bytes go in one append, flushed; a failed append is cut
// back, so the file keeps the bytes it had.
class FileAppended {
 public:
  // Opens the directory holding target (76 when it is missing or no
  // directory) and looks at target's name in it.
  explicit FileAppended(const std::string& target);
  ~FileAppended();
  FileAppended(const FileAppended&) = delete;
  FileAppended& operator=(const FileAppended&) = delete;

  const EntryStatus& Directory() const { return directory_; }
  const EntryStatus& Target() const { return target_; }

  // Opens (or creates) the file to append to and writes all of bytes at its
  // end, flushed to the disk; 75 when the name no longer holds the file
  // looked at, 61 when the disk is full (the file then cut back).
  void Append(std::string_view bytes);

 private:
  [[noreturn]] void Fail(int e) const;

  std::string targetPath_, name_;
  int dirFd_ = -1;
  EntryStatus directory_, target_;
};

}  // namespace vx
