// Builds host trees: the demo host of vx-mkhost and the fixtures of the tests,
// on the same record codecs the program reads with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/records.h"
#include "platform/env.h"

namespace vx::mkhost {

// A message record with the usual fields filled (texts NUL-terminated).
MsgHeader MakeMsg(int number, std::string_view sender, std::string_view addressee,
                  std::string_view topic, std::string_view date = "12-20-26",
                  std::string_view time = "10:15", int weekday = 1);
UserRecord MakeUser(std::string_view name, int16_t hashCode, char privilege = '1');
UserMsgRecord MakePointer(int16_t hashCode, int16_t priorRead);

// A host tree under root, which the drive C: maps to. The host directory is
// C:\GT (root/GT); areas live wherever their directory field says.
class HostTree {
 public:
  explicit HostTree(std::filesystem::path root);

  const std::filesystem::path& Root() const { return root_; }
  std::string GtPath() const { return "C:\\GT"; }
  // The native path of a host path on drive C: (or of a native path).
  std::filesystem::path Native(std::string_view hostPath) const;
  // GTPATH, STPATH and VX_DRIVE_C set; plus TERM/HOME etc. are not needed.
  Env MakeEnv() const;

  // GT.CNF with the given lines (CR LF); WriteDefaultGtCnf writes all ten keys
  // with MP pointing at the first area.
  void WriteGtCnf(const std::vector<std::string>& lines);
  void WriteDefaultGtCnf(std::string_view mpDir = "C:\\GT\\MSG1");
  // GTMDIR.BBS: raw lines, or one line per area.
  void WriteGtmDirLines(const std::vector<std::string>& lines);
  void AddAreaLine(std::string_view tag, std::string_view dirField, std::string_view description);

  // user.ctl records, appended.
  void AddUser(const UserRecord& u);

  // An area directory with GTMSGS and a message.ctl whose record 0 is header
  // (MsgNum = numberBase). Empty user_msg.ctl/idx are created.
  void CreateArea(std::string_view hostDir, int16_t numberBase, const MsgHeader& header = {});
  // Appends a record to message.ctl and (when text is given) its block to
  // the right .MES file.
  void AddMessage(std::string_view hostDir, const MsgHeader& h,
                  const std::vector<std::string>& text, bool writeText = true);
  void AddPointer(std::string_view hostDir, const UserMsgRecord& r);
  void AddIndex(std::string_view hostDir, const UserMsgIndexRecord& r);
  void AddFile(const FileRecord& r);  // files.ctl in the host directory
  void WriteNodelist(const std::vector<std::string>& lines);

  // Raw access for odd fixtures.
  void WriteBytes(std::string_view hostPath, std::string_view bytes);
  void AppendBytes(std::string_view hostPath, std::string_view bytes);
  std::string ReadBytes(std::string_view hostPath) const;

 private:
  std::filesystem::path root_;
};

struct DemoOptions {
  std::string sysopName = "Sam Sysop";
  int extraUsers = 0;           // users added before the sysop (scale trees)
  int bigAreaMessages = 0;      // messages in an extra large area (0: none)
  int fileRecords = 40;
};

// Writes the demo host: GT.CNF, GTMDIR.BBS with seven areas, user.ctl, each
// area's message.ctl, GTMSGS\*.MES, user_msg.ctl/idx, files.ctl, nodelist.bbs.
void WriteDemoHost(const std::filesystem::path& root, const DemoOptions& opt = {});

}  // namespace vx::mkhost
