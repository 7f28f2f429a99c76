// Output files outside the host tree, written whole or not at all.
#include "util/output.h"

#include "platform/hostpath.h"
#include "util/area_read.h"

namespace vx::util {

HostTree::HostTree(const Host& host) {
  std::vector<std::string> named{host.paths.GTPATH, host.paths.STPATH};
  for (int n = 1; n <= int(host.areas.size()); ++n) {
    const AreaFiles area = AreaFilesOf(host, n);
    named.push_back(area.directory);
    named.push_back(area.paths.Gtmsgs());
  }
  for (const std::string& dir : named) {
    std::string native;
    try {
      native = MapHostPath(dir, host.env);
    } catch (const RuntimeError&) {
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
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
  return Holding(StatusOfPath(nativePath), StatusOfPath(dir));
}

OutputFile::OutputFile(const std::string& path, const Host& host) : file_(path) {
  const EntryStatus& target = file_.Target();
  const std::string shown = Shown(path);
  const std::string dir = HostTree(host).Holding(target, file_.Directory());
  if (!dir.empty())
    throw Refusal(shown + " lies in " + Shown(dir) + ", where the board keeps its files; not written");
  switch (target.kind) {
    case EntryStatus::Kind::Missing: break;
    case EntryStatus::Kind::Link:
      throw Refusal(shown + " is a symbolic link; vx-util writes no file through a link");
    case EntryStatus::Kind::File:
      if (target.links > 1)
        throw Refusal(shown + " has " + std::to_string(target.links) +
                      " names (hard links); vx-util replaces only a file of one name");
      break;
    case EntryStatus::Kind::Directory:
    case EntryStatus::Kind::Other:
      throw Refusal(shown + " is not a plain file; not written");
  }
  file_.Create();
}

}  // namespace vx::util
