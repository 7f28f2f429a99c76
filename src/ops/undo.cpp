// The undo of the last kill: the block kept by the kill appended again, then
// the record made live.
#include "ops/undo.h"

#include "hostfiles/areapaths.h"
#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/save.h"
#include "platform/dirops.h"
#include "platform/file.h"

namespace vx::ops {
namespace {

// The number alone does not identify the message, since a renumbered area can give it to another
// one; sender, date and time must agree too.
bool SameMessage(const MsgHeader& a, const MsgHeader& b) {
  return a.MsgNum == b.MsgNum && FieldBytes(a.Sender) == FieldBytes(b.Sender) &&
         FieldBytes(a.Date) == FieldBytes(b.Date) && FieldBytes(a.MsgTime) == FieldBytes(b.MsgTime);
}

}  // namespace

// The lines of n's first block in its text file, read whole.
std::vector<std::string> ReadMessageBlock(const std::string& ctlHost, int n, const Env& env) {
  std::vector<std::string> lines;
  MesReader mes(AreaPaths::OfMessageCtl(ctlHost).Mes(n), Access::TextInputCompat, env);
  if (mes.FindBlock(n)) {
    std::string line;
    // A line can arrive in several pieces, gathered in line until the one marked last; clear()
    // then makes the moved-from string empty again for the next line.
    while (mes.StreamBlockLine([&](std::string_view piece, bool last) {
      line.append(piece);
      if (last) {
        lines.push_back(std::move(line));
        line.clear();
      }
    })) {
    }
  }
  mes.Close();
  return lines;
}


KillOutcome KillMessageKept(std::string_view ctlHostPath, int n, const Env& env,
                            const std::function<void(const KillOutcome&)>& decided,
                            KilledMessage& kept) {
  // Filled apart from kept, so a kill that is refused or throws leaves the previously kept message
  // there.
  KilledMessage candidate;
  candidate.ctlHostPath = std::string(ctlHostPath);
  KillOutcome o = KillMessage(ctlHostPath, n, env, [&](const KillOutcome& d) {
    if (d.status == KillStatus::Killed) {
      candidate.offset = d.offset;
      candidate.record = d.record;
      candidate.record.Deleted = 0;
      try {
        candidate.block = ReadMessageBlock(candidate.ctlHostPath, n, env);
      } catch (const RuntimeError& e) {
        // A missing text file leaves the block empty and lets the callback go on; other errors are
        // thrown on.
        if (e.code != err::kFileNotFound) throw;
      }
    }
    if (decided) decided(d);
  });
  if (o.status == KillStatus::Killed || o.status == KillStatus::TextLeft) kept = std::move(candidate);
  return o;
}

RestoreStatus RestoreKilled(const KilledMessage& kept, const Env& env) {
  SignalHold hold;
  HostFile ctl = HostFile::Open(kept.ctlHostPath, Access::BinaryReadWriteExclusive, env);
  // Refuses the default offset -1, record 0 (the area header) and a place past the end of a file
  // that has shrunk since.
  if (kept.offset < int64_t(MsgHeader::kSize) || kept.offset + int64_t(MsgHeader::kSize) > ctl.Length())
    return RestoreStatus::NotTheSame;
  const MsgHeader now = ReadMsgHeader(ctl, kept.offset);
  // A record already live stops here, so repeating a finished undo does not append the block
  // twice.
  if (now.Deleted != 1 || !SameMessage(now, kept.record)) return RestoreStatus::NotTheSame;
  HostFile mes = HostFile::Open(AreaPaths::OfMessageCtl(kept.ctlHostPath).Mes(kept.record.MsgNum),
                                Access::BinaryReadWriteExclusive, env);
  if (!AppendTextBlock(mes, kept.record.MsgNum, kept.block)) return RestoreStatus::HiddenData;
  mes.Close();
  // Starts from the record as read now, not from the kept copy, so a reply number linked into it
  // since the kill survives.
  MsgHeader live = now;
  live.Deleted = kept.record.Deleted;
  WriteMsgHeader(ctl, kept.offset, live);
  ctl.Sync();
  ctl.Close();
  return RestoreStatus::Restored;
}

}  // namespace vx::ops
