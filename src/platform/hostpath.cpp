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
#include "platform/filestamp.h"

namespace vx {

namespace {

// An ASCII-only lower case; DOS folds only the letters a-z.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

// The name in all lower case and in all upper case (letters A-Z only).
std::string Lower(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = FoldCase(c);
  return lower;
}
std::string Upper(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The maps of this many directories, and the paths found through them, are
// kept at most; past that they are dropped and found again as needed.
constexpr size_t kMaxDirs = 64;
constexpr size_t kMaxPaths = 8192;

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

// Reads the entries of dir into a new map, its stamp taken first: an entry
// made while the directory is read changes the stamp, so the map is read
// again the next time.
const DirNames::Dir* DirNames::Read(const std::string& dir) {
  const std::string lookup = LookupDir(dir);
  std::optional<FileStamp> stamp = PathStamp(lookup);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(lookup.c_str()), closedir);
  if (!stamp || !d) {
    dirs_.erase(dir);
    return nullptr;
  }
  Dir fresh;
  fresh.stamp = *stamp;
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    fresh.byFolded[Lower(name)].push_back(Entry{name, e->d_type});
  }
  for (auto& [folded, entries] : fresh.byFolded) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  }
  if (dirs_.size() >= kMaxDirs && !dirs_.count(dir)) dirs_.clear();
  paths_.clear();  // they may rest on the map read before
  return &(dirs_[dir] = std::move(fresh));
}

const std::string* DirNames::PathFor(const std::string& written) const {
  auto it = paths_.find(written);
  return it == paths_.end() ? nullptr : &it->second;
}

void DirNames::RememberPath(const std::string& written, std::string native) {
  if (paths_.size() >= kMaxPaths) paths_.clear();
  paths_[written] = std::move(native);
}

// The choice among the entries equal to name without case, in the order of
// the mapping rule; only directories (or links to one) when wantDir.
std::optional<std::string> DirNames::Choose(const Dir& d, const std::string& dir, const std::string& name,
                                            bool wantDir) {
  auto it = d.byFolded.find(Lower(name));
  if (it == d.byFolded.end()) return std::nullopt;
  auto fits = [&](const Entry& e) {
    if (!wantDir) return true;
    if (e.type == DT_DIR) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    return Exists(Join(dir, e.name), true);
  };
  for (const std::string& wanted : {name, Lower(name), Upper(name)}) {
    for (const Entry& e : it->second)
      if (e.name == wanted && fits(e)) return e.name;
  }
  for (const Entry& e : it->second)
    if (fits(e)) return e.name;
  return std::nullopt;
}

std::optional<std::string> DirNames::Kept(const std::string& dir, const std::string& name, bool wantDir,
                                          bool check) const {
  auto kept = dirs_.find(dir);
  if (kept == dirs_.end()) return std::nullopt;
  if (check && PathStamp(LookupDir(dir)) != kept->second.stamp) return std::nullopt;
  return Choose(kept->second, dir, name, wantDir);
}


std::optional<std::string> DirNames::Find(const std::string& dir, const std::string& name, bool wantDir) {
  if (std::optional<std::string> hit = Kept(dir, name, wantDir, true)) return hit;
  const Dir* fresh = Read(dir);
  if (!fresh) return std::nullopt;
  return Choose(*fresh, dir, name, wantDir);
}

std::string HostPathAsWritten(std::string_view hostPath, const Env& env) {
  SplitPath s = Split(hostPath, env);
  return s.parts.empty() ? std::string() : Joined(s);
}

// Walks the components: each one exact when it exists, else the entry the
// directory's map gives (in all lower or all upper case, else the first in
// sorted order that matches without case). A directory without a kept map
// whose entry exists as written is not read. A directory on the way that
// cannot be found (or is not a directory) is 76; the last component may be
// missing and keeps the case given.
std::string MapHostPath(std::string_view hostPath, const Env& env) {
  SplitPath s = Split(hostPath, env);
  // Most paths exist exactly as written: one lstat of the whole path settles
  // them (every directory on the way then exists too), and only a path that
  // does not is walked component by component.
  const std::string joined = Joined(s);
  std::string path = std::move(s.base);
  const std::vector<std::string>& parts = s.parts;
  if (!parts.empty() && Exists(joined, false)) return joined;
  DirNames& names = env.Names();
  const std::lock_guard<std::mutex> hold(names.Lock());
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string exact = Join(path, parts[i]);
    std::optional<std::string> match;
    if (!names.Holds(path) && Exists(exact, !last)) match = parts[i];
    else match = names.Find(path, parts[i], !last);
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

// The walk of MapHostPath through kept maps alone: a directory without one
// keeps the name as written. Nothing is looked up on the disk: the open that
// follows creates nothing and fails for a path that is no longer there, and
// a name a map lacks gives nothing. What the walk gives is remembered by
// the path as written until a directory is read again, so an open repeats
// no walk.
std::optional<std::string> KeptHostPath(std::string_view hostPath, const std::string& written,
                                        const Env& env) {
  DirNames& names = env.Names();
  const std::lock_guard<std::mutex> hold(names.Lock());
  if (names.Empty() || written.empty()) return std::nullopt;
  if (const std::string* kept = names.PathFor(written)) {
    if (kept->empty()) return std::nullopt;
    return *kept;
  }
  SplitPath s = Split(hostPath, env);
  std::string path = std::move(s.base);
  bool asWritten = true;
  for (size_t i = 0; i < s.parts.size(); ++i) {
    const bool last = i + 1 == s.parts.size();
    std::optional<std::string> match = s.parts[i];
    if (names.Holds(path)) match = names.Kept(path, s.parts[i], !last, false);
    if (!match) return std::nullopt;
    asWritten = asWritten && *match == s.parts[i];
    path = Join(path, *match);
  }
  names.RememberPath(written, asWritten ? std::string() : path);
  if (asWritten) return std::nullopt;
  return path;
}

}  // namespace vx
