// RDmessageCtl, the message reader: one message of an area at a time, every
// key answered by a fresh read of message.ctl. Of the area only NumberBase,
// first, last and the pointer at entry are kept; AreaIncrement and
// AreaDecrement step to the neighbouring areas.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "entry/entry.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "reader/reader.h"

namespace vx {

namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);
// Searches over runs of killed records read this many bytes at a time.
constexpr size_t kSearchBlock = 512 * MsgHeader::kSize;

// The reader's own state for one call of RDmessageCtl.
struct ReaderState {
  ReaderState(std::string& ctl, std::string& index, TextDisplayState& shownText)
      : ctlFile(ctl), areaIndex(index), text(shownText) {}
  std::string& ctlFile;
  std::string& areaIndex;
  TextDisplayState& text;  // the text display's table of the message shown
  int numberBase = 0;
  int first = 0;
  int last = 0;
  int64_t current = 0;
  int64_t offset = 0;
  bool steppingBack = false;
  int lastReadAtEntry = 0;
  // The number last shown since the area was opened; Esc stores only that,
  // so a pointer is never set to a message not shown in this area.
  std::optional<int> shown;
  bool areaChanged = false;
  bool leave = false;
  // F's last search text, for F and Enter on the empty prompt.
  std::string findText;
};

// message.ctl as the live-record search walks it: the first record is one
// positioned read (most searches end there); the records after it come from
// the block reader, so a long run of killed messages costs one read per
// block. A record the block reader has not (past the end it found) is read
// on its own, zeros past the end of the file.
class CtlWalk {
 public:
  explicit CtlWalk(const HostFile& f) : f_(f), blocks_(f, kSearchBlock) {}
  MsgHeader At(int64_t offset);
  // The end of the file's last whole record when the walk began.
  int64_t End() const { return blocks_.End(); }

 private:
  const HostFile& f_;
  MessageCtlReader blocks_;
  bool first_ = true;
};

MsgHeader CtlWalk::At(int64_t offset) {
  if (first_) {
    first_ = false;
    return ReadMsgHeader(f_, offset);
  }
  if (std::optional<MsgHeader> h = blocks_.At(offset)) return *h;
  return ReadMsgHeader(f_, offset);
}

// The area table entry that areaIndex names (its numeric value).
const AreaEntry& AreaOf(Session& vx, const std::string& areaIndex) {
  long long n = WholeNumber(TextToNumber(areaIndex));
  if (n < 1 || n > vx.AreaCount()) throw RuntimeError(err::kSubscript);
  return vx.areas[size_t(n - 1)];
}

// Opening the area: its type, NumberBase, first and last from message.ctl,
// and the user's pointer, which becomes the message to show.
void OpenArea(Session& vx, ReaderState& st) {
  vx.scr.ShowCursor(false);
  vx.AreaType = AREATYPE(AreaOf(vx, st.areaIndex).Directory);
  vx.ReloadArea = false;
  st.areaChanged = false;
  st.shown.reset();
  {
    HostFile f = HostFile::Open(st.ctlFile, Access::BinaryReadDenyWrite, vx.env);
    AreaSummary sum = ReadAreaSummary(f);
    st.numberBase = sum.numberBase;
    st.first = sum.first;
    st.last = sum.last;
  }
  int pointer = 0;
  double count = 0;
  GetPriorRead(vx, st.ctlFile, pointer, count);
  vx.ModName = "RDmessageCtl";
  st.current = pointer;
  st.lastReadAtEntry = pointer;
}

// A number outside first..last: two beeps and the nearest end.
void ClampCurrent(Session& vx, ReaderState& st) {
  if (st.current > st.last) {
    vx.con.Beep();
    vx.con.Beep();
    st.current = st.last;
  }
  if (st.current < st.first) {
    vx.con.Beep();
    vx.con.Beep();
    st.current = st.first;
  }
}

// Reads from the offset of current until a live record, stepping back once
// after Down; the search ends at the last whole record (a partial tail is not
// a record). message.ctl is closed again before anything is drawn.
void FindLive(Session& vx, ReaderState& st) {
  st.offset = std::max<int64_t>(0, MsgOffset(st.current, st.numberBase));
  HostFile f = HostFile::Open(st.ctlFile, Access::BinaryReadDenyWrite, vx.env);
  CtlWalk walk(f);
  const int64_t end = walk.End();
  for (;;) {
    const int64_t readAt = st.offset;
    vx.CurrentHeader = walk.At(st.offset);
    if (vx.CurrentHeader.Deleted != 1 && vx.CurrentHeader.MsgNum >= st.first) break;
    // The one step back never goes before record 0: there is nothing to read.
    if (st.steppingBack && st.offset >= kRec) {
      st.steppingBack = false;
      st.offset -= kRec;
    } else {
      st.steppingBack = false;
      st.offset += kRec;
    }
    if (st.offset >= end) {
      // Ran off the end: the commands act on the record last read, so the
      // offset stays on it rather than on the place past the file.
      st.offset = readAt;
      break;
    }
  }
  st.steppingBack = false;
}

// Rows 1 and 2: the area's range, the pointer at entry, the description; then
// the free-memory status, which leaves the cursor at row 3, column 1. The
// status starts at column 45; with five-digit numbers the range and pointer
// reach past it, and the status is left off rather than drawn over the
// pointer's last digits.
void StatusLines(Session& vx, const ReaderState& st) {
  Screen& scr = vx.scr;
  scr.Locate(1, 1);
  scr.Print("Messages: ");
  scr.PrintNum(st.first);
  scr.Print(" to ");
  scr.PrintNum(st.last);
  scr.Print("  LastRead: ");
  scr.PrintNum(st.lastReadAtEntry);
  bool roomForStatus = scr.Col() <= 45;
  scr.PrintLn();
  scr.Print("    Area: ");
  scr.PrintLn(AreaOf(vx, st.areaIndex).Description);
  scr.Locate(3, 1);
  if (roomForStatus) RamFree(vx);
}

// Shows the message in CurrentHeader: header, received mark, pointer, text.
void ShowMessage(Session& vx, ReaderState& st) {
  HeaderDisplay(vx);
  RcvdProcess(vx, st.ctlFile, st.offset, int(st.current));
  st.shown = vx.CurrentHeader.MsgNum;
  UpDate(vx, *st.shown, st.ctlFile);
  RDmsg(vx, st.text, st.ctlFile, *st.shown);
  vx.ModName = "RDmessageCtl";
  PageDisplay(vx, st.text, int(st.current), st.last, AreaOf(vx, st.areaIndex).Description);
}

// Row 25: the commands, with the arrow characters 24 and 25.
void CommandLine(Session& vx) {
  Screen& scr = vx.scr;
  scr.Locate(25, 1, true);
  scr.Print("T)ack S)can E)nt R)ply K)ill P)rt Cursor keys ");
  scr.PutChar(24);
  scr.PutChar(25);
  scr.Print(" Home End +/- ESC  msg#: ");
}

// One step: find the live record for current and draw the whole screen.
void Step(Session& vx, ReaderState& st) {
  vx.scr.ShowCursor(false);
  ClampCurrent(vx, st);
  FindLive(vx, st);
  st.current = vx.CurrentHeader.MsgNum;
  StatusLines(vx, st);
  if (vx.CurrentHeader.Deleted == 1)
    vx.scr.Print("Message Not Available");
  else
    ShowMessage(vx, st);
  CommandLine(vx);
}

// The keys F1 shows in the reader.
const KeyHelp kReaderKeys{"Reader keys",
                          {"Enter, Up    The next message",
                           "Down         The previous message",
                           "Home, End    The first or the last message",
                           "0-9          Type a message number and Enter to go to it",
                           "T            Tack: toggle the sticky flag",
                           "S            Header scan",
                           "E            Enter a new message",
                           "R            Reply to the message shown",
                           "Q            Reply with the message quoted",
                           "K            Kill the message (a sticky one is refused)",
                           "U            Undo the last kill of the session",
                           "P            Print the message",
                           "W            Write the message to a file",
                           "M            Move the message to another area",
                           "L            List of the area's messages",
                           "F            Find a text (Enter alone: the last text again)",
                           "+, -         The next or the previous area",
                           "Esc          Store the pointer, back to the message file menu"}};

// Typed message number: the digit is echoed, the rest read as a field; a
// fraction is rounded half to even, so every offset is a whole record.
void NumberEntry(Session& vx, ReaderState& st, char digit) {
  vx.scr.Print(std::string(1, digit));
  KeyHelpScope help(vx.con, &kReaderKeys);
  std::string rest = ReadField(vx.con, FieldOptions{});
  st.current = WholeNumber(TextToNumber(std::string(1, digit) + rest));
  vx.scr.Clear();
}

// Esc: the pointer is stored once more (only a number shown in this area).
void Leave(Session& vx, ReaderState& st) {
  if (st.shown) UpDate(vx, *st.shown, st.ctlFile);
  vx.scr.Clear();
  st.leave = true;
}

// The numeric value of an areaIndex text, kept inside int.
int IndexValue(const std::string& areaIndex) {
  long long n = WholeNumber(TextToNumber(areaIndex));
  return int(std::clamp<long long>(n, -1, 1LL << 30));
}

// One row of the one-character key table: the keys it answers and its action.
struct CharRow {
  std::string_view keys;
  void (*act)(Session&, ReaderState&, char);
};

// The one-character keys, in the order the reader tests them; every row is
// tested on its own, so each row that matches acts.
constexpr std::array<CharRow, 17> kCharRows{{
    {"\r", [](Session&, ReaderState& st, char) { st.current += 1; }},
    {"Ss", [](Session& vx, ReaderState& st, char) { ScanHeaders(vx, st.ctlFile); }},
    {"Tt",
     [](Session& vx, ReaderState& st, char) {
       Sticky(vx, st.ctlFile, st.offset, int(st.current), vx.CurrentHeader.MsgFlags);
     }},
    {"Ee",
     [](Session& vx, ReaderState& st, char) {
       EntryState entry;
       EnterMsg(vx, entry, st.ctlFile, st.last, st.areaIndex);
     }},
    {"Kk",
     [](Session& vx, ReaderState& st, char) { KillMsg(vx, st.ctlFile, st.areaIndex, int(st.current)); }},
    {"Pp",
     [](Session& vx, ReaderState& st, char) {
       MsgPrint(vx, vx.CurrentHeader, st.ctlFile, vx.CurrentHeader.MsgNum, AreaOf(vx, st.areaIndex));
     }},
    {"Ww",
     [](Session& vx, ReaderState& st, char) {
       if (vx.CurrentHeader.Deleted == 1) return;
       WriteToFile(vx, vx.CurrentHeader, st.ctlFile, vx.CurrentHeader.MsgNum, AreaOf(vx, st.areaIndex));
     }},
    {"Mm",
     [](Session& vx, ReaderState& st, char) {
       if (vx.CurrentHeader.Deleted == 1) return;
       if (MoveToArea(vx, IndexValue(st.areaIndex), vx.CurrentHeader.MsgNum)) vx.ReloadArea = true;
     }},
    {"Rr",
     [](Session& vx, ReaderState& st, char) {
       EntryState entry;
       ReplyMsg(vx, entry, st.last, st.areaIndex);
       vx.ReloadArea = true;
     }},
    {"Qq",
     [](Session& vx, ReaderState& st, char) {
       EntryState entry;
       ReplyMsg(vx, entry, st.last, st.areaIndex, true);
       vx.ReloadArea = true;
     }},
    {"Uu",
     [](Session& vx, ReaderState&, char) {
       UndoKill(vx);
       vx.ReloadArea = true;
     }},
    {"+",
     [](Session& vx, ReaderState& st, char) {
       AreaIncrement(vx, st.ctlFile, st.areaIndex);
       st.areaChanged = true;
     }},
    {"-",
     [](Session& vx, ReaderState& st, char) {
       AreaDecrement(vx, st.ctlFile, st.areaIndex);
       st.areaChanged = true;
     }},
    {"Ll",
     [](Session& vx, ReaderState& st, char) {
       if (auto n = MessageList(vx, st.ctlFile, st.offset, AreaOf(vx, st.areaIndex).Description))
         st.current = *n;
     }},
    {"Ff",
     [](Session& vx, ReaderState& st, char) {
       if (auto n = FindText(vx, st.ctlFile, st.offset, st.findText)) st.current = *n;
     }},
    {"\x1b", [](Session& vx, ReaderState& st, char) { Leave(vx, st); }},
    {"0123456789", [](Session& vx, ReaderState& st, char k) { NumberEntry(vx, st, k); }},
}};

// Cursor and function keys: the scan code decides.
void SpecialKey(ReaderState& st, unsigned char scan) {
  switch (scan) {
    case keys::kUp: st.current += 1; break;
    case keys::kDown:
      st.current -= 1;
      st.steppingBack = true;
      break;
    case keys::kHome: st.current = st.first; break;
    case keys::kEnd: st.current = st.last; break;
    default: break;
  }
}

// Acts on one key text; other keys do nothing and the step redraws.
void Act(Session& vx, ReaderState& st, const std::string& key) {
  if (keys::IsSpecial(key)) {
    SpecialKey(st, keys::ScanOf(key));
    return;
  }
  if (key.size() != 1) return;
  for (const CharRow& row : kCharRows)
    if (row.keys.find(key[0]) != std::string_view::npos) row.act(vx, st, key[0]);
}

// The areaIndex text of area n: a leading blank, then the digits.
std::string IndexText(int n) { return " " + std::to_string(n); }

// Makes area n current: its index text and the path of its message.ctl.
void SetArea(Session& vx, std::string& ctlFile, std::string& areaIndex, int n) {
  if (vx.AreaCount() < 1) throw RuntimeError(err::kSubscript);
  n = std::clamp(n, 1, vx.AreaCount());
  areaIndex = IndexText(n);
  ctlFile = AreaPaths::Of(vx.areas[size_t(n - 1)]).MessageCtl();
}


}  // namespace

// The reader: runs until Esc; both arguments follow the area it was left in.
void RDmessageCtl(Session& vx, std::string& ctlFile, std::string& areaIndex) {
  TextDisplayState text;
  RDmessageCtl(vx, ctlFile, areaIndex, text);
}

void RDmessageCtl(Session& vx, std::string& ctlFile, std::string& areaIndex, TextDisplayState& text) {
  vx.ModName = "RDmessageCtl";
  ReaderState st(ctlFile, areaIndex, text);
  OpenArea(vx, st);
  for (;;) {
    Step(vx, st);
    std::string key = WaitKey(vx, kReaderKeys);
    Act(vx, st, key);
    if (st.leave) return;
    vx.scr.Clear();
    vx.ModName = "RDmessageCtl";
    if (vx.ReloadArea || st.areaChanged) OpenArea(vx, st);
  }
}

// "+": the next area, or the last one again at the end of the table.
void AreaIncrement(Session& vx, std::string& ctlFile, std::string& areaIndex) {
  vx.ModName = "AreaIncrement";
  vx.scr.Clear();
  SetArea(vx, ctlFile, areaIndex, IndexValue(areaIndex) + 1);
  vx.scr.Clear();
}

// "-": the previous area, or the first one again at the start of the table.
void AreaDecrement(Session& vx, std::string& ctlFile, std::string& areaIndex) {
  vx.ModName = "AreaDecrement";
  vx.scr.Clear();
  SetArea(vx, ctlFile, areaIndex, IndexValue(areaIndex) - 1);
  vx.scr.Clear();
}

}  // namespace vx
