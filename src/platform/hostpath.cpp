// Host (DOS) paths to native paths: drive letters through VX_DRIVE_<letter>,
// backslashes to slashes, and names matched without regard to case, because
// DOS names carry no case while the Linux tree does.
#include "platform/hostpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"

namespace vx {

namespace {

// An ASCII-only lower case; DOS folds only the letters a-z.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares two names the way DOS does: ASCII letters without case.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// True when something exists at the native path (a dangling link counts);
// with wantDir, only a directory (or a link to one) counts.
bool Exists(const std::string& native, bool wantDir) {
  struct stat st {};
  if (wantDir) return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return lstat(native.c_str(), &st) == 0;
}

// The directory path used for lookups ("" is the current directory).
std::string LookupDir(const std::string& base) { return base.empty() ? "." : base; }

// Appends a component to a native path without doubling the separator.
std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// The name in all lower case, then in all upper case (letters A-Z only),
// when an entry of dir has it: the two ways a DOS-era tree is usually stored,
// found with a lookup each instead of a read of the whole directory (a
// GTMSGS directory holds thousands of files).
std::optional<std::string> AllOneCase(const std::string& dir, const std::string& name, bool wantDir) {
  std::string lower = name, upper = name;
  for (char& c : lower) c = FoldCase(c);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string* n : {&lower, &upper}) {
    if (*n != name && Exists(Join(dir, *n), wantDir)) return *n;
  }
  return std::nullopt;
}

// The entry of dir whose name equals name without case (a directory when
// wantDir); the first in sorted order when several do, so the choice does not
// depend on the directory order.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& name, bool wantDir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(LookupDir(dir).c_str()), closedir);
  if (!d) return std::nullopt;
  std::vector<std::string> found;
  while (const dirent* e = readdir(d.get())) {
    if (SameNameNoCase(e->d_name, name) && (!wantDir || Exists(Join(dir, e->d_name), true))) {
      found.emplace_back(e->d_name);
    }
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

// Splits on slashes, dropping empty components so doubled separators collapse.
std::vector<std::string> Components(std::string_view rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// True when the path starts with a drive letter and ":".
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The components of a path on a drive with "." and ".." settled by name, as
// DOS settles them: "." stays where it is, ".." goes up one directory, and at
// the drive's root ".." stays at the root. So no path on a drive reaches
// outside the directory the drive is mapped to.
std::vector<std::string> WithinDrive(std::vector<std::string> parts) {
  std::vector<std::string> kept;
  kept.reserve(parts.size());
  for (std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  return kept;
}

// The base directory of the path and the part after the drive. A drive letter
// maps through VX_DRIVE_<letter>; without a drive the path is native.
std::string BaseOf(std::string_view& rest, const Env& env) {
  if (!HasDrive(rest)) return (!rest.empty() && rest[0] == '/') ? "/" : "";
  char letter = static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]);
  std::optional<std::string> dir = env.Get(std::string("VX_DRIVE_") + letter);
  if (!dir || dir->empty()) {
    const std::string reason = std::string("no mapping for drive ") + letter + ":";
    ThrowFileError(err::kPathNotFound, "", reason, reason);
  }
  rest.remove_prefix(2);
  return *dir;
}

// The base directory and the components of a host path.
struct SplitPath {
  std::string base;
  std::vector<std::string> parts;
};

SplitPath Split(std::string_view hostPath, const Env& env) {
  if (hostPath.find('\0') != std::string_view::npos) {
    throw RuntimeError(err::kBadName, "NUL byte in a file name");
  }
  std::string slashed(hostPath);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string_view rest = slashed;
  SplitPath s;
  const bool native = !HasDrive(rest);
  try {
    s.base = BaseOf(rest, env);
  } catch (RuntimeError& e) {
    NoteFile(e, hostPath);
    throw;
  }
  s.parts = Components(rest);
  if (!native) s.parts = WithinDrive(std::move(s.parts));
  return s;
}

// The components joined onto the base as written.
std::string Joined(const SplitPath& s) {
  std::string joined = s.base;
  for (const std::string& part : s.parts) joined = Join(joined, part);
  return joined;
}

}  // namespace

std::string HostPathAsWritten(std::string_view hostPath, const Env& env) {
  SplitPath s = Split(hostPath, env);
  return s.parts.empty() ? std::string() : Joined(s);
}

// Walks the components: each one exact when it exists, else in all lower or
// all upper case, else the first entry (in sorted order) that matches without
// case. A directory on the way that cannot be found (or is not a directory)
// is 76; the last component may be missing and keeps the case given.
std::string MapHostPath(std::string_view hostPath, const Env& env) {
  SplitPath s = Split(hostPath, env);
  // Most paths exist exactly as written: one lstat of the whole path settles
  // them (every directory on the way then exists too), and only a path that
  // does not is walked component by component.
  const std::string joined = Joined(s);
  std::string path = std::move(s.base);
  const std::vector<std::string>& parts = s.parts;
  if (!parts.empty() && Exists(joined, false)) return joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string exact = Join(path, parts[i]);
    if (Exists(exact, !last)) {
      path = std::move(exact);
      continue;
    }
    std::optional<std::string> match = AllOneCase(path, parts[i], !last);
    if (!match) match = FindNoCase(path, parts[i], !last);
    if (match) {
      path = Join(path, *match);
    } else if (last) {
      path = std::move(exact);
    } else {
      // Named by the DOS path and by the Linux path it leads to, with the
      // rest of its names as written.
      RuntimeError e(err::kPathNotFound, "path not found: " + exact);
      e.hostPath = hostPath;
      e.nativePath = exact;
      for (size_t j = i + 1; j < parts.size(); ++j) e.nativePath = Join(e.nativePath, parts[j]);
      e.reason = std::strerror(Exists(exact, false) ? ENOTDIR : ENOENT);
      throw e;
    }
  }
  return path;
}

}  // namespace vx
