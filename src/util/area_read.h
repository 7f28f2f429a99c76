// Reading one message area for vx-util's commands, shared by list, read and
// export and meant for check, post and purge too: the area's files from its
// GTMDIR.BBS entry, every record of message.ctl read in large blocks under
// one open, how much of a stored text line is shown, message text as plain
// UTF-8, and the flag letters and JSON fields every command prints alike.
// Nothing here writes a host file or creates one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "platform/file.h"
#include "platform/plaintext.h"
#include "util/json.h"
#include "util/util.h"

namespace vx::util {

// The files of area `number` (1-based) of the host.
struct AreaFiles {
  int number = 0;
  const AreaEntry* entry = nullptr;
  std::string tag;           // the tag without trailing blanks
  AreaPaths paths{""};       // every file of the area
  std::string directory;     // the area directory (no type marker, no trailing blanks)
  std::string ctlFile;       // its message.ctl
  int type = 5;              // AREATYPE of the directory field
};
AreaFiles AreaFilesOf(const Host& host, int number);
// The files of the area AREA names on the command line (ResolveArea).
AreaFiles AreaNamed(const Host& host, std::string_view arg);

// Every whole record of message.ctl, read under one open (read, deny write)
// in blocks of up to 16 MiB: one read call for any area the host can number. A missing file is error 53 and is not
// created; a partial last record is not a record.
struct AreaRecords {
  MsgHeader header;                 // record 0 (zeros when the file is shorter)
  std::vector<MsgHeader> messages;  // records 1.. in file order
  int64_t length = 0;               // the file's length when it was read
  int NumberBase() const { return header.MsgNum; }
  // MsgNum of record 1, 0 when there is none.
  int First() const { return messages.empty() ? 0 : messages.front().MsgNum; }
  // MsgNum of the last whole record (record 0's when it is the only one).
  int Last() const { return messages.empty() ? header.MsgNum : messages.back().MsgNum; }
};
AreaRecords ReadAreaRecords(std::string_view ctlFile, const Env& env);

// What a command on one whole area starts from: the host, the area AREA
// names and every record of its message.ctl, read in that order. It is not
// copied or moved, since `area` points into `host`'s area table.
struct LoadedArea {
  LoadedArea(const Env& env, std::string_view arg);
  LoadedArea(const LoadedArea&) = delete;
  LoadedArea& operator=(const LoadedArea&) = delete;
  const Host host;
  const AreaFiles area;
  const AreaRecords records;
};

// Opens message.ctl to read (deny write) without creating a missing file.
HostFile OpenCtlToRead(std::string_view ctlFile, const Env& env);

// True for a killed record: only the value 1 of Deleted counts.
inline bool IsKilled(const MsgHeader& h) { return h.Deleted == 1; }

// What read and export show of a stored text line: its first 64 KiB. A line
// longer than that (a file a board crash or another tool left) is cut there
// and the cut is noted, so no line costs more memory than that.
inline constexpr size_t kShownLineBytes = 64 * 1024;

// The lines of one message cut at kShownLineBytes, for the note that says so.
class CutLines {
 public:
  // Notes line `number` (1 for the first line after the marker) when it was cut.
  void Add(int number, const MesLine& line);
  // "" when no line was cut; else "line 3 is 2147483648 bytes, cut to its
  // first 65536" or "2 lines are longer than 65536 bytes, cut to their first
  // 65536 (the first: line 3, 2147483648 bytes)".
  std::string Note() const;

 private:
  int count_ = 0, first_ = 0;
  int64_t firstLength_ = 0;
};

// A header field (up to its NUL) as one line of plain UTF-8.
template <size_t N>
std::string PlainFieldText(const TextField<N>& f) {
  return PlainField(FieldText(f));
}

// The flag letters of a record in the order K S P N R (killed, sticky,
// private, no-kill, received), "-" when none is set.
std::string FlagLetters(const MsgHeader& h);
// The non-zero reply links, in slot order.
std::vector<int64_t> ReplyLinks(const MsgHeader& h);
// The JSON fields of a record that list and read share, in their order:
// number, killed, sticky, private, received, sender, addressee, topic, date,
// time, weekday, orig, replies.
void AddMessageFields(JsonObject& o, const MsgHeader& h);

// A decimal number for an option or argument, within [lo, hi]; a UsageError
// naming what when it is none.
int ParseNumberArg(std::string_view text, int lo, int hi, std::string_view what);

}  // namespace vx::util
