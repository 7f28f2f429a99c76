// Saving a message: the tag lines, the save prompt, and the appends to the
// area's text file and control file (with the reply link for a reply).
#include <vector>

#include "console/numbers.h"
#include "entry/entry.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/dirops.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include "startup/helpers.h"

namespace vx {
namespace {

constexpr size_t kTmpNameLength = 9;      // "00042.TMP"
constexpr size_t kGtmsgsLength = 7;       // "\GTMSGS"
constexpr int64_t kRec = MsgHeader::kSize;

// An empty line and the title line close every saved text.
void AppendTagLines(Vx& vx, const std::string& path) {
  TextWriter w = TextWriter::Open(path, Access::TextAppend, vx.env);
  w.WriteLine("");
  w.WriteLine(vx.TitleLine);
  w.Close();
}

// The lines of the cleaned temporary file, as the save copies them.
std::vector<std::string> ReadTempLines(Vx& vx, const std::string& path) {
  TextReader in = TextReader::Open(path, Access::TextInputDenyWrite, vx.env);
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

// The message's number as the area stands now, under the exclusive open:
// record i holds NumberBase + i, so the new record at the end of the records
// gets NumberBase + their count. The number fixed when the entry began is
// stale when the board appended a message meanwhile.
int16_t NumberAtSave(const HostFile& ctl) {
  int64_t count = ctl.Length() / kRec;
  if (count < 1) throw RuntimeError(err::kBadRecord, "message.ctl has no area header record");
  int64_t n = int64_t(ReadMsgHeader(ctl, 0).MsgNum) + count;
  if (n > 32767 || n < 1) throw RuntimeError(err::kOverflow, "message number out of range");
  return int16_t(n);
}

// Puts the reply's number into the first free slot of the original's record,
// searching back from the last record before the reply. Record 0 is the area
// header and is never linked. False when no record carries that number.
bool LinkReply(HostFile& ctl, int64_t replyOffset, int16_t orig, int16_t reply) {
  for (int64_t off = replyOffset - kRec; off >= kRec; off -= kRec) {
    MsgHeader h = ReadMsgHeader(ctl, off);
    if (h.MsgNum != orig) continue;
    if (h.Reply1 == 0) h.Reply1 = reply;
    else if (h.Reply2 == 0) h.Reply2 = reply;
    else if (h.Reply3 == 0) h.Reply3 = reply;
    else return true;  // three replies already: the original does not list it
    WriteMsgHeader(ctl, off, h);
    return true;
  }
  return false;
}

// The reply's two number lines and its link into the original.
void FinishReply(Vx& vx, HostFile& ctl, int64_t offset, int16_t n) {
  int16_t orig = vx.CurrentHeader.MsgNum;
  vx.scr.PrintLn(" Orig Message#:" + PlainNumber(orig));
  vx.scr.PrintLn("Reply Message#:" + PlainNumber(n));
  if (!LinkReply(ctl, offset, orig, n))
    vx.scr.PrintLn("Message#" + PlainNumber(orig) + "not found: reply saved, not linked");
}

// S: the text block goes to the .MES file and the record to message.ctl,
// both under the exclusive open of message.ctl, so the number, the marker and
// the record's position always agree.
void SaveToArea(Vx& vx, const std::string& path) {
  vx.scr.Clear();
  const std::string gtmsgs = path.substr(0, path.size() - kTmpNameLength - 1);
  const std::string areaDir = gtmsgs.substr(0, gtmsgs.size() - kGtmsgsLength);
  MsgHeader& h = vx.ReplyMode ? vx.ReplyHeader : vx.NewHeader;
  std::vector<std::string> lines = ReadTempLines(vx, path);

  SignalHold hold;
  HostFile ctl = HostFile::Open(areaDir + "\\message.ctl", Access::BinaryReadWriteExclusive, vx.env);
  const int16_t n = NumberAtSave(ctl);
  const int64_t offset = (ctl.Length() / kRec) * kRec;
  h.MsgNum = n;
  const std::string mes = gtmsgs + "\\" + MesFileName(n);
  const int64_t ctlBefore = ctl.Length();
  const int64_t mesBefore = AppendTextBlock(mes, n, lines, vx.env);
  try {
    WriteMsgHeader(ctl, offset, h);
  } catch (const RuntimeError&) {
    // No record for the text: take both back, so a full disk leaves the area
    // as it was (no part of a record, no text block without its record that
    // a later message of this number would be shown with). The temporary
    // text stays on disk.
    ctl.Truncate(ctlBefore);
    TakeBackTextBlock(mes, mesBefore, vx.env);
    throw;
  }
  KillFile(path, vx.env);
  if (vx.ReplyMode) FinishReply(vx, ctl, offset, n);
  ctl.Close();
  vx.ReplyMode = false;
  vx.ReloadArea = true;
}

}  // namespace

// The save prompt after the editor: Save, Abort, or the two edits that are
// not implemented; other keys beep.
void SaveTheMessage(Vx& vx, const std::string& path) {
  vx.ModName = "SaveTheMessage";
  AppendTagLines(vx, path);
  vx.scr.PrintLn();
  vx.scr.PrintLn("Hdr edit; Msg edit; Abort; Save: ");
  for (;;) {
    std::string k = UpperAscii(WaitKey(vx));
    if (k == "S") return SaveToArea(vx, path);
    if (k == "H") {
      vx.scr.Clear();
      vx.scr.PrintLn("Not implemented");
      vx.scr.PrintLn();
      PressAnyKey(vx);
      vx.scr.Clear();
      return;
    }
    if (k == "M") {
      vx.scr.PrintLn("Not implemented");
      PressAnyKey(vx);
      return;
    }
    if (k == "A") {
      vx.scr.Clear();
      vx.scr.PrintLn("Message entry ABORTED by user!");
      PressAnyKey(vx);
      return;
    }
    vx.con.Beep();
  }
}

}  // namespace vx
