// vx-util list: one line per message of an area, in the order of
// message.ctl, read in large blocks under one open. Killed messages only
// with --killed; --from and --to bound the message numbers.
#include <ostream>

#include "util/area_read.h"
#include "util/json.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct ListOptions {
  std::string area;
  int from = -32768, to = 32767;
  bool killed = false, json = false;
};

// The command line after "list".
ListOptions ParseList(const Args& args) {
  ListOptions o;
  CommandLine()
      .Number("--from", -32768, 32767, "number", o.from)
      .Number("--to", -32768, 32767, "number", o.to)
      .Flag({"--killed"}, o.killed)
      .Flag({"--json"}, o.json)
      .Required("area", o.area)
      .Read(args);
  if (o.from > o.to)
    throw UsageError("--from " + std::to_string(o.from) + " is above --to " + std::to_string(o.to));
  return o;
}

// One message as a tab-separated line: number, flags, date, time, sender,
// addressee, topic, the message it answers.
void PrintLine(std::ostream& out, const MsgHeader& h) {
  std::string line = std::to_string(h.MsgNum);
  for (const std::string& f :
       {FlagLetters(h), RTrim(PlainFieldText(h.Date)), RTrim(PlainFieldText(h.MsgTime)),
        PlainFieldText(h.Sender), PlainFieldText(h.Addressee), PlainFieldText(h.Topic)}) {
    line += '\t';
    line += f;
  }
  line += '\t';
  line += std::to_string(h.OrigMsg);
  line += '\n';
  out << line;
}

}  // namespace

int RunList(const Args& args, const Env& env, Io& io) {
  const ListOptions opt = ParseList(args);
  const LoadedArea loaded(env, opt.area);
  const AreaRecords& records = loaded.records;
  for (const MsgHeader& h : records.messages) {
    if (h.MsgNum < opt.from || h.MsgNum > opt.to || (IsKilled(h) && !opt.killed)) continue;
    if (opt.json) {
      JsonObject o;
      AddMessageFields(o, h);
      io.out << o.Line();
    } else {
      PrintLine(io.out, h);
    }
  }
  return kExitOk;
}

}  // namespace vx::util
