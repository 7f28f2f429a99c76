// The new file beside its target, on one open descriptor of their directory.
#include "platform/beside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace vx {
namespace {

constexpr size_t kBlock = size_t(1) << 16;  // bytes gathered before a write
constexpr int kNameTries = 100;

EntryStatus StatusFrom(const struct stat& st) {
  EntryStatus s;
  s.kind = S_ISLNK(st.st_mode)   ? EntryStatus::Kind::Link
           : S_ISREG(st.st_mode) ? EntryStatus::Kind::File
           : S_ISDIR(st.st_mode) ? EntryStatus::Kind::Directory
                                 : EntryStatus::Kind::Other;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  s.links = uint64_t(st.st_nlink);
  // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
  s.mode = unsigned(st.st_mode & 07777);
  return s;
}

// A name for the new file that no earlier run is likely to have left:
// ".NAME.vx-" and a number from the process and the clock.
std::string NewName(const std::string& name, int attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char tail[40];
  // The attempt is added to the process id, so a retry within the same microsecond still gets
  // another name. Process 4660 at 255 microseconds, attempt 0, gives ".vx-12340000ff".
  std::snprintf(tail, sizeof tail, ".vx-%x%06lx", unsigned(getpid()) + unsigned(attempt),
                (unsigned long)(now.tv_nsec / 1000) & 0xffffffUL);
  return "." + name + tail;
}

}  // namespace

// Follows links, unlike the look at the target in FileBeside's constructor; a failure of any kind
// gives a default EntryStatus.
EntryStatus StatusOfPath(const std::string& nativePath) {
  struct stat st {};
  if (stat(nativePath.c_str(), &st) != 0) return {};
  return StatusFrom(st);
}

FileBeside::FileBeside(const std::string& target) : targetPath_(target) {
  const size_t slash = target.find_last_of('/');
  // "a.txt" gives ".", "/a.txt" gives "/", and "d/a.txt" gives "d".
  dirPath_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  // A target ending in a slash has an empty name; a NUL inside would cut the path short in the
  // system calls.
  if (name_.empty() || name_ == "." || name_ == ".." || target.find('\0') != std::string::npos)
    ThrowFileError(err::kBadName, target, "no file name", "no file name: " + target);
  dirFd_ = open(dirPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    const int e = errno;
    const bool none = e == ENOENT || e == ENOTDIR;
    ThrowFileError(none ? err::kPathNotFound : ErrnoToError(e), target,
                   none ? "no such directory" : std::strerror(e), dirPath_);
  }
  struct stat st {};
  if (fstat(dirFd_, &st) == 0) directory_ = StatusFrom(st);
  // The link itself is looked at, not what it points to. A missing name is no error: target_ keeps
  // its default.
  if (fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    target_ = StatusFrom(st);
  } else if (errno != ENOENT) {
    const int e = errno;
    close(dirFd_);  // no destructor runs for a constructor that throws
    dirFd_ = -1;
    Fail(e);
  }
}

// Without a commit the new file is removed again. The directory is closed last because unlinkat
// still needs its descriptor.
FileBeside::~FileBeside() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !newName_.empty()) unlinkat(dirFd_, newName_.c_str(), 0);
  if (dirFd_ >= 0) close(dirFd_);
}

void FileBeside::Create() {
  const bool keepMode = target_.kind == EntryStatus::Kind::File;
  const mode_t mode = keepMode ? mode_t(target_.mode) : 0666;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = NewName(name_, attempt);
    // O_EXCL refuses a name already present, so no existing file is opened or cut; only that
    // refusal (EEXIST) leads to another try.
    fd_ = openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      // Recorded before fchmod can fail, so that the destructor removes the file in that case too.
      newName_ = name;
      // The creation mode passed the umask; the replacement keeps exactly
      // the bits the file it replaces had.
      if (keepMode && fchmod(fd_, mode) != 0) Fail(errno);
      return;
    }
    if (errno != EEXIST) break;
  }
  const int e = errno;
  ThrowFileError(ErrnoToError(e), dirPath_ + "/" + NewName(name_, 0), std::strerror(e),
                 "cannot create a file beside " + targetPath_);
}

void FileBeside::Write(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() >= kBlock) Drain();
}

// Writes the buffer out whole; a short write is retried until the kernel
// refuses with a reason.
void FileBeside::Drain() {
  if (fd_ < 0) throw RuntimeError(err::kBadFileName, "file not open");
  size_t put = 0;
  while (put < buf_.size()) {
    const ssize_t n = write(fd_, buf_.data() + put, buf_.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    // A write that takes nothing is reported as a full disk; retrying it could loop forever.
    if (n == 0) Fail(ENOSPC);
    put += size_t(n);
  }
  buf_.clear();
}

// The order matters: the contents reach the disk before the rename gives them the target's name,
// so a crash does not leave that name on a half-written file. The directory is flushed last, to
// make the rename itself last.
void FileBeside::Commit() {
  Drain();
  if (fsync(fd_) != 0) Fail(errno);
  if (renameat(dirFd_, newName_.c_str(), dirFd_, name_.c_str()) != 0) Fail(errno);
  // Set right after the rename, when the temporary name is gone. If the directory flush below
  // fails, Commit throws although the target is already replaced.
  committed_ = true;
  close(fd_);
  fd_ = -1;
  if (fsync(dirFd_) != 0 && errno != EINVAL) Fail(errno);
}

// A failure of the new file reports the target the writing was for.
void FileBeside::Fail(int e) const {
  ThrowFileError(ErrnoToError(e), targetPath_, std::strerror(e), targetPath_);
}

FileAppended::FileAppended(const std::string& target) : targetPath_(target) {
  // The directory and the name's status as FileBeside finds them.
  FileBeside looked(target);
  directory_ = looked.Directory();
  target_ = looked.Target();
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  // The directory is opened a second time by path, so it must match the one first looked at. The
  // descriptor is closed by hand because a throwing constructor runs no destructor.
  if (dirFd_ < 0 || fstat(dirFd_, &st) != 0 || !StatusFrom(st).Same(directory_)) {
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
    ThrowFileError(err::kPathNotFound, target, "the directory changed", dir);
  }
}

FileAppended::~FileAppended() {
  if (dirFd_ >= 0) close(dirFd_);
}

void FileAppended::Append(std::string_view bytes) {
  const int fd = openat(dirFd_, name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno);
  struct stat st {};
  // A file with a second hard link is refused, as the append would change it under its other name
  // too. If the name was missing at the first look, there is no earlier status to compare.
  const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1 &&
                    (target_.kind == EntryStatus::Kind::Missing || StatusFrom(st).Same(target_));
  if (!same) {
    close(fd);
    ThrowFileError(err::kAccess, targetPath_, "not the file looked at", targetPath_);
  }
  // The length before the append, to which a failure cuts back: if 300 of 500 bytes reach a file
  // of 1000, it is truncated to 1000 again.
  const off_t start = st.st_size;
  size_t put = 0;
  int e = 0;
  while (put < bytes.size() && e == 0) {
    const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) e = n < 0 ? errno : ENOSPC;
    else put += size_t(n);
  }
  if (e == 0 && fsync(fd) != 0 && errno != EINVAL) e = errno;
  // The result of this flush is ignored, so e still holds the failure that stopped the append.
  if (e != 0 && ftruncate(fd, start) == 0) fsync(fd);
  close(fd);
  if (e != 0) Fail(e);
}

void FileAppended::Fail(int e) const {
  ThrowFileError(ErrnoToError(e), targetPath_, std::strerror(e), targetPath_);
}

}  // namespace vx
