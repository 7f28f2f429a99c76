// Header entry: EnterMsg checks the area and loads the template record,
// HeaderEnter runs the new-message form, and the three field editors
// (topic, flags, destination) serve the reply form as well.
#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "entry/entry.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/recordfile.h"
#include "ops/header.h"
#include "platform/command.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/hostpath.h"

namespace vx {
namespace {

constexpr CursorShape kUnderline{6, 7};

// The four diagnostic lines of a control file that belongs to another area.
[[noreturn]] void ReportForeignCtl(Session& vx, const std::string& ctlFile, int highest,
                                   const std::string& dirField, const std::string& dirPart) {
  vx.scr.Clear();
  vx.scr.Print(ctlFile);
  vx.scr.NextZone();
  vx.scr.PrintNum(highest);
  vx.scr.NextZone();
  vx.scr.PrintLn(dirField);
  vx.scr.PrintLn("Fil$ does not match GtmDir");
  vx.scr.PrintLn(dirField);
  vx.scr.PrintLn(dirPart);
  EndProgram(vx, false, kEndStatus);
}

// Record 0 of the area, the template of every new message.
MsgHeader ReadTemplate(Session& vx, const std::string& ctlFile) {
  HostFile f = HostFile::Open(ctlFile, Access::BinaryReadDenyWrite, vx.env);
  return ReadMsgHeader(f, 0);
}

// Number, sender, date, time and weekday of the new message; the topic starts
// as 30 "_" characters.
void FillNewHeader(Session& vx, EntryState& st, int highest) {
  MsgHeader& h = st.NewHeader;
  h.MsgNum = entry::NextNumber(highest);
  SetField(h.Sender, RTrim(vx.UserName));
  entry::Stamp s = entry::ClockStamp(vx);
  SetField(h.Date, s.date);
  SetField(h.MsgTime, s.time);
  h.Weekday = s.weekday;
  SetField(h.Topic, std::string(30, '_'));
}

// Draws the new-message form at rows 4 to 7.
void DrawNewForm(Session& vx, const EntryState& st) {
  const MsgHeader& h = st.NewHeader;
  Screen& s = vx.scr;
  s.Locate(4, 3);
  s.Print("Number: ");
  s.PrintUsing("#####", h.MsgNum);
  s.Locate(5, 3);
  s.Print("From: ");
  entry::ShowField(vx, h.Sender);
  s.Locate(5, 40);
  s.Print(FieldBytes(h.Date));
  s.Locate(5, 50);
  s.Print(FieldBytes(h.MsgTime));
  s.Locate(5, 60);
  s.Print(DayName(h.Weekday));
  s.Locate(6, 3);
  s.Print("  To: ");
  entry::ShowField(vx, h.Addressee);
  if (vx.AreaType == 1) {
    s.Locate(6, 40);
    s.Print("Dest: " + entry::NetAddress(h.DestNet, h.DestNode));
  }
  s.Locate(7, 3);
  s.Print("Topic: ");
  entry::ShowField(vx, h.Topic);
  s.Locate(7, 40);
  s.Print(entry::FormPvtLabel(h.PermPvt));
  if (entry::MaySetSticky(vx)) {
    s.Locate(7, 50);
    s.Print(entry::FormStickyLabel(h.MsgFlags));
  }
}

// The addressee field at row 6, column 9, capitalised as a name.
void EnterAddressee(Session& vx, EntryState& st) {
  Screen& s = vx.scr;
  s.Locate(6, 9, true, kUnderline);
  s.Print(std::string(30, '_'));
  s.Locate(6, 9);
  std::string typed = ReadField(vx.con);
  SetField(st.NewHeader.Addressee, RTrim(PROPER(typed)));
  s.Locate(6, 9);
  s.Print(FieldBytes(st.NewHeader.Addressee));
  s.ShowCursor(false);
}

// The addressee at row 6, column 9 on a second pass over the form: Enter
// keeps the name, another key starts a new one.
void AddresseeAgain(Session& vx, EntryState& st) {
  MsgHeader& h = st.NewHeader;
  Screen& s = vx.scr;
  s.Locate(6, 9, true, kUnderline);
  std::string k = entry::WaitFieldStart(vx);
  if (k != "\r") {
    s.Print(k);
    s.Print(std::string(29, '_'));
    s.Locate(6, 10, true, kUnderline);
    std::string rest = ReadField(vx.con);
    SetField(h.Addressee, RTrim(PROPER(k + rest)));
  }
  s.Locate(6, 9);
  s.Print(std::string(30, ' '));
  s.Locate(6, 9);
  s.Print(FieldBytes(h.Addressee));
  s.ShowCursor(false);
}

// "Is this correct? (y/n/a): " until the answer is Y, N or A.
std::string Confirm(Session& vx) {
  for (;;) {
    vx.scr.Locate(10, 1);
    std::string answer =
        UpperAscii(ReadField(vx.con, {.prompt = "Is this correct? (y/n/a): "}));
    if (answer == "Y" || answer == "N" || answer == "A") return answer;
    vx.con.Beep();
  }
}

// The privacy label of the flags stop: "(  None )", "(Private)", "(No-Kill)".
std::string StopPvtLabel(int v) {
  if (v == 0) return "(  None )";
  if (v == 1) return "(Private)";
  if (v == 2) return "(No-Kill)";
  return "(" + PlainNumber(v) + ")";
}

// The sticky label of the flags stop: "[Un-Stuck]", "[ Sticky ]".
std::string StopStickyLabel(int v) {
  if (v == 0) return "[Un-Stuck]";
  if (v == 1) return "[ Sticky ]";
  return "[" + PlainNumber(v) + "]";
}

bool IsRight(const std::string& k) { return keys::ScanOf(k) == keys::kRight; }

// The privacy stop at row 7, column 40; returns when Enter leaves it.
void PrivacyStop(Session& vx, MsgHeader& h) {
  for (;;) {
    vx.scr.Locate(7, 40, true, kUnderline);
    std::string k = WaitKey(vx);
    if (k == "\r") return;
    if (!IsRight(k)) continue;
    if (h.PermPvt <= 2) h.PermPvt = uint8_t((h.PermPvt + 1) % 3);
    vx.scr.Locate(7, 40);
    vx.scr.Print(StopPvtLabel(h.PermPvt));
  }
}

// The sticky stop at row 7, column 50; true when a plain key sends the user
// back to the privacy stop, false when Enter ends the flags.
bool StickyStop(Session& vx, MsgHeader& h) {
  for (;;) {
    vx.scr.Locate(7, 50, true, kUnderline);
    std::string k = WaitKey(vx);
    if (k == "\r") return false;
    if (IsRight(k)) {
      if (h.MsgFlags <= 1) h.MsgFlags = uint8_t(1 - h.MsgFlags);
      vx.scr.Locate(7, 50);
      vx.scr.Print(StopStickyLabel(h.MsgFlags));
    } else if (!keys::IsSpecial(k)) {
      return true;
    }
  }
}

// The rows 1 to 10 of the form as characters, read back cell by cell.
std::vector<std::string> SaveTopRows(const Session& vx) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 10; ++r) {
    std::string line;
    for (int c = 1; c <= 79; ++c) line += char(vx.scr.CharAt(r, c));
    rows.push_back(line);
  }
  return rows;
}

// Shows the host's nodelist in the lister; the form's top rows come back.
void ListNodelist(Session& vx) {
  std::vector<std::string> rows = SaveTopRows(vx);
  std::string native = MapHostPath(vx.hostPaths.GTPATH + "\\nodelist.bbs", vx.env);
  RunExternal(vx, ListerCommand(vx.env, native));
  vx.scr.Clear();
  for (int r = 1; r <= 10; ++r) {
    vx.scr.Locate(r, 1);
    vx.scr.Print(rows[size_t(r - 1)]);
  }
}

// A network number typed after prompt; asked again until it fits the record.
int16_t ReadNetNumber(Session& vx, std::string_view prompt) {
  for (;;) {
    long long v = WholeNumber(ReadNumber(vx.con, prompt, true));
    if (v >= -32768 && v <= 32767) return int16_t(v);
    vx.scr.PrintLn("Redo from start");
  }
}

}  // namespace

namespace entry {

// The reply header while a reply is entered, else the new message's.
MsgHeader& TargetHeader(EntryState& st) { return st.ReplyMode ? st.ReplyHeader : st.NewHeader; }

// The reader passes the area index as its decimal text.
const AreaEntry& AreaAt(const Session& vx, const std::string& areaIndex) {
  long long i = WholeNumber(TextToNumber(areaIndex));
  if (i < 1 || i > vx.AreaCount()) throw RuntimeError(err::kSubscript);
  return vx.areas[size_t(i - 1)];
}

// Message numbers are 16-bit in the record; one past 32767 is an overflow.
int16_t NextNumber(int highest) {
  if (highest + 1 > 32767 || highest + 1 < -32768) throw RuntimeError(err::kOverflow);
  return int16_t(highest + 1);
}

// A field shown "up to its NUL": the NUL itself is a cell, then the line ends.
void ShowThroughNul(Session& vx, std::string_view bytes, bool hadNul) {
  for (char c : bytes) vx.scr.PutChar(uint8_t(c));
  if (hadNul) vx.scr.PrintLn();
}

// Header fields store printable characters only: a special key (NUL and a
// scan code) or a control character would go into the record as it is (an
// arrow as NUL and its scan code, Esc as byte 27, which the board later sends
// to its callers), so such keys are passed over here as every typed field
// passes them over. Enter keeps its meaning.
std::string WaitFieldStart(Session& vx) {
  for (;;) {
    std::string key = WaitKey(vx);
    if (key == "\r") return key;
    if (key.size() != 1) continue;
    const uint8_t c = uint8_t(key[0]);
    if (c >= 32 && c != 127) return key;
  }
}

// Date, time and weekday from the clock, as the record stores them (the
// same stamp vx-util's post gives its messages).
Stamp ClockStamp(Session& vx) {
  const ops::Stamp s = ops::StampOf(vx.plat.clock.Now());
  return {s.date, s.time, s.weekday};
}

// Three digits for 0 to 999; wider numbers follow the "%" mark of the mask.
std::string NetAddress(int net, int node) {
  return ThreeDigitNumber(net) + "/" + ThreeDigitNumber(node);
}

std::string FormPvtLabel(int v) {
  if (v == 0) return "(None)";
  if (v == 1) return "(Private)";
  if (v == 2) return "(No-Kill)";
  return "(" + PlainNumber(v) + ")";
}

std::string FormStickyLabel(int v) {
  if (v == 0) return "[UnStuck]";
  if (v == 1) return "[Sticky]";
  return "[" + PlainNumber(v) + "]";
}

bool MaySetSticky(const Session& vx) { return vx.CurrentUser.Privilege == '0'; }

}  // namespace entry

// E in the reader: checks that ctlFile belongs to the area, then the form.
void EnterMsg(Session& vx, EntryState& st, const std::string& ctlFile, int highest,
              const std::string& areaIndex) {
  vx.ModName = "EnterMsg";
  st.ReplyMode = false;
  vx.scr.Clear();
  const std::string dirField = entry::AreaAt(vx, areaIndex).Directory;
  const std::string dirPart = AreaPaths::OfMessageCtl(ctlFile).Directory();
  if (dirField.find(dirPart) == std::string::npos)
    ReportForeignCtl(vx, ctlFile, highest, dirField, dirPart);
  st.NewHeader = ReadTemplate(vx, ctlFile);
  vx.scr.Clear();
  HeaderEnter(vx, st, highest, areaIndex);
}

// The new-message form: addressee, (destination), topic, flags, confirmation.
void HeaderEnter(Session& vx, EntryState& st, int highest, const std::string& areaIndex) {
  vx.ModName = "HeaderEnter";
  vx.scr.Clear();
  FillNewHeader(vx, st, highest);
  DrawNewForm(vx, st);
  for (;;) {
    EnterAddressee(vx, st);
    if (vx.AreaType == 1) ViewNodelist(vx, st);
    TopicEnter(vx, st);
    FlagsEnter(vx, st);
    std::string answer = Confirm(vx);
    if (answer == "Y") CreateMsgTmp(vx, st, areaIndex);
    if (answer != "N") break;
  }
  vx.scr.ShowCursor(false);
}

// H at the save prompt on a new message: the form with the values entered
// so far, each stop keeping its value on Enter; Y goes on to the text again,
// A leaves the header as it was.
bool HeaderEditAgain(Session& vx, EntryState& st) {
  vx.ModName = "HeaderEnter";
  const MsgHeader before = st.NewHeader;
  vx.scr.Clear();
  DrawNewForm(vx, st);
  for (;;) {
    AddresseeAgain(vx, st);
    if (vx.AreaType == 1) ViewNodelist(vx, st);
    TopicEnter(vx, st);
    FlagsEnter(vx, st);
    std::string answer = Confirm(vx);
    if (answer == "Y") break;
    if (answer == "A") {
      st.NewHeader = before;
      vx.scr.ShowCursor(false);
      return false;
    }
  }
  vx.scr.ShowCursor(false);
  return true;
}

// The topic at row 7, column 10: Enter keeps it, any other key starts a new
// one. A topic longer than 30 characters is cut to 30.
void TopicEnter(Session& vx, EntryState& st) {
  MsgHeader& h = entry::TargetHeader(st);
  Screen& s = vx.scr;
  s.Locate(7, 10, true, kUnderline);
  std::string first = entry::WaitFieldStart(vx);
  if (first != "\r") {
    s.Locate(7, 10);
    s.Print(first);
    s.PrintLn(std::string(29, '_'));
    s.Locate(7, 11);
    std::string rest = ReadField(vx.con);
    SetFieldNulPadded(h.Topic, first + rest);
  }
  s.Locate(7, 10);
  s.Print(std::string(30, ' '));
  s.Locate(7, 10);
  entry::ShowField(vx, h.Topic);
  s.ShowCursor(false);
}

// The privacy and sticky stops; the sticky stop only for Privilege "0".
void FlagsEnter(Session& vx, EntryState& st) {
  MsgHeader& h = entry::TargetHeader(st);
  for (;;) {
    PrivacyStop(vx, h);
    if (!entry::MaySetSticky(vx) || !StickyStop(vx, h)) break;
  }
  vx.scr.ShowCursor(false);
}

// The destination of a network message, with an optional look at the nodelist.
void ViewNodelist(Session& vx, EntryState& st) {
  MsgHeader& h = entry::TargetHeader(st);
  Screen& s = vx.scr;
  s.Locate(6, 40, true);
  s.Print("View nodelist, (y/N): ");
  if (UpperAscii(WaitKey(vx)) == "Y") ListNodelist(vx);
  s.Locate(6, 40, false);
  s.Print(std::string(22, ' '));
  s.Locate(6, 40);
  h.DestNet = ReadNetNumber(vx, "Net");
  s.Locate(6, 40);
  s.Print(std::string(20, ' '));
  s.Locate(6, 40);
  h.DestNode = ReadNetNumber(vx, "Node");
  s.Locate(6, 40);
  s.Print(std::string(20, ' '));
  s.Locate(6, 40);
  s.Print("Dest: " + entry::NetAddress(h.DestNet, h.DestNode));
}

}  // namespace vx
