// Files vx-util writes outside the host (an mbox of export -o, and later an
// archive or a message written to a file): never through a link, never over
// a file with other names, never into the host tree, and never half. The
// output is written to a new file beside the one named and renamed over it
// only when the command commits it, so a failed run (a held text file, a
// full disk, a signal) leaves the previous file as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/beside.h"
#include "util/util.h"

namespace vx::util {

// The host directories vx-util knows, by device and inode: GTPATH, STPATH,
// and every area's directory and its GTMSGS. A directory that cannot be
// mapped or looked at holds nothing to protect and is left out.
class HostTree {
 public:
  explicit HostTree(const Host& host);
  // The host directory (as the host names it) that a file is, or lies
  // directly in, given the status of the file and of its directory; ""
  // when it is outside the host tree.
  std::string Holding(const EntryStatus& file, const EntryStatus& directory) const;
  // The same for a native path.
  std::string Holding(const std::string& nativePath) const;

 private:
  struct Known {
    std::string hostPath;
    EntryStatus status;
  };
  std::vector<Known> dirs_;
};

class OutputFile {
 public:
  // Checks the file named by path and creates the new file beside it. A
  // Refusal, before anything is written, when path is a symbolic link, not
  // a plain file, a file with more than one name, or lies in the host tree.
  OutputFile(const std::string& path, const Host& host);
  void Write(std::string_view bytes) { file_.Write(bytes); }
  // The whole output is there: flushed, renamed over the file named, the
  // directory flushed. Without a commit the new file is removed and the
  // file named keeps its bytes.
  void Commit() { file_.Commit(); }

 private:
  FileBeside file_;
};

}  // namespace vx::util
