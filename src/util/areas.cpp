// vx-util areas: one line per message area of GTMDIR.BBS with its figures
// from message.ctl. An area whose message.ctl cannot be read still gets its
// line (figures empty, null in JSON); its failure goes to standard error and
// the command exits with the first such error number once every area is
// listed.
#include <ostream>

#include "platform/error.h"
#include "util/area_read.h"
#include "util/json.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct AreaFigures {
  int first = 0, last = 0, live = 0, killed = 0;
};

// The figures of one area from a block read of its message.ctl.
AreaFigures FiguresOf(const AreaFiles& a, const Env& env) {
  const AreaRecords r = ReadAreaRecords(a.ctlFile, env);
  AreaFigures f{r.First(), r.Last(), 0, 0};
  for (const MsgHeader& h : r.messages) ++(IsKilled(h) ? f.killed : f.live);
  return f;
}

// One area as a tab-separated line.
void PrintLine(std::ostream& out, const AreaFiles& a, const AreaFigures* f) {
  out << a.number << '\t' << PlainField(a.tag) << '\t' << a.type << '\t' << PlainField(a.directory)
      << '\t' << PlainField(RTrim(a.entry->Description));
  if (f)
    out << '\t' << f->first << '\t' << f->last << '\t' << f->live << '\t' << f->killed << '\n';
  else
    out << "\t\t\t\t\n";
}

// One area as a JSON object.
void PrintJson(std::ostream& out, const AreaFiles& a, const AreaFigures* f) {
  JsonObject o;
  o.Int("area", a.number)
      .Str("tag", PlainField(a.tag))
      .Int("type", a.type)
      .Str("directory", PlainField(a.directory))
      .Str("description", PlainField(RTrim(a.entry->Description)));
  if (f)
    o.Int("first", f->first).Int("last", f->last).Int("live", f->live).Int("killed", f->killed);
  else
    o.Null("first").Null("last").Null("live").Null("killed");
  out << o.Line();
}

}  // namespace

int RunAreas(const Args& args, const Env& env, Io& io) {
  bool json = false;
  CommandLine().Flag({"--json"}, json).Read(args);
  const Host host = LoadHost(env);
  int status = kExitOk;
  for (int n = 1; n <= int(host.areas.size()); ++n) {
    const AreaFiles a = AreaFilesOf(host, n);
    AreaFigures f;
    bool known = true;
    try {
      f = FiguresOf(a, env);
    } catch (const RuntimeError& e) {
      known = false;
      io.err << "vx-util areas: area " << n << ": " << ErrorLine(e) << "\n";
      if (status == kExitOk) status = ExitStatusOf(e);
    }
    if (json) PrintJson(io.out, a, known ? &f : nullptr);
    else PrintLine(io.out, a, known ? &f : nullptr);
  }
  return status;
}

}  // namespace vx::util
