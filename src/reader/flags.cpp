// Message flags: the kill (K), the sticky toggle (T) and the received mark
// written when the addressee views a message.
#include <optional>
#include <string>

#include "console/screen.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/file.h"
#include "reader/reader.h"
#include "startup/helpers.h"

namespace vx {

namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);
constexpr uint8_t kReceived = 33;  // the character "!"

// The call listing at the top of the kill screen (rows 1 to 7).
void KillListing(Vx& vx, const std::string& ctlFile, const std::string& areaIndex, int n) {
  Screen& s = vx.scr;
  s.PrintLn("Parameters");
  s.PrintLn("----------");
  s.PrintLn("    File$: " + ctlFile);
  s.PrintLn("Selected$: " + areaIndex);
  s.Print(" Message#: ");
  s.PrintNum(n);
  s.PrintLn();
  s.PrintLn(" FilePth$: " + GtmsgsDir(ctlFile) + "\\");
  s.PrintLn("Function not yet implemented!");
}

// The first record from record 1 on whose MsgNum is n, searched in large
// blocks under the caller's open; the partial tail of a file is not a record.
std::optional<int64_t> FindMessageRecord(const HostFile& ctl, int n, MsgHeader& found) {
  return ScanRecords(ctl, MsgHeader::kSize, false,
                     [&](int64_t offset, std::span<const uint8_t> bytes) {
                       if (offset < kRec) return false;
                       MsgHeader h = DecodeMsgHeader(bytes.first<MsgHeader::kSize>());
                       if (h.MsgNum != n) return false;
                       found = h;
                       return true;
                     });
}

// Re-reads the record at offset under an exclusive open, lets change set one
// byte and writes the record back, so a change the board made to any other
// field since the reader's read survives.
template <typename Change>
void RewriteOneByte(Vx& vx, const std::string& ctlFile, int64_t offset, Change change) {
  HostFile f = HostFile::Open(ctlFile, Access::BinaryReadWriteExclusive, vx.env);
  // A flag belongs to a record that exists: a place past the last whole
  // record (an odd area read past its end) is not written, so a flag never
  // grows the board's file.
  if (offset < 0 || offset + int64_t(MsgHeader::kSize) > f.Length()) return;
  MsgHeader rec = ReadMsgHeader(f, offset);
  change(rec);
  WriteMsgHeader(f, offset, rec);
}

// Upper-cases a text and drops its trailing blanks.
std::string UpperTrimmed(const std::string& s) {
  std::string u = UpperAscii(s);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  return u;
}

}  // namespace

bool GetMsgSom(Screen& scr, int n, std::string& fileName, int& slot) {
  if (!MsgSomName(n, fileName, slot)) {
    scr.PrintLn("message number out of range");
    return false;
  }
  scr.Locate(3, 1);
  return true;
}

// Kills message n: only MsgFlags 1 protects a message; any other value is
// killed like 0. The text is removed while message.ctl is still held
// exclusively and before the record is marked, so a refused .MES open (the
// board holding it) leaves both the record and the text as they were; only
// a missing .MES file, which has no text to lose, still gets the mark.
void KillMsg(Vx& vx, const std::string& ctlFile, const std::string& areaIndex, int n) {
  vx.ModName = "KillMsg";
  Screen& s = vx.scr;
  s.Clear();
  KillListing(vx, ctlFile, areaIndex, n);

  std::string fileName;
  int slot = 0;
  bool named = GetMsgSom(s, n, fileName, slot);
  s.Locate(9, 1);
  s.Print(fileName);
  s.NextZone();
  s.PrintNum(slot);
  s.PrintLn();
  // Without a file name there is no text file to open: the kill fails as an
  // open of a missing file would, before any record is touched.
  if (!named) throw RuntimeError(err::kFileNotFound);

  {
    HostFile ctl = HostFile::Open(ctlFile, Access::BinaryReadWriteExclusive, vx.env);
    std::optional<int64_t> at = FindMessageRecord(ctl, n, vx.CurrentHeader);
    s.Locate(10, 1);
    if (!at) {
      // No record carries n: its text is left alone, so record and text never
      // part company.
      s.Print("Message#: ");
      s.PrintNum(n);
      s.PrintLn("not found");
      ctl.Close();
      PressAnyKey(vx);
      return;
    }
    if (vx.CurrentHeader.MsgFlags == 1) {
      s.PrintLn("Can not delete `Sticky' message");
      ctl.Close();
      PressAnyKey(vx);
      return;
    }
    s.PrintLn("OK to delete");
    vx.CurrentHeader.Deleted = 1;
    try {
      RemoveTextBlock(GtmsgsDir(ctlFile) + "\\" + fileName, n, vx.env);
    } catch (const RuntimeError& e) {
      // A text file that is gone holds no text to keep: the record is still
      // marked killed before the failure is reported. A refused open (70)
      // or a missing directory changes nothing.
      if (e.code == err::kFileNotFound) WriteMsgHeader(ctl, *at, vx.CurrentHeader);
      throw;
    }
    WriteMsgHeader(ctl, *at, vx.CurrentHeader);
  }

  s.Print("Message#: ");
  s.PrintNum(n);
  s.PrintLn("Deleted");
  s.Locate(11, 1);
  PressAnyKey(vx);
}

// Toggles the sticky flag of the record on screen: 0 becomes 1, 1 becomes 0,
// any other value is written back as it is.
void Sticky(Vx& vx, const std::string& ctlFile, int64_t offset, int /*n*/, uint8_t flag) {
  vx.ModName = "Sticky";
  uint8_t next = flag == 0 ? 1 : flag == 1 ? 0 : flag;
  RewriteOneByte(vx, ctlFile, offset, [&](MsgHeader& rec) { rec.MsgFlags = next; });
  vx.CurrentHeader.MsgFlags = next;
}

// Marks the message on screen received when the user's name stands anywhere
// in its addressee (upper-cased); every such view writes the mark again.
void RcvdProcess(Vx& vx, const std::string& ctlFile, int64_t offset, int /*n*/) {
  vx.ModName = "RcvdProcess";
  std::string addressee = UpperAscii(FieldText(vx.CurrentHeader.Addressee));
  if (addressee.empty()) return;
  if (addressee.find(UpperTrimmed(vx.UserName)) == std::string::npos) return;
  RewriteOneByte(vx, ctlFile, offset, [](MsgHeader& rec) { rec.Rcvd = kReceived; });
  vx.CurrentHeader.Rcvd = kReceived;
}

}  // namespace vx
