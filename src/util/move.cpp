// vx-util move: one message moved to another area, as the reader's M moves
// it (ops/move): the copy saved and flushed there, then the kill here.
#include <optional>
#include <ostream>
#include <string>

#include "ops/move.h"
#include "util/area_read.h"
#include "util/json.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

// Runs the move command from its words to its exit code. The options are parsed first, then both
// areas are resolved to numbers, and ops::MoveMessage does the actual work or, with --dry-run, the
// check. Its status decides the rest: a refusal is thrown before anything is printed, while a copy
// whose kill failed is reported on the error stream and still gets the normal output.
struct MoveOptions {
  std::string area, number;
  std::optional<std::string> to;
  bool dryRun = false, json = false, quiet = false;
};

MoveOptions ParseMove(const Args& args) {
  MoveOptions o;
  CommandLine()
      .Text("--to", o.to)
      .Flag({"--dry-run"}, o.dryRun)
      .Flag({"--json"}, o.json)
      .Flag({"--quiet"}, o.quiet)
      .Required("area", o.area)
      .Required("message number", o.number)
      .Read(args);
  // Checked after Read, so a help word wins over a missing --to. RunMove dereferences the optional
  // relying on this throw.
  if (!o.to) throw UsageError("--to AREA is needed");
  return o;
}

// An area as the lines name it: its tag, or its number when the tag is blank.
std::string AreaName(const Host& host, int area) {
  // Area numbers count from 1 and the vector from 0: area 1 is areas[0].
  const std::string tag = RTrim(host.areas[size_t(area - 1)].Tag);
  return Shown(tag.empty() ? std::to_string(area) : tag);
}

// The refusal of a move that changed nothing; "" when it was done or checked.
std::string RefusalOf(const ops::MoveResult& r, int n, const std::string& from, const std::string& to) {
  const std::string num = std::to_string(n);
  switch (r.status) {
    case ops::MoveStatus::SameArea: return "area " + to + " is area " + from + "; nothing moved";
    case ops::MoveStatus::OtherType:
      return "area " + to + " is of another type than area " + from +
             " (a network area and a local one); nothing moved";
    case ops::MoveStatus::NotFound: return "area " + from + " has no live message " + num;
    case ops::MoveStatus::Sticky: return "message " + num + " is sticky; the kill never kills it; nothing moved";
    case ops::MoveStatus::HiddenData:
      return "the text file of area " + to + " holds data after its end mark (Ctrl-Z); nothing moved";
    // CopiedNotKilled also lands here, since the copy already exists by then; RunMove reports it
    // separately.
    default: return "";
  }
}

}  // namespace

int RunMove(const Args& args, const Env& env, Io& io) {
  const MoveOptions opt = ParseMove(args);
  // A bad number is refused here, before the host is loaded.
  const int n = ParseNumberArg(opt.number, 1, 32767, "message number");
  const Host host = LoadHost(env);
  const int from = ResolveArea(host, opt.area), to = ResolveArea(host, *opt.to);
  const std::string fromName = AreaName(host, from), toName = AreaName(host, to);
  ops::MoveOptions o;
  o.dryRun = opt.dryRun;
  const ops::MoveResult r = ops::MoveMessage(host.areas, from, to, n, env, o);
  if (const std::string refused = RefusalOf(r, n, fromName, toName); !refused.empty()) throw Refusal(refused);
  const bool both = r.status == ops::MoveStatus::CopiedNotKilled;
  if (both) {
    io.err << "vx-util move: message " << n << " was copied to area " << toName << " as message "
           << r.newNumber << " but not killed in area " << fromName
           << (r.killError ? ": " + ErrorLine(*r.killError) : std::string()) << "\n";
  }
  // JSON wins over --quiet, which silences only the plain line.
  if (opt.json) {
    JsonObject j;
    j.Int("number", n).Int("from", from).Int("to", to).Bool("dry_run", opt.dryRun);
    // A dry run saves no copy, so there is no number to give; the key stays, with null.
    if (opt.dryRun) j.Null("new_number");
    else j.Int("new_number", r.newNumber);
    j.Bool("killed", r.status == ops::MoveStatus::Moved);
    io.out << j.Line();
  } else if (!opt.quiet) {
    if (opt.dryRun)
      io.out << "message " << n << " of area " << fromName << " would be moved to area " << toName << "\n";
    else
      io.out << "Moved message " << n << " to area " << toName << " as message " << r.newNumber << "\n";
  }
  // A message now present in both areas gets its own exit code, so a script can tell it from a
  // completed move.
  return both ? kExitFindings : kExitOk;
}

}  // namespace vx::util
