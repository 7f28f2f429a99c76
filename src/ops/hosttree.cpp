// The host tree by device and inode, and the refusals of an output file.
#include "ops/hosttree.h"

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "platform/error.h"
#include "platform/hostpath.h"
#include "platform/plaintext.h"

namespace vx::ops {

// Decides whether an output file may be written by comparing file identities instead of path
// spellings. The constructor records the status of the host directories it can map, Holding
// matches a file or its parent against that list, and OutputRefusal turns a match, a link or an
// unsuitable file kind into a line of text. The list is filled once, at construction.
HostTree::HostTree(const HostPaths& paths, const std::vector<AreaEntry>& areas, const Env& env) {
  std::vector<std::string> named{paths.GTPATH, paths.STPATH};
  for (const AreaEntry& area : areas) {
    named.push_back(AreaDirectory(area));
    named.push_back(AreaPaths::Of(area).Gtmsgs());
  }
  for (const std::string& dir : named) {
    std::string native;
    try {
      native = MapHostPath(dir, env);
    } catch (const RuntimeError&) {
      // One unmappable directory is skipped, since an escaping error would leave no tree at all.
      continue;
    }
    const EntryStatus s = StatusOfPath(native);
    if (s.kind == EntryStatus::Kind::Directory) dirs_.push_back({dir, s});
  }
}

std::string HostTree::Holding(const EntryStatus& file, const EntryStatus& directory) const {
  for (const Known& k : dirs_)
    if (k.status.Same(file) || k.status.Same(directory)) return k.hostPath;
  return "";
}

std::string HostTree::Holding(const std::string& nativePath) const {
  const size_t slash = nativePath.find_last_of('/');
  // "out.txt" gives ".", "/out.txt" gives "/" and "/a/out.txt" gives "/a".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
  return Holding(StatusOfPath(nativePath), StatusOfPath(dir));
}

// Paths are shown as plain text: a name is bytes the user or a file chose.
std::string OutputRefusal(const std::string& path, const EntryStatus& target,
                          const EntryStatus& directory, const HostTree& tree) {
  const std::string shown = PlainField(path);
  // Asked before the kind, so a missing name inside a host directory is refused too.
  const std::string dir = tree.Holding(target, directory);
  if (!dir.empty()) return shown + " lies in " + PlainField(dir) + ", where the board keeps its files; not written";
  switch (target.kind) {
    case EntryStatus::Kind::Missing: break;
    case EntryStatus::Kind::Link: return shown + " is a symbolic link; no file is written through a link";
    case EntryStatus::Kind::File:
      if (target.links > 1)
        return shown + " has " + std::to_string(target.links) +
               " names (hard links); only a file of one name is written";
      break;
    case EntryStatus::Kind::Directory:
    case EntryStatus::Kind::Other: return shown + " is not a plain file; not written";
  }
  return "";
}

}  // namespace vx::ops
