// The files of one message area, each named from the area's directory: its
// message.ctl, user_msg.ctl and user_msg.idx, its GTMSGS directory, the
// .MES file of each message and the work files beside them. Every path of an
// area is built here from the directory; none is made by cutting another.
#pragma once

#include <string>
#include <string_view>

#include "hostfiles/gtmdir.h"

namespace vx {

class AreaPaths {
 public:
  // The area whose directory is the host path given (no type marker).
  explicit AreaPaths(std::string directory) : dir_(std::move(directory)) {}
  // The area of a GTMDIR.BBS entry: its directory field without trailing
  // blanks and without its type marker.
  static AreaPaths Of(const AreaEntry& area);
  // The area whose message.ctl is the host path given: its directory is the
  // path before the last separator, "\" or "/" (none when there is none).
  static AreaPaths OfMessageCtl(std::string_view ctlFile);

  const std::string& Directory() const { return dir_; }
  std::string MessageCtl() const { return dir_ + "\\message.ctl"; }
  std::string UserMsgCtl() const { return dir_ + "\\user_msg.ctl"; }
  std::string UserMsgIdx() const { return dir_ + "\\user_msg.idx"; }
  // The directory of the text files ("...\GTMSGS", no trailing "\").
  std::string Gtmsgs() const { return dir_ + "\\GTMSGS"; }
  // A file in GTMSGS by its name: the work files (mesfil.tmp, tempfile.vx),
  // a wildcard pattern.
  std::string InGtmsgs(std::string_view name) const;
  // The .MES file that holds the text of message n ("...\GTMSGS\00005.MES").
  std::string Mes(int n) const;
  // The draft of an entry under number n ("...\GTMSGS\00042.TMP", five
  // digits at least), and the name k (1 to 99) an earlier draft of that
  // number is kept under ("...\GTMSGS\00042.T01").
  std::string Draft(int n) const;
  std::string KeptDraft(int n, int k) const;

 private:
  std::string dir_;
};

}  // namespace vx
