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
