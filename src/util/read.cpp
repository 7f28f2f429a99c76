// vx-util read: one message found as the reader finds it. Its record lies at
// 128 x (N - NumberBase) in message.ctl (record 0 and that record read under
// one open, deny write); its text is the first block with the marker of the
// record's own number in the .MES file that number names, read up to the end
// of that block and closed before anything is written.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/plaintext.h"
#include "util/area_read.h"
#include "util/json.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct ReadOptions {
  std::string area;
  int number = 0;
  bool raw = false, json = false;
};

// The command line after "read".
ReadOptions ParseRead(const Args& args) {
  ReadOptions o;
  std::string number;
  CommandLine()
      .Flag({"--raw"}, o.raw)
      .Flag({"--json"}, o.json)
      .Required("area", o.area)
      .Required("message number", number)
      .Read(args);
  if (o.raw && o.json) throw UsageError("--raw and --json do not go together");
  o.number = ParseNumberArg(number, -32768, 32767, "message number");
  return o;
}

// The record of message n: the reader's offset rule, and only a whole
// message record there counts (record 0 is the area's header, not a message).
MsgHeader FindRecord(const AreaFiles& area, int n, const Env& env) {
  HostFile f = OpenCtlToRead(area.ctlFile, env);
  const int64_t length = f.Length();
  const MsgHeader header = ReadMsgHeader(f, 0);
  const int64_t offset = MsgOffset(n, header.MsgNum);
  if (length < 2 * int64_t(MsgHeader::kSize))
    throw UsageError("area " + std::to_string(area.number) + " has no messages");
  if (offset < int64_t(MsgHeader::kSize) || offset + int64_t(MsgHeader::kSize) > length) {
    const int first = ReadMsgHeader(f, MsgHeader::kSize).MsgNum;
    const int last = ReadMsgHeader(f, (length / 128 - 1) * 128).MsgNum;
    throw UsageError("area " + std::to_string(area.number) + " has no message " +
                     std::to_string(n) + " (its messages are " + std::to_string(first) + " to " +
                     std::to_string(last) + ")");
  }
  MsgHeader h = ReadMsgHeader(f, offset);
  f.Close();
  return h;
}

// The header as labelled lines, a blank line after them.
void PrintHeader(std::ostream& out, const AreaFiles& area, const MsgHeader& h) {
  const char* day = WeekdayName(h.Weekday);
  out << "Number:  " << h.MsgNum << "\nFlags:   " << FlagLetters(h)
      << "\nFrom:    " << PlainFieldText(h.Sender) << "\nTo:      " << PlainFieldText(h.Addressee)
      << "\nSubject: " << PlainFieldText(h.Topic) << "\nDate:    " << RTrim(PlainFieldText(h.Date))
      << " " << RTrim(PlainFieldText(h.MsgTime)) << (day ? " " : "") << (day ? day : "") << "\n";
  if (area.type == 1) out << "Dest:    " << h.DestNet << "/" << h.DestNode << "\n";
  if (h.OrigMsg != 0) out << "Answers: " << h.OrigMsg << "\n";
  const std::vector<int64_t> replies = ReplyLinks(h);
  if (!replies.empty()) {
    out << "Replies:";
    for (int64_t r : replies) out << " " << r;
    out << "\n";
  }
  out << "\n";
}

// The text of a message as read shows it: each line cut to its first
// kShownLineBytes, for --raw with its line end as stored.
struct ShownText {
  bool found = false;
  std::vector<std::string> lines;  // the stored lines (plain and JSON)
  std::string raw;                 // the stored bytes (--raw)
  CutLines cut;
};

// The line end of a line the reader delivered, as stored: the bytes between
// its text and the next line are CR LF, a bare LF or nothing (the last line).
std::string_view StoredLineEnd(const MesLine& line, int64_t next) {
  const int64_t end = next - (line.offset + line.length);
  return end == 2 ? "\r\n" : end == 1 ? "\n" : "";
}

// Reads the first block of n from its text file (deny write); the file is
// closed again before the caller writes a byte, so a slow reader of the
// output never keeps the board from the file.
ShownText ReadText(const std::string& mesPath, int n, bool raw, const Env& env) {
  ShownText t;
  MesReader mes(mesPath, Access::TextInputDenyWrite, env, MesReader::kLargeBlock);
  t.found = mes.FindBlock(n);
  MesLine line;
  for (int i = 1; t.found && mes.ReadBlockLine(line, kShownLineBytes); ++i) {
    t.cut.Add(i, line);
    if (!raw) {
      t.lines.push_back(line.text);
      continue;
    }
    t.raw += line.text;
    t.raw += StoredLineEnd(line, mes.Offset());
  }
  mes.Close();
  return t;
}

}  // namespace

int RunRead(const Args& args, const Env& env, Io& io) {
  const ReadOptions opt = ParseRead(args);
  const Host host = LoadHost(env);
  const AreaFiles area = AreaNamed(host, opt.area);
  const MsgHeader h = FindRecord(area, opt.number, env);
  // The text is found by the number the record holds, as the reader does.
  ShownText text;
  std::string mesPath;
  if (HasTextFile(h.MsgNum)) {
    mesPath = area.paths.Mes(h.MsgNum);
    text = ReadText(mesPath, h.MsgNum, opt.raw, env);
  }
  if (!text.found)
    io.err << "vx-util read: message " << h.MsgNum << " has no text"
           << (mesPath.empty() ? std::string() : " in " + Shown(mesPath)) << "\n";
  if (const std::string note = text.cut.Note(); !note.empty())
    io.err << "vx-util read: message " << h.MsgNum << ": " << note << "\n";
  if (opt.json) {
    std::vector<std::string> lines;
    for (const std::string& l : text.lines) lines.push_back(PlainTextLine(l));
    JsonObject o;
    AddMessageFields(o, h);
    o.StrArray("text", lines);
    io.out << o.Line();
    return kExitOk;
  }
  PrintHeader(io.out, area, h);
  if (!text.found) return kExitOk;
  if (opt.raw) {
    // The stored bytes go to a pipe or a file as they are; a terminal would
    // act on a board user's escape sequences, so it gets stand-ins.
    if (io.outIsTerminal) io.out << VisibleControls(text.raw);
    else io.out << text.raw;
  } else {
    for (const std::string& l : text.lines) io.out << PlainTextLine(l) << '\n';
  }
  return kExitOk;
}

}  // namespace vx::util
