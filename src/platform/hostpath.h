// Host paths are DOS paths ("C:\BBS\NET", "\GT", "MSG1"). Backslashes become
// slashes, a drive letter X: maps to the directory in VX_DRIVE_X, doubled
// separators collapse, and each component is matched case-insensitively when
// the exact name does not exist.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/filestamp.h"

namespace vx {

class Env;

// The names of the directories read while mapping paths without regard to
// case: one map per directory, each kept while the directory carries the
// stamp it had when it was read (a new, removed or renamed entry changes
// it). The session's environment holds one (Env::Names).
class DirNames {
 public:
  // The entry of dir that the name maps to (a directory when wantDir): the
  // name itself, then in all lower and all upper case, then the first in
  // sorted order that equals it without case. A kept map is used when its
  // directory's stamp is unchanged; a name it does not hold reads the
  // directory again. Nothing when no entry matches or dir cannot be read.
  std::optional<std::string> Find(const std::string& dir, const std::string& name, bool wantDir);
  // The same from the kept map alone, its stamp checked when check is set;
  // nothing when no map is kept, it is out of date, or it lacks the name.
  std::optional<std::string> Kept(const std::string& dir, const std::string& name, bool wantDir,
                                  bool check) const;
  // True when a map of dir is kept (whatever its stamp).
  bool Holds(const std::string& dir) const { return dirs_.count(dir) != 0; }
  bool Empty() const { return dirs_.empty(); }
  void Clear() {
    dirs_.clear();
    paths_.clear();
  }

  // What the kept maps gave for a path as written: the native path, or ""
  // when they gave the path as written. Forgotten whenever a directory is
  // read.
  const std::string* PathFor(const std::string& written) const;
  void RememberPath(const std::string& written, std::string native);

  // Held for each walk through the maps: the threads of one program (the
  // newsreader server's workers) share an environment and so its maps.
  std::mutex& Lock() const { return lock_.m; }

 private:
  // A mutex that a copy of the maps gets anew (a copied environment keeps
  // maps of its own).
  struct CopiedAnew {
    std::mutex m;
    CopiedAnew() = default;
    CopiedAnew(const CopiedAnew&) {}
    CopiedAnew& operator=(const CopiedAnew&) { return *this; }
  };
  mutable CopiedAnew lock_;

  struct Entry {
    std::string name;
    unsigned char type;  // the directory entry's type (DT_DIR, DT_LNK, ...)
  };
  struct Dir {
    FileStamp stamp;  // taken before the entries were read
    std::unordered_map<std::string, std::vector<Entry>> byFolded;  // sorted by name
  };
  const Dir* Read(const std::string& dir);
  static std::optional<std::string> Choose(const Dir& d, const std::string& dir, const std::string& name,
                                           bool wantDir);

  std::unordered_map<std::string, Dir> dirs_;
  std::unordered_map<std::string, std::string> paths_;  // by the path as written
};

// The native path for a host path. A drive without mapping, or a missing
// directory on the way, throws RuntimeError{76}. The last component need not
// exist (it is matched case-insensitively when an entry of that name exists).
// Directories whose names do not match as written are read once and their
// maps kept in env's DirNames while their stamps are unchanged.
std::string MapHostPath(std::string_view hostPath, const Env& env);
// The native path through the maps already kept, without looking at the
// disk: each directory's name as its kept map gives it (as written where no
// map is kept). Nothing when that is the path as written, or a map lacks a
// name. written is HostPathAsWritten's path. A path found so is only to be
// opened without creating anything: where that fails, the path as written
// and then MapHostPath's fresh mapping, which checks every map it uses
// against its directory's stamp, decide.
std::optional<std::string> KeptHostPath(std::string_view hostPath, const std::string& written,
                                        const Env& env);
// The native path with every component as written, found without looking at
// the disk ("" for a path of no components): what MapHostPath returns
// whenever something exists at that path. NUL bytes and drives without
// mapping fail as in MapHostPath.
std::string HostPathAsWritten(std::string_view hostPath, const Env& env);

}  // namespace vx
