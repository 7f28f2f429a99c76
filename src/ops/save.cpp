// The append of one message, ordered so that every state between two of its
// writes reads correctly, after a crash or a power cut as well:
//   nothing yet -> the record, marked killed (the text still in the kept
//   draft) -> the killed record and its text -> the message live -> linked
//   -> the draft gone. Each step is flushed before the next begins.
// Every state is a message live with its text or a killed one, as every
// reader and the board take them; a text block without its record, which
// the board's next message of that number would inherit, never exists, and
// neither does a live record without its text.
#include "ops/save.h"

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/text.h"
#include "platform/dirops.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/hostpath.h"
#include "platform/textfile.h"

namespace vx::ops {
namespace {

constexpr int64_t kRec = MsgHeader::kSize;
constexpr int kMaxNumber = 32767;

// The message's number as the area stands now, under the exclusive open:
// record i holds NumberBase + i, so the new record at the end of the records
// gets NumberBase + their count.
int16_t NumberAtSave(const HostFile& ctl) {
  int64_t count = ctl.Length() / kRec;
  if (count < 1) throw RuntimeError(err::kBadRecord, "message.ctl has no area header record");
  int64_t n = int64_t(ReadMsgHeader(ctl, 0).MsgNum) + count;
  if (n > kMaxNumber || n < 1) throw RuntimeError(err::kOverflow, "message number out of range");
  return int16_t(n);
}

// Puts the reply's number into the first free slot of the original's record,
// searching back from the last record before the reply; the record is found
// by its MsgNum, so a board that renumbered the area meanwhile is followed.
// Record 0 is the area header and is never linked.
LinkResult LinkReply(HostFile& ctl, int64_t replyOffset, int16_t orig, int16_t reply) {
  for (int64_t off = replyOffset - kRec; off >= kRec; off -= kRec) {
    MsgHeader h = ReadMsgHeader(ctl, off);
    if (h.MsgNum != orig) continue;
    if (h.Reply1 == 0) h.Reply1 = reply;
    else if (h.Reply2 == 0) h.Reply2 = reply;
    else if (h.Reply3 == 0) h.Reply3 = reply;
    else return LinkResult::SlotsFull;
    WriteMsgHeader(ctl, off, h);
    return LinkResult::Linked;
  }
  return LinkResult::OriginalNotFound;
}

// Cuts the text file back to what it was before the block, its end marks
// put back (the takeback of a failed save).
void RestoreEnd(HostFile& mes, const MesEnd& end) {
  const std::string tail(size_t(end.length - end.appendAt), kEndMark);
  mes.Truncate(end.appendAt);
  if (!tail.empty())
    mes.WriteAt(end.appendAt, std::span(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()));
}

// Writes the block where every line reader finds it, under the .MES file's
// exclusive lock (held by the caller since before the record was written),
// and flushes it. A failure cuts the file back to what it was (the end mark
// put back) before the lock is let go, so a block the board appends
// afterwards is never cut.
void WriteBlock(HostFile& mes, const MesEnd& end, int16_t n, const std::vector<std::string>& lines,
                SaveResult& result) {
  const std::string bytes = TextBlockBytes(n, lines, end.needsLineEnd);
  const bool endMarks = end.length > end.appendAt;
  try {
    if (endMarks) mes.Truncate(end.appendAt);
    mes.WriteAt(end.appendAt, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    mes.Sync();
    if (end.length == 0) SyncDirectory(NativeDirectoryOf(mes.NativePath()));
  } catch (const RuntimeError&) {
    try {
      RestoreEnd(mes, end);
    } catch (const RuntimeError&) {
      // The first failure is the one reported.
    }
    throw;
  }
  result.lastLineEnded = end.needsLineEnd;
  result.endMarkReplaced = endMarks;
}

}  // namespace

SaveResult AppendMessage(std::string_view areaDirHost, NewMessage& msg, const Env& env) {
  SaveResult result;
  std::vector<std::string> lines = msg.lines;
  result.markersNeutralised = NeutraliseMarkers(lines);

  SignalHold hold;
  const AreaPaths area{std::string(areaDirHost)};
  HostFile ctl = HostFile::Open(area.MessageCtl(), Access::BinaryReadWriteExclusive, env);
  const int16_t n = NumberAtSave(ctl);
  const int64_t ctlBefore = ctl.Length();
  const int64_t offset = (ctlBefore / kRec) * kRec;
  msg.header.MsgNum = n;
  result.number = n;
  result.mesHostPath = area.Mes(n);

  // Both locks before anything is written: a file the board holds (70) or
  // a text file that would hide the block leaves the area untouched.
  HostFile mes = HostFile::Open(result.mesHostPath, Access::BinaryReadWriteExclusive, env);
  const MesEnd end = ExamineMesEnd(mes);
  if (end.hiddenData) {
    result.status = SaveStatus::RefusedHiddenData;
    return result;
  }
  // The record first, marked killed, on the disk before the text; then the
  // text; then the record made live. A failure of any takes all back while
  // both locks are held.
  MsgHeader pending = msg.header;
  pending.Deleted = 1;
  bool blockWritten = false;
  try {
    WriteMsgHeader(ctl, offset, pending);
    ctl.Sync();
    WriteBlock(mes, end, n, lines, result);
    blockWritten = true;
    if (msg.header.Deleted != 1) {
      WriteMsgHeader(ctl, offset, msg.header);
      ctl.Sync();
    }
  } catch (const RuntimeError&) {
    try {
      if (blockWritten) RestoreEnd(mes, end);
      ctl.Truncate(ctlBefore);
    } catch (const RuntimeError&) {
      // The first failure is the one reported.
    }
    throw;
  }
  mes.Close();
  if (msg.replyTo != 0) {
    result.link = LinkReply(ctl, offset, msg.replyTo, n);
    // The link is on the disk before the draft goes, as every step before it.
    if (result.link == LinkResult::Linked) ctl.Sync();
  }
  if (!msg.draftHostPath.empty()) KillFile(msg.draftHostPath, env);
  ctl.Close();
  return result;
}

}  // namespace vx::ops
