// vx-util purge: the nightly clean-up of an area through the screens' own
// kill. The area is listed once (read, deny write); the messages to go are
// then handed to the kill, which for each text file in turn writes the
// file's copy without their texts, marks and flushes their records under the
// exclusive open of message.ctl and renames the copy over the file, and
// lets both go between files, so the board can work while a long purge
// runs. Whether a message goes is decided again, by every rule, on its
// record as the kill finds it under the lock and on the area as it is then:
// a message the board made sticky, no-kill or newer meanwhile, or that a
// renumbering made one of the newest kept, stays.
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "hostfiles/areapaths.h"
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
  int killed = 0, sticky = 0, noKill = 0, badDate = 0, gone = 0, changed = 0, filesRewritten = 0;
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
  // A text file the purge rewrites that holds bytes after a byte 26.
  void Hidden(const std::string& textFile) {
    if (opt_.json) {
      JsonObject o;
      o.Int("area", area_).Str("hidden_text", PlainField(textFile));
      io_.out << o.Line();
      return;
    }
    io_.out << "hidden\t" << PlainField(textFile)
            << "\tbytes after a byte 26 that no reader sees (vx-util check: text-hidden-by-eof)\n";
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
          .Int("changed_meanwhile", t.changed)
          .Int("files_rewritten", t.filesRewritten);
      io_.out << o.Line();
      return;
    }
    io_.out << "area " << area_ << ": " << t.killed
            << (opt_.dryRun ? " would be killed, " : " killed, ") << t.Spared() << " spared ("
            << t.sticky << " sticky, " << t.noKill << " no-kill, " << t.badDate
            << " unreadable date), " << kept << " kept";
    if (t.gone) io_.out << ", " << t.gone << " gone meanwhile";
    if (t.changed) io_.out << ", " << t.changed << " spared because they changed meanwhile";
    io_.out << ", " << t.filesRewritten << " text files rewritten\n";
  }

 private:
  Io& io_;
  const PurgeOptions& opt_;
  int area_;
};

// A text file the purge rewrites, looked at (read, deny write) by the dry
// run and by the real run just before its turn: whether it is there (a
// missing one is not rewritten: its records are only marked) and holds
// bytes after a byte 26. A file held by the board stops the purge here as
// the kill would.
struct TextFileLook {
  bool present = false;
  bool hidden = false;
};
TextFileLook LookAtTextFile(const std::string& mesHostPath, const Env& env) {
  HostFile mes;
  try {
    mes = HostFile::Open(mesHostPath, Access::TextInputDenyWrite, env);
  } catch (const RuntimeError& e) {
    if (e.code == err::kFileNotFound) return {};
    throw;
  }
  return {true, ExamineMesEnd(mes).hiddenData};
}

}  // namespace

int RunPurge(const Args& args, const Env& env, Io& io) {
  const PurgeOptions opt = ParsePurge(args);
  const LoadedArea loaded(env, opt.area);
  const auto& [host, area, records] = loaded;

  const DateTime now = NowOf(io);
  const std::optional<Instant> nowAt =
      InstantOfLocal(now.year, now.month, now.day, now.hour, now.minute, int(now.second));
  const Judge judge(opt, nowAt ? nowAt->epochSeconds : InstantNow().epochSeconds);

  // The newest `keep` live messages stay whatever else holds: the last ones
  // of message.ctl, where the board puts each new message (the rule the kill
  // applies again under the lock).
  auto live = [](const MsgHeader& h) { return !IsKilled(h) && HasTextFile(h.MsgNum); };
  size_t keptFrom = records.messages.size();
  if (opt.keep)
    for (int left = *opt.keep; left > 0 && keptFrom > 0;)
      left -= live(records.messages[--keptFrom]);

  PurgeLines print(io, opt, area.number);
  Tally tally;
  std::vector<int> doomed;
  std::set<int> doomedFiles;
  int kept = 0;
  for (size_t i = 0; i < records.messages.size(); ++i) {
    const MsgHeader& h = records.messages[i];
    if (!live(h)) continue;
    const Verdict v = judge.Of(h, opt.keep && i >= keptFrom);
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
    for (int f : doomedFiles) {
      const std::string path = AreaPaths::OfMessageCtl(area.ctlFile).Mes((f - 1) * 10 + 1);
      const TextFileLook look = LookAtTextFile(path, env);
      tally.filesRewritten += look.present;
      if (look.hidden) print.Hidden(path);
    }
    tally.killed = int(doomed.size());
    print.Summary(tally, kept);
    return kExitOk;
  }

  // The kill asks again under the lock: the record as it is then, and the
  // newest messages as they are then, decide. Each text file's lines are
  // printed as soon as that file is done, so a purge stopped by a lock or a
  // full disk has printed every kill that stays.
  std::map<int, Verdict> atLock;  // the verdicts of the file being killed
  TextFileLook look;              // the file being killed, as looked at before its turn
  ops::KillOptions kill;
  kill.firstFromStart = false;
  kill.beforeGroup = [&](const std::string& textFile) { look = LookAtTextFile(textFile, env); };
  kill.spare = [&](const MsgHeader& h, int64_t offset, ops::HeldArea& held) {
    const bool keptByCount = opt.keep && held.LiveMessagesAfter(offset, *opt.keep) < *opt.keep;
    const Verdict v = judge.Of(h, keptByCount);
    atLock[h.MsgNum] = v;
    return !v.goes;
  };
  kill.groupDone = [&](const ops::KillGroupReport& group) {
    for (const ops::KillOutcome& o : group.outcomes) {
      switch (o.status) {
        case ops::KillStatus::Killed:
        case ops::KillStatus::TextFileGone:
        case ops::KillStatus::TextLeft:
          ++tally.killed;
          print.Line(o.record, "killed", Reason::None);
          break;
        case ops::KillStatus::Sticky:
        case ops::KillStatus::Spared: {
          // Listed to go, spared under the lock: it changed meanwhile.
          ++tally.changed;
          const auto it = atLock.find(o.number);
          const Verdict v = it != atLock.end() ? it->second : judge.Of(o.record, false);
          if (v.reason != Reason::None) {
            tally.Count(v.reason);
            print.Line(o.record, "spared", v.reason);
          }
          break;
        }
        case ops::KillStatus::NotFound:
          ++tally.gone;
          break;
        case ops::KillStatus::Unchanged:
          break;  // as it was: the failure is reported
      }
    }
    if (look.hidden) print.Hidden(group.textFile);
    atLock.clear();
  };
  tally.filesRewritten = ops::KillMessages(area.ctlFile, doomed, env, kill).filesRewritten;
  print.Summary(tally, kept);
  return kExitOk;
}

}  // namespace vx::util
