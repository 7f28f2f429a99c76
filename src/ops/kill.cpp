// The kill, ordered so that every state between two of its writes reads
// correctly: both locks taken, the records marked and flushed, then the
// text file replaced through its flushed copy (and the directory flushed).
// A stop in between leaves killed records whose texts are still there,
// never a live record without its text.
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

// One text file's messages under both locks.
void KillGroup(const std::string& ctlHost, const std::string& gtmsgs, const std::string& copyNative,
               std::vector<int> group, const Env& env, const KillOptions& opt, KillReport& report) {
  SignalHold hold;
  HostFile ctl = HostFile::Open(ctlHost, Access::BinaryReadWriteExclusive, env);
  const int16_t numberBase = ReadMsgHeader(ctl, 0).MsgNum;
  const size_t first = report.outcomes.size();
  std::string digits;
  for (int n : group) {
    KillOutcome o;
    o.number = n;
    std::optional<int64_t> at = FindRecord(ctl, numberBase, n, opt.firstFromStart, o.record);
    if (!at) {
      if (opt.decided) opt.decided(o);
      report.outcomes.push_back(o);
      continue;
    }
    o.offset = *at;
    if (o.record.MsgFlags == 1) {
      o.status = KillStatus::Sticky;
    } else if (opt.spare && o.record.Deleted != 1 && opt.spare(o.record)) {
      o.status = KillStatus::Spared;
    } else {
      o.status = KillStatus::Killed;
      o.record.Deleted = 1;
      digits += SlotDigit(n);
    }
    if (opt.decided) opt.decided(o);
    report.outcomes.push_back(o);
  }
  if (digits.empty()) return;

  // Marks this group's records and puts them on the disk.
  auto markRecords = [&] {
    for (size_t i = first; i < report.outcomes.size(); ++i) {
      const KillOutcome& o = report.outcomes[i];
      if (o.status == KillStatus::Killed) WriteMsgHeader(ctl, o.offset, o.record);
    }
    ctl.Sync();
  };
  const std::string mes = gtmsgs + "\\" + MesFileName(group.front());
  TextReader in;
  try {
    in = TextReader::Open(mes, Access::TextInputExclusive, env);
  } catch (const RuntimeError& e) {
    // A text file that is gone holds no text to keep: the records are still
    // marked. A refused open (70) or a missing directory changes nothing.
    if (e.code != err::kFileNotFound) throw;
    markRecords();
    for (size_t i = first; i < report.outcomes.size(); ++i) {
      if (report.outcomes[i].status != KillStatus::Killed) continue;
      report.outcomes[i].status = KillStatus::TextFileGone;
      report.outcomes[i].textError = e;
    }
    return;
  }
  // The copy is opened (a link at its name refused) before the records are
  // marked; the records reach the disk before the copy replaces the file.
  ReplaceThroughCopyNative(in.NativePath(), copyNative, [&](TextWriter& out) {
    markRecords();
    CopyWithoutBlocks(in, out, digits);
  });
  in.Close();
  ++report.filesRewritten;
}

}  // namespace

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
    const size_t first = report.outcomes.size();
    KillGroup(ctlHost, gtmsgs, copyNative, group, env, options, report);
    if (options.groupDone)
      options.groupDone(std::vector<KillOutcome>(report.outcomes.begin() + long(first),
                                                 report.outcomes.end()));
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
