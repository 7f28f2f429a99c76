// vx-util purge: kills the old messages of an area through the operations
// layer's batched kill, the kill the reader's K runs: per text file,
// message.ctl and the .MES file held while the group's records are marked
// and flushed, the file rewritten once, both let go before the next group.
// Sticky and no-kill messages are always spared, judged again on the record
// as it stands under the lock; a message whose date cannot be read is never
// purged and is listed.
#include <algorithm>
#include <optional>
#include <ostream>

#include "ops/kill.h"
#include "platform/localtime.h"
#include "util/area_read.h"
#include "util/dates.h"
#include "util/json.h"
#include "util/util.h"

namespace vx::util {
namespace {

constexpr int64_t kDay = 86400;

struct PurgeOptions {
  std::string area;
  std::optional<int> olderThan;  // days
  std::optional<int> keep;       // live messages kept, the newest
  bool dryRun = false, json = false;
};

// The command line after "purge".
PurgeOptions ParsePurge(const Args& args) {
  PurgeOptions o;
  bool haveArea = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--older-than" || a == "--keep") {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a number");
      const int v = ParseNumberArg(args[++i], 0, 32767, "number for " + a);
      (a == "--keep" ? o.keep : o.olderThan) = v;
    } else if (a == "--dry-run") {
      o.dryRun = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
      throw UsageError("unknown option '" + a + "'");
    } else if (!haveArea) {
      o.area = a;
      haveArea = true;
    } else {
      throw UsageError("unexpected argument '" + a + "'");
    }
  }
  if (!haveArea) throw UsageError("no area given");
  if (o.olderThan.has_value() == o.keep.has_value())
    throw UsageError("give one of --older-than DAYS and --keep N");
  return o;
}

// Sticky (MsgFlags 1) and no-kill (PermPvt 2) messages are never purged.
bool Protected(const MsgHeader& h) { return h.MsgFlags == 1 || h.PermPvt == 2; }

// One message's line: its number and what became of it.
void Report(Io& io, const PurgeOptions& opt, int areaNumber, int number, std::string_view action) {
  if (opt.json) {
    JsonObject o;
    o.Int("area", areaNumber).Int("number", number).Str("action", action);
    io.out << o.Text() << '\n';
  } else {
    io.out << number << '\t' << action << '\n';
  }
}

}  // namespace

int RunPurge(const Args& args, const Env& env, Io& io) {
  const PurgeOptions opt = ParsePurge(args);
  const Host host = LoadHost(env);
  const AreaFiles area = AreaFilesOf(host, ResolveArea(host, opt.area));
  const AreaRecords records = ReadAreaRecords(area.ctlFile, env);  // 53 when missing; never created
  const int64_t cutoff = InstantNow().epochSeconds - int64_t(opt.olderThan.value_or(0)) * kDay;
  // True / false for a readable date, empty for one that cannot be read.
  auto olderThanCutoff = [&](const MsgHeader& h) -> std::optional<bool> {
    const MsgWhen w = MessageWhen(h);
    if (!w.at) return std::nullopt;
    return w.at->epochSeconds < cutoff;
  };

  std::vector<const MsgHeader*> live;
  for (const MsgHeader& h : records.messages)
    if (!IsKilled(h) && HasTextFile(h.MsgNum)) live.push_back(&h);
  std::vector<int> chosen;
  int spared = 0, unreadable = 0;
  const size_t keptNewest = opt.keep ? std::min(live.size(), size_t(*opt.keep)) : 0;
  for (size_t i = 0; i < live.size() - keptNewest; ++i) {
    const MsgHeader& h = *live[i];
    if (opt.olderThan) {
      const std::optional<bool> old = olderThanCutoff(h);
      if (!old) {
        ++unreadable;
        Report(io, opt, area.number, h.MsgNum, "kept: its date cannot be read");
        continue;
      }
      if (!*old) continue;
    }
    if (Protected(h)) {
      ++spared;
      continue;
    }
    chosen.push_back(h.MsgNum);
  }

  int killed = 0, files = 0;
  if (opt.dryRun) {
    for (int n : chosen) Report(io, opt, area.number, n, "would be killed");
  } else {
    ops::KillOptions kill;
    // Judged again on the record under the lock: the board may have changed
    // it since the list was read.
    kill.spare = [&](const MsgHeader& h) {
      return Protected(h) || (opt.olderThan && olderThanCutoff(h) != true);
    };
    kill.groupDone = [&](const std::vector<ops::KillOutcome>& group) {
      for (const ops::KillOutcome& o : group) {
        switch (o.status) {
          case ops::KillStatus::Killed: ++killed; Report(io, opt, area.number, o.number, "killed"); break;
          case ops::KillStatus::TextFileGone:
            ++killed;
            Report(io, opt, area.number, o.number, "killed (its text file is missing)");
            break;
          case ops::KillStatus::Sticky:
          case ops::KillStatus::Spared: ++spared; Report(io, opt, area.number, o.number, "spared"); break;
          case ops::KillStatus::NotFound:
            Report(io, opt, area.number, o.number, "not found (the board changed the area)");
            break;
        }
      }
      io.out.flush();
    };
    files = ops::KillMessages(area.ctlFile, chosen, env, kill).filesRewritten;
  }
  if (opt.json) {
    JsonObject o;
    o.Int("area", area.number).Bool("dry_run", opt.dryRun)
        .Int(opt.dryRun ? "would_kill" : "killed", opt.dryRun ? int64_t(chosen.size()) : killed)
        .Int("spared", spared).Int("unreadable_dates", unreadable).Int("files_rewritten", files);
    io.out << o.Text() << '\n';
  } else if (opt.dryRun) {
    io.out << "would kill " << chosen.size() << " of " << live.size() << " live messages; "
           << spared << " spared (sticky or no-kill), " << unreadable
           << " kept for a date that cannot be read\n";
  } else {
    io.out << "killed " << killed << " of " << live.size() << " live messages; " << spared
           << " spared (sticky or no-kill), " << unreadable
           << " kept for a date that cannot be read; " << files << " text files rewritten\n";
  }
  return kExitOk;
}

}  // namespace vx::util
