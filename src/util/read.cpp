// vx-util read: one message found as the reader finds it. Its record lies at
// 128 x (N - NumberBase) in message.ctl (record 0 and that record read under
// one open, deny write); its text is the first block with the marker of the
// record's own number in the .MES file that number names, read once.
#include <ostream>

#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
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

}  // namespace

int RunRead(const Args& args, const Env& env, Io& io) {
  const ReadOptions opt = ParseRead(args);
  const Host host = LoadHost(env);
  const AreaFiles area = AreaNamed(host, opt.area);
  const MsgHeader h = FindRecord(area, opt.number, env);
  // The text is found by the number the record holds, as the reader does.
  MesFileBytes mes;
  const MesBlock* block = nullptr;
  std::string mesPath;
  if (HasTextFile(h.MsgNum)) {
    mesPath = MesPath(area.ctlFile, h.MsgNum);
    mes = ReadMesFile(mesPath, FileNumber(h.MsgNum), env);
    block = mes.BlockOf(h.MsgNum);
  }
  if (!block)
    io.err << "vx-util read: message " << h.MsgNum << " has no text"
           << (mesPath.empty() ? std::string() : " in " + Shown(mesPath)) << "\n";
  if (opt.json) {
    std::vector<std::string> lines;
    if (block)
      for (const std::string& l : block->lines) lines.push_back(PlainMessageLine(l));
    JsonObject o;
    AddMessageFields(o, h);
    o.StrArray("text", lines);
    io.out << o.Line();
    return kExitOk;
  }
  PrintHeader(io.out, area, h);
  if (!block) return kExitOk;
  if (opt.raw) {
    // The stored bytes go to a pipe or a file as they are; a terminal would
    // act on a board user's escape sequences, so it gets stand-ins.
    const std::string_view bytes = mes.TextBytes(*block);
    if (io.outIsTerminal) io.out << VisibleControls(bytes);
    else io.out << bytes;
  } else {
    for (const std::string& l : block->lines) io.out << PlainMessageLine(l) << '\n';
  }
  return kExitOk;
}

}  // namespace vx::util
