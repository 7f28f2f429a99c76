// Directory operations on host paths: delete by DOS wildcard pattern, DOS
// rename (never over an existing file), and replacing a file through a flushed
// copy renamed over it, so a crash leaves the old or the new file, never none.
#include "platform/dirops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/hostpath.h"
#include "platform/textfile.h"

namespace vx {

namespace {

// An ASCII-only lower case, as DOS compares names.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches a name against "*" (any run) and "?" (one character) without case.
// Iterative with one backtrack point, so long names cost linear time per star.
bool WildMatch(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || FoldCase(pat[p]) == FoldCase(name[n]))) {
      ++p, ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Splits a host pattern into its directory part and its last component.
std::pair<std::string, std::string> SplitLast(std::string_view hostPath) {
  size_t sep = hostPath.find_last_of("\\/");
  if (sep != std::string_view::npos) {
    return {std::string(hostPath.substr(0, sep + 1)), std::string(hostPath.substr(sep + 1))};
  }
  if (hostPath.size() >= 2 && hostPath[1] == ':') {
    return {std::string(hostPath.substr(0, 2)), std::string(hostPath.substr(2))};
  }
  return {"", std::string(hostPath)};
}

// The native directory for the directory part of a host path.
std::string MapDirectory(const std::string& hostDir, const Env& env) {
  if (hostDir.empty()) return ".";
  std::string dir = MapHostPath(hostDir, env);
  return dir.empty() ? "." : dir;
}

// True when a plain file (not a directory) is at the path.
bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The names in dir matching the pattern, sorted; a missing directory is 76.
std::vector<std::string> MatchingFiles(const std::string& dir, std::string_view pattern) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) {
    if (errno == ENOENT || errno == ENOTDIR)
      ThrowFileError(err::kPathNotFound, dir, std::strerror(errno), dir);
    ThrowErrno(errno, dir);
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (WildMatch(pattern, name) && IsPlainFile(dir + "/" + std::string(name))) {
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// unlink(2) with the missing-file/missing-directory split of the host.
void Unlink(const std::string& path) {
  if (unlink(path.c_str()) == 0) return;
  int e = errno;
  if (e == ENOENT) {
    struct stat st {};
    std::string dir = path.substr(0, path.find_last_of('/') + 1);
    if (!dir.empty() && stat(dir.c_str(), &st) != 0)
      ThrowFileError(err::kPathNotFound, path, std::strerror(e), path);
  }
  ThrowErrno(e, path);
}

// The directory part of a native path.
std::string NativeDirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs a directory operation on the host path; a failure it reports names
// that path as the host knows it.
template <class Op>
void NamingHostPath(std::string_view hostPath, Op&& op) {
  try {
    op();
  } catch (RuntimeError& e) {
    NoteFile(e, hostPath);
    throw;
  }
}

}  // namespace

// Deletes every plain file whose name matches the pattern's last component.
void KillPattern(std::string_view hostPattern, const Env& env) {
  NamingHostPath(hostPattern, [&] {
    auto [hostDir, pattern] = SplitLast(hostPattern);
    std::string dir = MapDirectory(hostDir, env);
    std::vector<std::string> names = MatchingFiles(dir, pattern);
    if (names.empty())
      ThrowFileError(err::kFileNotFound, dir + "/" + pattern, "no file matches",
                     "no file matches " + std::string(hostPattern));
    for (const std::string& name : names) Unlink(dir + "/" + name);
  });
}

// The directory is mapped as every open maps it (names without case).
std::vector<std::string> ListFiles(std::string_view hostDir, std::string_view pattern, const Env& env) {
  return MatchingFiles(MapDirectory(std::string(hostDir), env), pattern);
}

// Deletes one file.
void KillFile(std::string_view hostPath, const Env& env) {
  NamingHostPath(hostPath, [&] { Unlink(MapHostPath(hostPath, env)); });
}

namespace {

// Renames without ever replacing an existing file: the kernel refuses an
// existing target itself, so there is no window between check and rename.
void RenameMapped(std::string_view from, std::string_view to, const Env& env) {
  std::string src = MapHostPath(from, env);
  std::string dst = MapHostPath(to, env);
  struct stat st {};
  if (lstat(src.c_str(), &st) != 0) {
    if (errno == ENOENT && stat(NativeDirOf(src).c_str(), &st) == 0) {
      ThrowFileError(err::kFileNotFound, src, std::strerror(ENOENT), src);
    }
    ThrowErrno(errno == ENOENT ? ENOTDIR : errno, src);
  }
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) ThrowErrno(e, dst);
  // A file system without RENAME_NOREPLACE: check, then rename.
  if (lstat(dst.c_str(), &st) == 0) ThrowFileError(err::kFileExists, dst, std::strerror(EEXIST), dst);
  if (rename(src.c_str(), dst.c_str()) != 0) ThrowErrno(errno, dst);
}

}  // namespace

void RenameFile(std::string_view from, std::string_view to, const Env& env) {
  NamingHostPath(from, [&] { RenameMapped(from, to, env); });
}

// Writes the copy, flushes it to the disk, and renames it over the target
// with signals held. A failure after the copy was opened removes the copy and
// leaves the target as it was; a copy held by someone else (70) is left
// alone. The copy is on the disk before its name replaces the target, and
// the directory is flushed after the rename, so after a crash or a power cut
// the file is whole, old or new. Callers that change a record with the file
// put the record on the disk first (a kill marks its record before the text
// goes).
void ReplaceThroughCopy(std::string_view targetHostPath, std::string_view copyHostPath,
                        const Env& env, const std::function<void(TextWriter&)>& fill) {
  ReplaceThroughCopyNative(MapHostPath(targetHostPath, env), MapHostPath(copyHostPath, env), fill);
}

void ReplaceThroughCopyNative(const std::string& target, const std::string& copy,
                              const std::function<void(TextWriter&)>& fill, ReplaceSteps* steps) {
  TextWriter w = TextWriter::OpenNative(copy, Access::TextOutputExclusive);
  try {
    fill(w);
    w.Sync();
    if (steps && steps->beforeRename) steps->beforeRename();
  } catch (...) {
    unlink(copy.c_str());
    throw;
  }
  // The copy is renamed while its lock is still held, so another program
  // waiting for the same copy name never gets this copy (its open then finds
  // the name gone and opens a fresh copy).
  SignalHold hold;
  if (rename(copy.c_str(), target.c_str()) != 0) {
    int e = errno;
    unlink(copy.c_str());
    ThrowErrno(e, target);
  }
  if (steps) steps->renamed = true;
  w.Close();
  SyncDirectory(NativeDirectoryOf(target));
}

std::string NativeDirectoryOf(const std::string& nativePath) { return NativeDirOf(nativePath); }

// fsync on the directory itself; a file system that cannot flush a
// directory (EINVAL) has nothing more to flush.
void SyncDirectory(const std::string& nativeDir) {
  int fd = open(nativeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, nativeDir);
  int rc = fsync(fd);
  int e = errno;
  close(fd);
  if (rc != 0 && e != EINVAL) ThrowErrno(e, nativeDir);
}

FileKind KindOfFile(const std::string& nativePath) {
  struct stat st {};
  if (lstat(nativePath.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::Missing;
    ThrowErrno(errno, nativePath);
  }
  if (S_ISLNK(st.st_mode)) return FileKind::Link;
  if (!S_ISREG(st.st_mode)) return FileKind::Other;
  return st.st_size == 0 ? FileKind::EmptyFile : FileKind::File;
}

TargetKind KindOfTarget(const std::string& nativePath) {
  struct stat st {};
  if (stat(nativePath.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return TargetKind::Missing;
    if (errno == ELOOP) return TargetKind::LinkLoop;
    ThrowErrno(errno, nativePath);
  }
  if (S_ISREG(st.st_mode)) return TargetKind::File;
  if (S_ISDIR(st.st_mode)) return TargetKind::Directory;
  if (S_ISFIFO(st.st_mode)) return TargetKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return TargetKind::Socket;
  return TargetKind::Device;
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

// Blocks the signals that would end the program halfway through a write.
SignalHold::SignalHold() {
  sigset_t hold;
  sigemptyset(&hold);
  sigaddset(&hold, SIGINT);
  sigaddset(&hold, SIGTERM);
  sigaddset(&hold, SIGHUP);
  sigprocmask(SIG_BLOCK, &hold, &saved_);
}

// Restores the mask; a signal that arrived meanwhile is delivered now.
SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vx
