// The kill, ordered so that every state between two of its writes reads
// correctly: both locks taken, the copy of the text file written without
// the killed blocks and flushed, the records marked and flushed, then the
// copy renamed over the file (and the directory flushed). A stop in between
// leaves killed records whose texts are still there, never a live record
// without its text; a failure takes its marks back under the same locks.
#include "ops/kill.h"

#include <algorithm>
#include <map>

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/dirops.h"
#include "platform/file.h"
#include "platform/hostpath.h"
#include "platform/textfile.h"

namespace vx::ops {
namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);

// Live for the newest-messages count: not killed, and numbered 1-32767 (a
// number with a text file), as vx-util's listing counts them.
bool LiveMessage(std::span<const uint8_t, MsgHeader::kSize> rec) {
  return PeekMsgDeleted(rec) != 1 && HasTextFile(PeekMsgNum(rec));
}

// The record of n: at its own place first unless the walk is asked for.
std::optional<int64_t> FindRecord(const HostFile& ctl, int16_t numberBase, int n,
                                  bool firstFromStart, MsgHeader& found) {
  if (!firstFromStart) {
    const int64_t at = MsgOffset(n, numberBase);
    if (at >= kRec && at + kRec <= ctl.Length()) {
      MsgHeader h = ReadMsgHeader(ctl, at);
      if (h.MsgNum == n) {
        found = h;
        return at;
      }
    }
  }
  return FindMessageRecord(ctl, n, found);
}

// Writes each of the group's records back as it was found and reads back
// which stay marked: after a failure once marks may have reached the disk,
// under the locks still held, so the outcomes say what the file holds.
void TakeMarksBack(HostFile& ctl, std::vector<KillOutcome>& outcomes, size_t first,
                   const std::vector<MsgHeader>& found) {
  try {
    for (size_t i = first; i < outcomes.size(); ++i)
      if (outcomes[i].status == KillStatus::Killed)
        WriteMsgHeader(ctl, outcomes[i].offset, found[i - first]);
    ctl.Sync();
  } catch (const RuntimeError&) {
    // The read back below tells what stayed.
  }
  for (size_t i = first; i < outcomes.size(); ++i) {
    KillOutcome& o = outcomes[i];
    if (o.status != KillStatus::Killed) continue;
    bool marked = true;  // unknown counts as marked: it is listed, never lost
    try {
      marked = ReadMsgHeader(ctl, o.offset).Deleted == 1;
    } catch (const RuntimeError&) {
    }
    if (marked) {
      o.status = KillStatus::TextLeft;
    } else {
      o.status = KillStatus::Unchanged;
      o.record = found[i - first];
    }
  }
}

// One text file's messages under both locks.
void KillGroup(const std::string& ctlHost, const std::string& gtmsgs, const std::string& copyNative,
               std::vector<int> group, const Env& env, const KillOptions& opt, KillReport& report,
               KillGroupReport& done) {
  done.textFile = gtmsgs + "\\" + MesFileName(group.front());
  SignalHold hold;
  HostFile ctl = HostFile::Open(ctlHost, Access::BinaryReadWriteExclusive, env);
  const int16_t numberBase = ReadMsgHeader(ctl, 0).MsgNum;
  HeldArea area(ctl);
  const size_t first = report.outcomes.size();
  std::vector<MsgHeader> found;  // each outcome's record as found, for a takeback
  std::string digits;
  for (int n : group) {
    KillOutcome o;
    o.number = n;
    std::optional<int64_t> at = FindRecord(ctl, numberBase, n, opt.firstFromStart, o.record);
    found.push_back(o.record);
    if (!at) {
      if (opt.decided) opt.decided(o);
      report.outcomes.push_back(o);
      continue;
    }
    o.offset = *at;
    const bool spared = opt.spare && o.record.Deleted != 1 && opt.spare(o.record, o.offset, area);
    if (o.record.MsgFlags == 1) {
      o.status = KillStatus::Sticky;
    } else if (spared) {
      o.status = KillStatus::Spared;
    } else {
      o.status = KillStatus::Killed;
      o.record.Deleted = 1;
      digits += SlotDigit(n);
    }
    if (opt.decided) opt.decided(o);
    report.outcomes.push_back(o);
  }
  auto groupOutcomes = [&] {
    done.outcomes.assign(report.outcomes.begin() + long(first), report.outcomes.end());
  };
  if (digits.empty()) return groupOutcomes();

  // Marks this group's records and puts them on the disk.
  bool marking = false;
  auto markRecords = [&] {
    marking = true;
    for (size_t i = first; i < report.outcomes.size(); ++i) {
      const KillOutcome& o = report.outcomes[i];
      if (o.status == KillStatus::Killed) WriteMsgHeader(ctl, o.offset, o.record);
    }
    ctl.Sync();
  };
  HostFile mes;
  try {
    mes = HostFile::Open(done.textFile, Access::TextInputExclusive, env);
  } catch (const RuntimeError& e) {
    // A text file that is gone holds no text to keep: the records are still
    // marked. A refused open (70) or a missing directory changes nothing.
    if (e.code != err::kFileNotFound) throw;
    try {
      markRecords();
    } catch (const RuntimeError&) {
      TakeMarksBack(ctl, report.outcomes, first, found);
      groupOutcomes();
      throw;
    }
    for (size_t i = first; i < report.outcomes.size(); ++i) {
      if (report.outcomes[i].status != KillStatus::Killed) continue;
      report.outcomes[i].status = KillStatus::TextFileGone;
      report.outcomes[i].textError = e;
    }
    return groupOutcomes();
  }
  TextReader in(std::move(mes));
  // The copy is written and flushed first; the records reach the disk
  // marked before the copy replaces the file. A copy the disk cannot hold
  // fails before any mark is written; a failure after the marks takes them
  // back while both locks are held, unless the copy is already in place.
  ReplaceSteps steps;
  steps.beforeRename = markRecords;
  try {
    ReplaceThroughCopyNative(in.NativePath(), copyNative,
                             [&](TextWriter& out) { CopyWithoutBlocks(in, out, digits); }, &steps);
  } catch (const RuntimeError&) {
    if (steps.renamed) {
      done.rewritten = true;
      ++report.filesRewritten;
    } else if (marking) {
      TakeMarksBack(ctl, report.outcomes, first, found);
    } else {
      for (size_t i = first; i < report.outcomes.size(); ++i)
        if (report.outcomes[i].status == KillStatus::Killed) {
          report.outcomes[i].status = KillStatus::Unchanged;
          report.outcomes[i].record = found[i - first];
        }
    }
    groupOutcomes();
    throw;
  }
  in.Close();
  done.rewritten = true;
  ++report.filesRewritten;
  groupOutcomes();
}

}  // namespace

HeldArea::HeldArea(const HostFile& ctl) : ctl_(ctl), scannedFrom_(ctl.Length() / kRec * kRec) {}

// Reads back from the end in blocks of at least as many records as are
// still wanted, never below the record after offset, so a question costs a
// read of the records it needs (the newest N, and the killed ones among
// them) and a second question of the group reuses them.
int HeldArea::LiveMessagesAfter(int64_t offset, int limit) {
  const int64_t floor = offset + kRec;
  for (;;) {
    const auto after = std::partition_point(live_.begin(), live_.end(),
                                            [&](int64_t at) { return at > offset; });
    const int count = int(after - live_.begin());
    if (count >= limit || scannedFrom_ <= floor) return std::min(count, std::max(limit, 0));
    const int64_t records = std::max<int64_t>(limit - count, 256);
    const int64_t from = std::max(floor, scannedFrom_ - records * kRec);
    buf_.resize(size_t(scannedFrom_ - from));
    ctl_.ReadAt(from, buf_);
    for (int64_t at = scannedFrom_ - kRec; at >= from; at -= kRec)
      if (LiveMessage(std::span<const uint8_t, MsgHeader::kSize>(buf_.data() + (at - from), kRec)))
        live_.push_back(at);
    scannedFrom_ = from;
  }
}

KillReport KillMessages(std::string_view ctlHostPath, const std::vector<int>& numbers,
                        const Env& env, const KillOptions& options) {
  KillReport report;
  const std::string ctlHost(ctlHostPath);
  const std::string gtmsgs = AreaPaths::OfMessageCtl(ctlHost).Gtmsgs();
  // The copy's name, mapped once: a name that is not on disk costs a read of
  // the directory to map, and a GTMSGS directory may hold thousands of files.
  const std::string copyNative = MapHostPath(gtmsgs + "\\mesfil.tmp", env);
  std::map<int, std::vector<int>> groups;  // by text file number, in file order
  for (int n : numbers) {
    if (!HasTextFile(n)) {
      KillOutcome o;
      o.number = n;
      report.outcomes.push_back(o);
      continue;
    }
    std::vector<int>& g = groups[FileNumber(n)];
    if (std::find(g.begin(), g.end(), n) == g.end()) g.push_back(n);
  }
  for (auto& [file, group] : groups) {
    KillGroupReport done;
    try {
      if (options.beforeGroup) options.beforeGroup(gtmsgs + "\\" + MesFileName(group.front()));
      KillGroup(ctlHost, gtmsgs, copyNative, group, env, options, report, done);
    } catch (const RuntimeError&) {
      // Told only when something of the failing group stays killed.
      const bool stays = std::any_of(done.outcomes.begin(), done.outcomes.end(), [](const KillOutcome& o) {
        return o.status == KillStatus::Killed || o.status == KillStatus::TextLeft ||
               o.status == KillStatus::TextFileGone;
      });
      if (stays && options.groupDone) options.groupDone(done);
      throw;
    }
    if (options.groupDone) options.groupDone(done);
  }
  return report;
}

KillOutcome KillMessage(std::string_view ctlHostPath, int n, const Env& env,
                        const std::function<void(const KillOutcome&)>& decided) {
  KillOptions opt;
  opt.firstFromStart = true;
  opt.decided = decided;
  KillReport r = KillMessages(ctlHostPath, {n}, env, opt);
  KillOutcome o = r.outcomes.front();
  if (o.status == KillStatus::TextFileGone) throw *o.textError;
  return o;
}

}  // namespace vx::ops
