// Message control maintenance view: every field of one 128-byte message.ctl
// record, stepped by record, by Home/End or by a typed message number. The
// view shows raw bytes at any offset (a fractional number lands inside a
// record) and never writes the file.
#include <string>
#include <string_view>

#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx {
namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);

// The record at an offset and the file length, in one exclusive open that is
// closed again before the view waits for a key.
struct MaintRead {
  MsgHeader rec;
  int64_t length;
};

// Opens message.ctl as the maintenance view does (read/write, exclusive).
MaintRead ReadMaintRecord(Session& vx, const std::string& file, int64_t offset) {
  HostFile f = HostFile::Open(file, Access::BinaryReadWriteExclusive, vx.env);
  MaintRead r{ReadMsgHeader(f, offset), f.Length()};
  return r;
}

// A text field up to its first NUL, then "." marking where the field ends.
template <size_t N>
void PrintTextField(Session& vx, const TextField<N>& f) {
  views::PutUpToNul(vx, std::string_view(f.data(), N));
  vx.scr.Print(".");
}

// DestNet and DestNode as three digits with leading zeros; four or more
// digits cannot be a real net or node number.
void PrintThreeDigits(Session& vx, int v) {
  if (v < 1000) {
    vx.scr.Print(ThreeDigitNumber(v));
  } else {
    vx.scr.Print("possible corruption");
  }
  vx.scr.Print(".");
}

// Weekday names by stored value, 0 as "Nullday"; other values show nothing.
void PrintWeekday(Session& vx, uint8_t day) {
  if (day == 0) {
    vx.scr.Print("Nullday");
  } else if (const char* name = WeekdayName(day)) {
    vx.scr.Print(name);
  }
}

// The sticky flag in words; an unexpected value shows its number.
void PrintFlags(Session& vx, uint8_t flags) {
  if (flags == 1) {
    vx.scr.Print("Sticky");
  } else if (flags == 0) {
    vx.scr.Print("UnSticky");
  } else {
    vx.scr.Print("ASC(" + PlainNumber(flags) + ")");
  }
}

// Row 22: the keys the view takes, then the cursor waits after "msg#: ".
void DrawMaintPrompt(Session& vx) {
  vx.scr.Locate(22, 1);
  vx.scr.Print("Cursor keys ");
  for (uint8_t arrow : {views::kArrowUp, views::kArrowDown, views::kArrowLeft, views::kArrowRight}) {
    vx.scr.PutChar(arrow);
    vx.scr.Print(" ");
  }
  vx.scr.Print("  Home End  ");
  vx.scr.Print("Esc = quit   msg#: ");
  vx.scr.ShowCursor(true);
}

// The keys F1 shows in the message control view.
const KeyHelp kMaintKeys{"Message.CTL view keys",
                         {"Up           The next record",
                          "Down         The previous record",
                          "Home         Record 0",
                          "End          The last record",
                          "0-9          Type a message number and Enter: its record",
                          "Esc          Back to the message file menu",
                          "Any other key goes to message number 0."}};

// The offset a typed message number leads to: the first digit is already in
// hand, the rest is read as a field; halves of a byte go to the even byte.
int64_t TypedOffset(Session& vx, const std::string& digit, int numberBase) {
  vx.scr.Print(digit);
  KeyHelpScope help(vx.con, &kMaintKeys);
  std::string rest = ReadField(vx.con, FieldOptions{});
  double n = TextToNumber(digit + rest);
  return WholeNumber((n - numberBase) * double(kRec));
}

// The offset for an extended key; keys without a move keep the record.
int64_t ExtendedOffset(unsigned char scan, int64_t offset, int64_t length) {
  switch (scan) {
    case keys::kUp: return offset + kRec;
    case keys::kDown: return offset - kRec;
    case keys::kHome: return 0;
    case keys::kEnd: return length - kRec;
    default: return offset;
  }
}

// The view's loop; every pass rereads the record so the host's changes show.
void MaintLoop(Session& vx, const std::string& file) {
  vx.scr.Clear();
  int numberBase = ReadMaintRecord(vx, file, 0).rec.MsgNum;
  int64_t offset = 0;
  for (;;) {
    vx.scr.Locate(1, 1);
    vx.scr.PrintLn(file);
    if (offset < 0) offset = 0;
    MaintRead r = ReadMaintRecord(vx, file, offset);
    MaintDisplay(vx, r.rec);
    DrawMaintPrompt(vx);
    std::string key = WaitKey(vx, kMaintKeys);
    offset = CheckPrompt(vx, key, numberBase, offset, r.length);
    if (key == keys::Char(keys::kEsc)) return;
    if (offset >= r.length) offset = r.length - kRec;
  }
}

}  // namespace

// Rows 3 to 20: one labelled field per row, values from column 12.
void MaintDisplay(Session& vx, const MsgHeader& rec) {
  vx.ModName = "MaintDisplay";
  Screen& s = vx.scr;
  views::LabelAt(vx, 3, 1, "  Deleted: ");
  s.PutChar(rec.Deleted);
  views::LabelAt(vx, 4, 1, "     Msg#: ");
  s.PrintNum(rec.MsgNum);
  views::LabelAt(vx, 5, 1, "   Sender: ");
  PrintTextField(vx, rec.Sender);
  views::LabelAt(vx, 6, 1, "Addressee: ");
  PrintTextField(vx, rec.Addressee);
  views::LabelAt(vx, 7, 1, "    Topic: ");
  PrintTextField(vx, rec.Topic);
  views::LabelAt(vx, 8, 1, "     Date: ");
  PrintTextField(vx, rec.Date);
  views::LabelAt(vx, 9, 1, "  DestNet: ");
  PrintThreeDigits(vx, rec.DestNet);
  views::LabelAt(vx, 10, 1, " DestNode: ");
  PrintThreeDigits(vx, rec.DestNode);
  views::LabelAt(vx, 11, 1, "  MsgTime: ");
  views::PutBytes(vx, std::string_view(rec.MsgTime.data(), rec.MsgTime.size()));
  views::LabelAt(vx, 12, 1, "  Weekday: ");
  PrintWeekday(vx, rec.Weekday);
  views::LabelAt(vx, 13, 1, " MsgFlags: ");
  PrintFlags(vx, rec.MsgFlags);
  views::LabelAt(vx, 14, 1, "   Filler: ");
  s.PutChar(rec.Filler);
  views::LabelAt(vx, 15, 1, " Perm/Pvt: ");
  s.PutChar(rec.PermPvt);
  views::LabelAt(vx, 16, 1, "     Rcvd: ");
  s.PutChar(rec.Rcvd);
  views::LabelAt(vx, 17, 1, "  Reply#1: ");
  s.PrintNum(rec.Reply1);
  views::LabelAt(vx, 18, 1, "  Reply#2: ");
  s.PrintNum(rec.Reply2);
  views::LabelAt(vx, 19, 1, "  Reply#3: ");
  s.PrintNum(rec.Reply3);
  views::LabelAt(vx, 20, 1, " OrigMsg#: ");
  s.PrintNum(rec.OrigMsg);
}

// Turns one key into the next offset. Enter, letters and Esc count as the
// message number 0.
int64_t CheckPrompt(Session& vx, const std::string& key, int numberBase, int64_t offset,
                    int64_t length) {
  vx.ModName = "CheckPrompt";
  int64_t next;
  if (keys::IsSpecial(key)) {
    next = ExtendedOffset(keys::ScanOf(key), offset, length);
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    next = TypedOffset(vx, key, numberBase);
  } else {
    next = (0 - int64_t(numberBase)) * kRec;
  }
  vx.scr.ShowCursor(false);
  vx.scr.Clear();
  return next;
}

// The view's entry: a failure is reported under the procedure entered last,
// directly followed by its number, and the program ends.
void MessageCTLmaint(Session& vx, const std::string& areaDir) {
  vx.ModName = "MessageCTLmaint";
  try {
    MaintLoop(vx, AreaPaths(areaDir).MessageCtl());
  } catch (const RuntimeError& e) {
    vx.scr.PrintLn(vx.ModName + PlainNumber(e.code));
    EndProgram(vx, e);
  }
}

}  // namespace vx
