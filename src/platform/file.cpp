// Host files opened for one operation with an access and sharing mode. The
// sharing mode becomes an open-file-description lock on the share byte at
// 0x100000000, the byte DOS emulators map their sharing modes onto, so the
// running board and this program see each other's opens.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/hostpath.h"

namespace vx {

static_assert(sizeof(off_t) >= 8, "the share byte lies beyond 4 GiB");

namespace {

constexpr off_t kShareByte = 0x100000000LL;
constexpr long kLockStepNanos = 20000000;  // 20 ms between tries

// The tries that fill a wait of the given seconds, 20 ms apart (at least one).
int LockTries(double lockWait) {
  return std::max(1, static_cast<int>(std::lround(lockWait * 1e9 / static_cast<double>(kLockStepNanos))));
}

enum class Share { None, DenyWrite, Exclusive };

// Writing and exclusive opens never follow a link at the file's own name.
constexpr int kNoLink = O_NOFOLLOW;

// How one access mode opens its file.
struct ModeRule {
  int flags;      // O_RDONLY / O_WRONLY / O_RDWR plus O_CREAT / O_APPEND
  Share share;
  bool truncate;  // emptied after the lock is held
  bool readOnlyFallback;  // exclusive read: a read-only file gets a read lock
};

// The open rule of each access mode of the system's file table.
ModeRule RuleFor(Access access) {
  switch (access) {
    case Access::BinaryReadDenyWrite: return {O_RDONLY | O_CREAT, Share::DenyWrite, false, false};
    case Access::TextInputDenyWrite: return {O_RDONLY, Share::DenyWrite, false, false};
    case Access::RecordReadDenyWrite: return {O_RDONLY | O_CREAT, Share::DenyWrite, false, false};
    case Access::BinaryReadWriteExclusive: return {O_RDWR | O_CREAT | kNoLink, Share::Exclusive, false, false};
    case Access::BinaryWriteExclusive: return {O_WRONLY | O_CREAT | kNoLink, Share::Exclusive, false, false};
    case Access::TextInputExclusive: return {O_RDWR | kNoLink, Share::Exclusive, false, true};
    case Access::TextOutputExclusive: return {O_WRONLY | O_CREAT | kNoLink, Share::Exclusive, true, false};
    case Access::BinaryReadCompat: return {O_RDONLY | O_CREAT, Share::None, false, false};
    case Access::TextInputCompat: return {O_RDONLY, Share::None, false, false};
    case Access::TextAppend: return {O_WRONLY | O_CREAT | O_APPEND | kNoLink, Share::Exclusive, false, false};
    case Access::TextOutputNew: return {O_WRONLY | O_CREAT | O_EXCL | kNoLink, Share::Exclusive, false, false};
  }
  throw RuntimeError(err::kBadFileMode, "unknown access mode");
}

// The directory part of a native path ("." for a bare name).
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A missing file in an existing directory is 53; a missing directory is 76.
// A link where a written file should be is refused as a file access error.
[[noreturn]] void ThrowOpenError(int e, const std::string& path) {
  if (e == ELOOP) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      ThrowFileError(err::kAccess, path, "a link, not followed", "a link, not followed: " + path);
    }
  }
  if (e == ENOENT) {
    struct stat st {};
    if (stat(ParentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      ThrowFileError(err::kPathNotFound, path, std::strerror(ENOENT), "path not found: " + path);
    }
  }
  ThrowErrno(e, path);
}

// open(2) retried on EINTR. O_NONBLOCK keeps a FIFO or device in the host tree
// from hanging the open; such files are refused right after.
int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Sleeps one lock-retry step.
void LockPause() {
  timespec step{0, kLockStepNanos};
  while (nanosleep(&step, &step) != 0 && errno == EINTR) {
  }
}

// Takes the share-byte lock, retrying a conflict for the wait given; a lock
// still refused then is error 70.
void TakeShareLock(int fd, short type, const std::string& path, int tries) {
  for (int attempt = 0;; ++attempt) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareByte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return;
    int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EACCES) ThrowErrno(e, path);
    if (attempt + 1 >= tries) {
      ThrowFileError(err::kPermission, path, "held by another program", "file is in use: " + path);
    }
    LockPause();
  }
}

// Refuses anything but a regular file (a directory is 75). Returns the file's
// status, whose device and inode identify it for the whole open.
struct stat CheckRegularFile(int fd, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowErrno(errno, path);
  if (!S_ISREG(st.st_mode)) {
    ThrowFileError(err::kAccess, path, "not a plain file", "not a plain file: " + path);
  }
  // O_NONBLOCK, which kept a FIFO from hanging the open, has no effect on a
  // plain file, so it stays set.
  return st;
}

// True when the path still names the file opened (status `open`). A file
// renamed away or replaced while this open waited for its lock (the copy of a
// replacement renamed over its target) no longer is the file at the path.
// The status taken, the file's as the lock found it, is left in `now`.
bool StillAtPath(const struct stat& open, const std::string& path, struct stat& now) {
  if (stat(path.c_str(), &now) != 0) return false;
  return open.st_dev == now.st_dev && open.st_ino == now.st_ino;
}

// The modes of working files, which are emptied or made afresh.
bool IsWorkFile(Access access) {
  return access == Access::TextOutputExclusive || access == Access::TextOutputNew;
}

// Throws 52 (bad file number) for an operation on a closed file.
void RequireOpen(int fd) {
  if (fd < 0) throw RuntimeError(err::kBadFileName, "file not open");
}

}  // namespace

// Opens the host path. A tree stored in another case is opened through the
// directory maps kept from earlier opens, creating nothing; most host paths
// name a file that exists exactly as written, and an open of that path that
// creates nothing settles them in one call. Any other path (a missing file,
// a map out of date) is mapped afresh and opened as the mode says.
HostFile HostFile::Open(std::string_view hostPath, Access access, const Env& env) {
  try {
    HostFile f = OpenMapped(hostPath, access, env);
    f.host_ = hostPath;
    return f;
  } catch (RuntimeError& e) {
    NoteFile(e, hostPath);  // a report names the file as the host knows it
    throw;
  }
}

HostFile HostFile::OpenMapped(std::string_view hostPath, Access access, const Env& env) {
  const std::string written = HostPathAsWritten(hostPath, env);
  const ModeRule rule = RuleFor(access);
  if (!written.empty() && !(rule.flags & O_EXCL)) {  // a new file is never opened as found
    if (std::optional<std::string> kept = KeptHostPath(hostPath, written, env)) {
      const int fd = OpenRetrying(*kept, rule.flags & ~O_CREAT);
      if (fd >= 0) return OpenLocked(*kept, access, fd, env.LockWait());
    }
    const int fd = OpenRetrying(written, rule.flags & ~O_CREAT);
    if (fd >= 0) return OpenLocked(written, access, fd, env.LockWait());
  }
  return OpenNative(MapHostPath(hostPath, env), access, env.LockWait());
}

// Opens, checks the kind of file, locks the share byte, and only then empties
// a text output file, so a refused open never destroys someone else's file.
HostFile HostFile::OpenNative(const std::string& nativePath, Access access, double lockWait) {
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) {
    throw RuntimeError(err::kBadName, "bad file name");
  }
  return OpenLocked(nativePath, access, -1, lockWait);
}

// The open of OpenNative; firstFd, when not -1, is a descriptor already open
// on nativePath with the mode's flags, used for the first attempt.
HostFile HostFile::OpenLocked(const std::string& nativePath, Access access, int firstFd,
                              double lockWait) {
  ModeRule rule = RuleFor(access);
  const int tries = LockTries(lockWait);
  for (int attempt = 0;; ++attempt) {
    short lockType = rule.share == Share::Exclusive ? F_WRLCK : F_RDLCK;
    HostFile f;
    f.path_ = nativePath;
    f.fd_ = firstFd >= 0 ? firstFd : OpenRetrying(nativePath, rule.flags);
    firstFd = -1;
    if (f.fd_ < 0 && rule.readOnlyFallback && (errno == EACCES || errno == EROFS)) {
      f.fd_ = OpenRetrying(nativePath, O_RDONLY);
      lockType = F_RDLCK;
    }
    if (f.fd_ < 0) ThrowOpenError(errno, nativePath);
    const struct stat opened = CheckRegularFile(f.fd_, nativePath);
    if (IsWorkFile(access) && opened.st_nlink > 1) {
      ThrowFileError(err::kAccess, nativePath, "has other names (a hard link)",
                     "a working file with other names: " + nativePath);
    }
    if (rule.share != Share::None) {
      TakeShareLock(f.fd_, lockType, nativePath, tries);
      // Until the lock was held, someone may have renamed the file away: this
      // descriptor then holds someone else's file; open the path afresh.
      struct stat locked {};
      const bool atPath = StillAtPath(opened, nativePath, locked);
      if (!atPath && attempt + 1 < tries) continue;
      // The lock keeps the other programs from writing, so the length it
      // found holds until this open writes.
      if (atPath) {
        f.length_ = locked.st_size;
        f.lockStamp_ = StampOf(locked);
      }
    }
    if (rule.truncate) f.Truncate(0);
    return f;
  }
}

// Moves the descriptor (and with it the lock); the source is left closed.
HostFile::HostFile(HostFile&& o) noexcept
    : fd_(o.fd_),
      length_(o.length_),
      lockStamp_(o.lockStamp_),
      path_(std::move(o.path_)),
      host_(std::move(o.host_)) {
  o.fd_ = -1;
}

// Closes what this held, then takes the other's descriptor.
HostFile& HostFile::operator=(HostFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    length_ = o.length_;
    lockStamp_ = o.lockStamp_;
    path_ = std::move(o.path_);
    host_ = std::move(o.host_);
    o.fd_ = -1;
  }
  return *this;
}

// Every file is closed when its operation's scope ends.
HostFile::~HostFile() { Close(); }

// The current length: the one the lock found until this open writes, else
// from the open descriptor.
int64_t HostFile::Length() const {
  RequireOpen(fd_);
  if (length_ >= 0) return length_;
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fail(errno);
  return st.st_size;
}

FileStamp HostFile::Stamp() const {
  RequireOpen(fd_);
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fail(errno);
  return StampOf(st);
}

// A record read: one positioned read, the part past the end zero-filled.
void HostFile::ReadAt(int64_t offset, std::span<uint8_t> buf) const {
  size_t got = ReadSome(offset, buf);
  std::fill(buf.begin() + static_cast<std::ptrdiff_t>(got), buf.end(), uint8_t{0});
}

// Reads until buf is full or the file ends; pread is repeated only for short
// reads and EINTR.
size_t HostFile::ReadSome(int64_t offset, std::span<uint8_t> buf) const {
  if (offset < 0) BadOffset("read", offset);
  RequireOpen(fd_);
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = pread(fd_, buf.data() + got, buf.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

size_t HostFile::ReadOnce(int64_t offset, std::span<uint8_t> buf) const {
  if (offset < 0) BadOffset("read", offset);
  RequireOpen(fd_);
  for (;;) {
    ssize_t n = pread(fd_, buf.data(), buf.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) Fail(errno);
  }
}

// A record write: one positioned write, repeated only for short writes.
void HostFile::WriteAt(int64_t offset, std::span<const uint8_t> data) {
  if (offset < 0) BadOffset("write", offset);
  RequireOpen(fd_);
  length_ = -1;
  size_t put = 0;
  while (put < data.size()) {
    ssize_t n = pwrite(fd_, data.data() + put, data.size() - put, static_cast<off_t>(offset + put));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) Fail(ENOSPC);
    put += static_cast<size_t>(n);
  }
}

// Writes at the current end (O_APPEND descriptors ignore the offset).
void HostFile::Append(std::span<const uint8_t> data) { WriteAt(Length(), data); }

// Sets the file's length.
void HostFile::Truncate(int64_t length) {
  RequireOpen(fd_);
  if (length < 0) throw RuntimeError(err::kBadRecord, "negative file length");
  length_ = -1;
  int rc;
  do {
    rc = ftruncate(fd_, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) Fail(errno);
}

// Flushes the file's data to the disk.
void HostFile::Sync() {
  RequireOpen(fd_);
  if (fsync(fd_) != 0) Fail(errno);
}

// A failed operation on the open file, naming it by both its paths.
// A position before the start of the file (error 63), naming the file: the
// failure concerns it even though no system call refused anything.
void HostFile::BadOffset(const char* what, int64_t offset) const {
  RuntimeError e(err::kBadRecord, "negative file position");
  e.nativePath = path_;
  e.hostPath = host_;
  e.reason = std::string(what) + " at offset " + std::to_string(offset) + ", before the start of the file";
  throw e;
}

void HostFile::Fail(int e) const {
  try {
    ThrowErrno(e, path_);
  } catch (RuntimeError& r) {
    NoteFile(r, host_);
    throw;
  }
}

// Closing drops the share lock with the descriptor. close(2) is not retried
// on EINTR: on Linux the descriptor is gone either way.
void HostFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  length_ = -1;
}

std::optional<WorkFileClaim> WorkFileClaim::TryClaim(const std::string& nativePath, int64_t slot) {
  if (nativePath.find('\0') != std::string::npos) throw RuntimeError(err::kBadName, nativePath);
  if (slot < 0) throw RuntimeError(err::kIllegalFunction, "claim slot");
  int fd = open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) ThrowOpenError(errno, nativePath);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareByte + 1 + slot;
  fl.l_len = 1;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    int e = errno;
    if (e == EINTR) continue;
    close(fd);
    if (e == EAGAIN || e == EACCES) return std::nullopt;
    ThrowErrno(e, nativePath);
  }
  return WorkFileClaim(fd);
}

WorkFileClaim::~WorkFileClaim() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace vx
