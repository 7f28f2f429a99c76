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

#include <map>

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/text.h"
#include "platform/dirops.h"
#include "platform/env.h"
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
    if (!TakeReplySlot(h, reply)) return LinkResult::SlotsFull;
    WriteMsgHeader(ctl, off, h);
    return LinkResult::Linked;
  }
  return LinkResult::OriginalNotFound;
}

// The same, trying first the record where the numbering puts the original
// (hint), so a reply to a message far back costs one read, not a search.
LinkResult LinkReplyNear(HostFile& ctl, int64_t hint, int64_t replyOffset, int16_t orig,
                         int16_t reply) {
  if (hint >= kRec && hint < replyOffset) {
    MsgHeader h = ReadMsgHeader(ctl, hint);
    if (h.MsgNum == orig) {
      if (!TakeReplySlot(h, reply)) return LinkResult::SlotsFull;
      WriteMsgHeader(ctl, hint, h);
      return LinkResult::Linked;
    }
  }
  return LinkReply(ctl, replyOffset, orig, reply);
}

// Cuts the text file back to what it was before the block, its end marks
// put back (the takeback of a failed save).
void RestoreEnd(HostFile& mes, const MesEnd& end) {
  const std::string tail(size_t(end.length - end.appendAt), kEndMark);
  mes.Truncate(end.appendAt);
  if (!tail.empty())
    mes.WriteAt(end.appendAt, std::span(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()));
}

// Writes bytes where every line reader finds them, under the .MES file's
// exclusive lock (held by the caller since before the record was written),
// and flushes them (and the directory of a file that was empty, when
// syncDirectory). A failure cuts the file back to what it was (the end mark
// put back) before the lock is let go, so a block the board appends
// afterwards is never cut.
void WriteAtEnd(HostFile& mes, const MesEnd& end, const std::string& bytes, bool syncDirectory) {
  try {
    if (end.length > end.appendAt) mes.Truncate(end.appendAt);
    mes.WriteAt(end.appendAt, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    mes.Sync();
    if (syncDirectory && end.length == 0) SyncDirectory(NativeDirectoryOf(mes.NativePath()));
  } catch (const RuntimeError&) {
    try {
      RestoreEnd(mes, end);
    } catch (const RuntimeError&) {
      // The first failure is the one reported.
    }
    throw;
  }
}

// The block of message n written at the end of its file (WriteAtEnd).
void WriteBlock(HostFile& mes, const MesEnd& end, int16_t n, const std::vector<std::string>& lines,
                SaveResult& result) {
  WriteAtEnd(mes, end, TextBlockBytes(n, lines, end.needsLineEnd), true);
  result.lastLineEnded = end.needsLineEnd;
  result.endMarkReplaced = end.length > end.appendAt;
}

}  // namespace

bool AppendTextBlock(HostFile& mes, int16_t n, const std::vector<std::string>& lines) {
  const MesEnd end = ExamineMesEnd(mes);
  if (end.hiddenData) return false;
  SaveResult ignored;
  WriteBlock(mes, end, n, lines, ignored);
  return true;
}

bool TakeReplySlot(MsgHeader& original, int16_t reply) {
  if (original.Reply1 == 0) original.Reply1 = reply;
  else if (original.Reply2 == 0) original.Reply2 = reply;
  else if (original.Reply3 == 0) original.Reply3 = reply;
  else return false;
  return true;
}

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

namespace vx::ops {
namespace {

// The area's text files as they are named on the disk, listed once a round
// (the names carry no case for the host, and a tree may keep them in lower
// case): a file is opened by the name found in the listing, or created by
// its own name, without a search of the whole directory for every new file.
class TextFileDir {
 public:
  TextFileDir(const std::string& areaDir, const Env& env)
      : hostDir_(areaDir + "\\GTMSGS"), native_(MapHostPath(hostDir_, env)), env_(env) {}
  void List() {
    names_.clear();
    for (const std::string& name : ListFiles(hostDir_, "*.MES", env_)) names_.emplace(UpperAscii(name), name);
  }
  // The text file of message n, opened (created when missing) exclusively.
  HostFile Open(int n) {
    const std::string name = MesFileName(n);
    auto it = names_.find(name);
    const std::string native = native_ + "/" + (it == names_.end() ? name : it->second);
    try {
      return HostFile::OpenNative(native, Access::BinaryReadWriteExclusive, env_.LockWait());
    } catch (RuntimeError& e) {
      NoteFile(e, hostDir_ + "\\" + name, native);
      throw;
    }
  }

 private:
  static std::string UpperAscii(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  }
  std::string hostDir_, native_;
  const Env& env_;
  std::map<std::string, std::string> names_;  // upper-case name -> name on the disk
};

// One text file of a round: held exclusively from before the first number
// given in it to after its blocks are written and the records made live.
struct RoundFile {
  HostFile mes;
  MesEnd end;
  std::string hostPath;
  size_t first = 0, count = 0;  // msgs[first .. first + count)
  bool written = false;
};

// One round of a batch: the plan made under the hold of message.ctl.
struct Round {
  int16_t base = 0;         // NumberBase
  int16_t firstNumber = 0;  // the number of msgs[first]
  int64_t ctlBefore = 0, offset = 0;
  size_t first = 0, count = 0;
  std::vector<RoundFile> files;
  bool refused = false;     // the next file would hide its blocks
  std::string refusedPath;
};

// Numbers the messages from msgs[first] on, file by file, each file opened
// and examined before any number is given in it; stops after kFilesPerRound
// files, at the last number a text file can have, or before a file that
// would hide its blocks.
Round PlanRound(HostFile& ctl, const std::string& areaDir, TextFileDir& dir,
                std::vector<NewMessage>& msgs, size_t first, const BatchOptions& options) {
  Round r;
  r.firstNumber = NumberAtSave(ctl);
  r.base = ReadMsgHeader(ctl, 0).MsgNum;
  r.ctlBefore = ctl.Length();
  r.offset = (r.ctlBefore / kRec) * kRec;
  r.first = first;
  for (size_t i = first; i < msgs.size(); ++i) {
    const int number = r.firstNumber + int(i - first);
    if (number > kMaxNumber) break;
    if (r.files.empty() || FileNumber(number) != FileNumber(msgs[r.files.back().first].header.MsgNum)) {
      if (r.files.size() == size_t(kFilesPerRound)) break;
      RoundFile f;
      f.hostPath = areaDir + "\\GTMSGS\\" + MesFileName(number);
      f.mes = dir.Open(number);
      f.end = ExamineMesEnd(f.mes);
      if (f.end.hiddenData) {
        r.refused = true;
        r.refusedPath = f.hostPath;
        break;
      }
      f.first = i;
      r.files.push_back(std::move(f));
    }
    msgs[i].header.MsgNum = int16_t(number);
    if (options.numbered) options.numbered(i, msgs[i]);
    ++r.files.back().count;
    ++r.count;
  }
  return r;
}

// The round's records, each as given (live) or marked killed.
std::string RoundRecords(const std::vector<NewMessage>& msgs, const Round& r, bool killed) {
  std::string bytes;
  bytes.reserve(r.count * size_t(kRec));
  for (size_t i = r.first; i < r.first + r.count; ++i) {
    MsgHeader h = msgs[i].header;
    if (killed) h.Deleted = 1;
    const auto rec = Encode(h);
    bytes.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  return bytes;
}

void WriteBytes(HostFile& f, int64_t offset, const std::string& bytes) {
  f.WriteAt(offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The round written in the save's order, each step flushed; a failure takes
// back what the round wrote while every file is still held.
void WriteRound(HostFile& ctl, std::vector<NewMessage>& msgs, Round& r) {
  try {
    WriteBytes(ctl, r.offset, RoundRecords(msgs, r, true));
    ctl.Sync();
    bool created = false;
    for (RoundFile& f : r.files) {
      std::string bytes;
      for (size_t i = f.first; i < f.first + f.count; ++i)
        bytes += TextBlockBytes(msgs[i].header.MsgNum, msgs[i].lines, i == f.first && f.end.needsLineEnd);
      WriteAtEnd(f.mes, f.end, bytes, false);
      f.written = true;
      created = created || f.end.length == 0;
    }
    if (created) SyncDirectory(NativeDirectoryOf(r.files.front().mes.NativePath()));
    WriteBytes(ctl, r.offset, RoundRecords(msgs, r, false));
    ctl.Sync();
  } catch (const RuntimeError&) {
    try {
      for (RoundFile& f : r.files)
        if (f.written) RestoreEnd(f.mes, f.end);
      ctl.Truncate(r.ctlBefore);
    } catch (const RuntimeError&) {
      // The first failure is the one reported.
    }
    throw;
  }
}

}  // namespace

BatchResult AppendMessages(std::string_view areaDirHost, std::vector<NewMessage>& msgs,
                           const Env& env, const BatchOptions& options) {
  BatchResult result;
  const std::string areaDir(areaDirHost);
  std::vector<int> neutralised(msgs.size());
  for (size_t i = 0; i < msgs.size(); ++i) neutralised[i] = NeutraliseMarkers(msgs[i].lines);
  TextFileDir dir(areaDir, env);

  while (result.saved < msgs.size()) {
    SignalHold hold;
    HostFile ctl = HostFile::Open(areaDir + "\\message.ctl", Access::BinaryReadWriteExclusive, env);
    dir.List();
    Round r = PlanRound(ctl, areaDir, dir, msgs, result.saved, options);
    if (r.count > 0) WriteRound(ctl, msgs, r);

    std::vector<SaveResult> results(r.count);
    for (const RoundFile& f : r.files) {
      for (size_t i = f.first; i < f.first + f.count; ++i) {
        SaveResult& one = results[i - r.first];
        one.number = msgs[i].header.MsgNum;
        one.markersNeutralised = neutralised[i];
        one.mesHostPath = f.hostPath;
        one.lastLineEnded = i == f.first && f.end.needsLineEnd;
        one.endMarkReplaced = i == f.first && f.end.length > f.end.appendAt;
      }
    }
    result.filesWritten += int(r.files.size());
    r.files.clear();  // the text files let go, the records live
    bool linked = false;
    for (size_t k = 0; k < r.count; ++k) {
      const NewMessage& m = msgs[r.first + k];
      if (m.replyTo == 0) continue;
      const int64_t replyOffset = r.offset + int64_t(k) * kRec;
      const int64_t hint = (int64_t(m.replyTo) - r.base) * kRec;
      results[k].link = LinkReplyNear(ctl, hint, replyOffset, m.replyTo, m.header.MsgNum);
      linked = linked || results[k].link == LinkResult::Linked;
    }
    if (linked) ctl.Sync();
    ctl.Close();

    ++result.rounds;
    result.saved += r.count;
    if (options.saved && r.count > 0) options.saved(r.first, results);
    if (r.refused || r.count == 0) {
      result.status = r.refused ? SaveStatus::RefusedHiddenData : SaveStatus::Saved;
      result.refusedMesHostPath = r.refusedPath;
      break;
    }
  }
  return result;
}

}  // namespace vx::ops
