// vx-util purge: the nightly clean-up of an area through the screens' own
// kill. The area is listed once (read, deny write); the messages to go are
// then handed to the kill, which for each text file in turn marks and
// flushes its records under the exclusive open of message.ctl before the
// file is rewritten once without their texts, and lets both go between
// files, so the board can work while a long purge runs. Whether a
// message goes is asked again of its record as the kill finds it under the
// lock: a message the board made sticky or no-kill meanwhile stays.
#include <algorithm>
#include <optional>
#include <ostream>
#include <set>

#include "hostfiles/mestext.h"
#include "ops/kill.h"
#include "platform/localtime.h"
#include "util/area_read.h"
#include "util/dates.h"
#include "util/json.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct PurgeOptions {
  std::string area;
  std::optional<int> olderThanDays, keep;
  bool dryRun = false, json = false;
};

PurgeOptions ParsePurge(const Args& args) {
  PurgeOptions o;
  CommandLine()
      .Number("--older-than", 0, 100000, "days", o.olderThanDays)
      .Number("--keep", 0, 32767, "count", o.keep)
      .Flag({"--dry-run"}, o.dryRun)
      .Flag({"--json"}, o.json)
      .Required("area", o.area)
      .Read(args);
  if (!o.olderThanDays && !o.keep) throw UsageError("--older-than or --keep is needed");
  return o;
}

enum class Reason { None, Sticky, NoKill, BadDate };

const char* ReasonText(Reason r) {
  switch (r) {
    case Reason::Sticky: return "sticky";
    case Reason::NoKill: return "no-kill";
    case Reason::BadDate: return "unreadable date";
    case Reason::None: break;
  }
  return "";
}

// What the purge decides for one record: go, stay for a reason, or stay
// because the options keep it (not listed).
struct Verdict {
  bool goes = false;
  Reason reason = Reason::None;
};

class Judge {
 public:
  Judge(const PurgeOptions& opt, int64_t nowEpoch) : opt_(opt) {
    if (opt.olderThanDays) cutoff_ = nowEpoch - int64_t(*opt.olderThanDays) * 86400;
  }
  // The verdict on a live record, given whether it is among the newest kept.
  Verdict Of(const MsgHeader& h, bool keptByCount) const {
    if (keptByCount) return {};
    if (opt_.olderThanDays) {
      const MsgWhen when = MessageWhen(h);
      if (!when.at) return {false, Reason::BadDate};
      if (when.at->epochSeconds >= cutoff_) return {};
    }
    if (h.MsgFlags == 1) return {false, Reason::Sticky};
    if (h.PermPvt == 2) return {false, Reason::NoKill};
    return {true, Reason::None};
  }

 private:
  const PurgeOptions& opt_;
  int64_t cutoff_ = 0;
};

struct Tally {
  int killed = 0, sticky = 0, noKill = 0, badDate = 0, gone = 0, filesRewritten = 0;
  int Spared() const { return sticky + noKill + badDate; }
  void Count(Reason r) {
    if (r == Reason::Sticky) ++sticky;
    if (r == Reason::NoKill) ++noKill;
    if (r == Reason::BadDate) ++badDate;
  }
};

// One line (or JSON object) per message acted on or spared.
class PurgeLines {
 public:
  PurgeLines(Io& io, const PurgeOptions& opt, int area) : io_(io), opt_(opt), area_(area) {}
  void Line(const MsgHeader& h, const char* action, Reason reason) {
    if (opt_.json) {
      JsonObject o;
      o.Int("area", area_).Int("number", h.MsgNum).Str("action", action);
      if (reason != Reason::None) o.Str("reason", ReasonText(reason));
      o.Str("date", RTrim(PlainFieldText(h.Date)))
          .Str("sender", PlainFieldText(h.Sender))
          .Str("topic", PlainFieldText(h.Topic));
      io_.out << o.Line();
      return;
    }
    std::string line = std::string(action) + '\t' + std::to_string(h.MsgNum) + '\t' +
                       RTrim(PlainFieldText(h.Date)) + '\t' + PlainFieldText(h.Sender) + '\t' +
                       PlainFieldText(h.Topic);
    if (reason != Reason::None) line += std::string("\t") + ReasonText(reason);
    io_.out << line << '\n';
  }
  void Summary(const Tally& t, int kept) {
    if (opt_.json) {
      JsonObject o;
      o.Str("summary", "purge").Int("area", area_).Bool("dry_run", opt_.dryRun);
      o.Int(opt_.dryRun ? "would_kill" : "killed", t.killed)
          .Int("spared", t.Spared())
          .Int("sticky", t.sticky)
          .Int("no_kill", t.noKill)
          .Int("unreadable_date", t.badDate)
          .Int("kept", kept)
          .Int("gone", t.gone)
          .Int("files_rewritten", t.filesRewritten);
      io_.out << o.Line();
      return;
    }
    io_.out << "area " << area_ << ": " << t.killed
            << (opt_.dryRun ? " would be killed, " : " killed, ") << t.Spared() << " spared ("
            << t.sticky << " sticky, " << t.noKill << " no-kill, " << t.badDate
            << " unreadable date), " << kept << " kept";
    if (t.gone) io_.out << ", " << t.gone << " gone meanwhile";
    io_.out << ", " << t.filesRewritten << " text files rewritten\n";
  }

 private:
  Io& io_;
  const PurgeOptions& opt_;
  int area_;
};

}  // namespace

int RunPurge(const Args& args, const Env& env, Io& io) {
  const PurgeOptions opt = ParsePurge(args);
  const LoadedArea loaded(env, opt.area);
  const auto& [host, area, records] = loaded;

  const DateTime now = NowOf(io);
  const std::optional<Instant> nowAt =
      InstantOfLocal(now.year, now.month, now.day, now.hour, now.minute, int(now.second));
  const Judge judge(opt, nowAt ? nowAt->epochSeconds : InstantNow().epochSeconds);

  // The newest `keep` live messages by number stay whatever else holds.
  std::vector<int> live;
  for (const MsgHeader& h : records.messages)
    if (!IsKilled(h) && HasTextFile(h.MsgNum)) live.push_back(h.MsgNum);
  std::sort(live.begin(), live.end());
  std::set<int> keptByCount;
  if (opt.keep)
    for (size_t i = live.size() > size_t(*opt.keep) ? live.size() - size_t(*opt.keep) : 0;
         i < live.size(); ++i)
      keptByCount.insert(live[i]);

  PurgeLines print(io, opt, area.number);
  Tally tally;
  std::vector<int> doomed;
  std::set<int> doomedFiles;
  int kept = 0;
  for (const MsgHeader& h : records.messages) {
    if (IsKilled(h) || !HasTextFile(h.MsgNum)) continue;
    const Verdict v = judge.Of(h, keptByCount.count(h.MsgNum) > 0);
    if (v.goes) {
      doomed.push_back(h.MsgNum);
      doomedFiles.insert(FileNumber(h.MsgNum));
      if (opt.dryRun) print.Line(h, "kill", Reason::None);
    } else if (v.reason != Reason::None) {
      tally.Count(v.reason);
      print.Line(h, "spared", v.reason);
    } else {
      ++kept;
    }
  }
  if (opt.dryRun) {
    tally.killed = int(doomed.size());
    tally.filesRewritten = int(doomedFiles.size());
    print.Summary(tally, kept);
    return kExitOk;
  }

  // The kill asks again under the lock: the record as it is then decides.
  // Each text file's lines are printed as soon as that file is done, so a
  // purge stopped by a lock has printed every kill done before it.
  ops::KillOptions kill;
  kill.firstFromStart = false;
  kill.spare = [&judge](const MsgHeader& h) { return !judge.Of(h, false).goes; };
  kill.groupDone = [&](const std::vector<ops::KillOutcome>& outcomes) {
    for (const ops::KillOutcome& o : outcomes) {
      switch (o.status) {
        case ops::KillStatus::Killed:
        case ops::KillStatus::TextFileGone:
          ++tally.killed;
          print.Line(o.record, "killed", Reason::None);
          break;
        case ops::KillStatus::Sticky:
        case ops::KillStatus::Spared: {
          const Verdict v = judge.Of(o.record, false);
          if (v.reason == Reason::None) {
            ++kept;  // no longer old enough by the record found under the lock
          } else {
            tally.Count(v.reason);
            print.Line(o.record, "spared", v.reason);
          }
          break;
        }
        case ops::KillStatus::NotFound:
          ++tally.gone;
          break;
      }
    }
  };
  tally.filesRewritten = ops::KillMessages(area.ctlFile, doomed, env, kill).filesRewritten;
  print.Summary(tally, kept);
  return kExitOk;
}

}  // namespace vx::util
