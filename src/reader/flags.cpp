// Message flags: the kill (K), the sticky toggle (T) and the received mark
// written when the addressee views a message.
#include <string>

#include "console/screen.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "ops/flags.h"
#include "ops/kill.h"
#include "ops/undo.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "reader/reader.h"

namespace vx {

namespace {

constexpr uint8_t kReceived = 33;  // the character "!"

// The call listing at the top of the kill screen (rows 1 to 7).
void KillListing(Session& vx, const std::string& ctlFile, const std::string& areaIndex, int n) {
  Screen& s = vx.scr;
  s.PrintLn("Parameters");
  s.PrintLn("----------");
  s.PrintLn("    File$: " + ctlFile);
  s.PrintLn("Selected$: " + areaIndex);
  s.Print(" Message#: ");
  s.PrintNum(n);
  s.PrintLn();
  s.PrintLn(" FilePth$: " + AreaPaths::OfMessageCtl(ctlFile).Gtmsgs() + "\\");
  s.PrintLn("Function not yet implemented!");
}

// Changes one byte of the shown message's record through the operations
// layer: re-read under the exclusive open and checked to still carry the
// shown message's number (a board that renumbered the area is followed to
// the message's new place). False when the message is gone.
template <typename Change>
bool RewriteOneByte(Session& vx, const std::string& ctlFile, int64_t offset, Change change) {
  return ops::ChangeMessageRecord(ctlFile, offset, vx.CurrentHeader.MsgNum, change, vx.env) !=
         ops::RecordChange::NotFound;
}

// Upper-cases a text as names are compared and drops its trailing blanks.
std::string UpperTrimmed(const std::string& s) {
  std::string u = UpperCp437Text(s);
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
// killed like 0. The kill itself (both locks, the record marked and on the
// disk, then the text removed) is the operations layer's; this screen shows
// its listing and its outcome. A refused .MES open (the board holding it)
// leaves both the record and the text as they were; only a missing .MES
// file, which has no text to lose, still gets the mark.
void KillMsg(Session& vx, const std::string& ctlFile, const std::string& areaIndex, int n) {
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

  // The killed message is kept for U (undo) for the rest of the session.
  ops::KilledMessage kept;
  ops::KillOutcome o = ops::KillMessageKept(ctlFile, n, vx.env, [&](const ops::KillOutcome& d) {
    if (d.status == ops::KillStatus::NotFound || d.status == ops::KillStatus::Sticky) return;
    s.Locate(10, 1);
    s.PrintLn("OK to delete");
  }, kept);
  if (kept.offset >= 0) vx.LastKill = std::move(kept);
  if (o.offset >= 0) vx.CurrentHeader = o.record;
  if (o.status == ops::KillStatus::NotFound || o.status == ops::KillStatus::Sticky) {
    s.Locate(10, 1);
    if (o.status == ops::KillStatus::NotFound) {
      // No record carries n: its text is left alone, so record and text
      // never part company.
      s.Print("Message#: ");
      s.PrintNum(n);
      s.PrintLn("not found");
    } else {
      s.PrintLn("Can not delete `Sticky' message");
    }
    PressAnyKey(vx);
    return;
  }

  s.Print("Message#: ");
  s.PrintNum(n);
  s.PrintLn("Deleted");
  s.Locate(11, 1);
  PressAnyKey(vx);
}

// Toggles the sticky flag of the record on screen: 0 becomes 1, 1 becomes 0,
// any other value is written back as it is.
void Sticky(Session& vx, const std::string& ctlFile, int64_t offset, int /*n*/, uint8_t flag) {
  vx.ModName = "Sticky";
  uint8_t next = flag == 0 ? 1 : flag == 1 ? 0 : flag;
  if (!RewriteOneByte(vx, ctlFile, offset, [&](MsgHeader& rec) { rec.MsgFlags = next; })) {
    // The board removed the message since it was shown: nothing changes.
    vx.scr.Clear();
    vx.scr.Print("Message#: ");
    vx.scr.PrintNum(vx.CurrentHeader.MsgNum);
    vx.scr.PrintLn("not found");
    PressAnyKey(vx);
    return;
  }
  vx.CurrentHeader.MsgFlags = next;
}

// Marks the message on screen received when the user's name stands anywhere
// in its addressee, both upper-cased in the PC character set (so "Jürgen"
// is found in "JÜRGEN"); every such view writes the mark again.
void RcvdProcess(Session& vx, const std::string& ctlFile, int64_t offset, int /*n*/) {
  vx.ModName = "RcvdProcess";
  std::string addressee = UpperCp437Text(FieldText(vx.CurrentHeader.Addressee));
  if (addressee.empty()) return;
  if (addressee.find(UpperTrimmed(vx.UserName)) == std::string::npos) return;
  // A message the board removed since it was read gets no mark.
  if (RewriteOneByte(vx, ctlFile, offset, [](MsgHeader& rec) { rec.Rcvd = kReceived; }))
    vx.CurrentHeader.Rcvd = kReceived;
}

}  // namespace vx
