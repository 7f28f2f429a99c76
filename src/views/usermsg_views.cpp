// User message pointer views: user_msg.ctl record by record (held open,
// denying others write, for the whole view), user_msg.idx record by record
// (reopened on every redraw), and the first record of both side by side.
// Failures go to the main program's handler under the view's name.
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/recordfile.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx {
namespace {

constexpr int64_t kCtlRec = int64_t(UserMsgRecord::kSize);
constexpr int64_t kIdxRec = int64_t(UserMsgIndexRecord::kSize);

using views::LabelChar;
using views::LabelNum;

// The eight fields of a pointer record, one per row from firstRow.
void DrawPointerFields(Session& vx, int firstRow, const UserMsgRecord& r) {
  LabelChar(vx, firstRow, 1, "  Deleted: ", r.Deleted);
  LabelNum(vx, firstRow + 1, 1, "PriorRead: ", r.PriorRead);
  LabelNum(vx, firstRow + 2, 1, " Highscan: ", r.Highscan);
  LabelNum(vx, firstRow + 3, 1, " CallerNo: ", r.CallerNo);
  LabelNum(vx, firstRow + 4, 1, " HashCode: ", r.HashCode);
  LabelChar(vx, firstRow + 5, 1, "   Banned: ", r.Banned);
  LabelNum(vx, firstRow + 6, 1, "  Marked1: ", r.Marked1);
  LabelNum(vx, firstRow + 7, 1, "  Marked2: ", r.Marked2);
}

// Row 25 of the two record-by-record views.
void DrawStepFooter(Session& vx) {
  vx.scr.Locate(25, 1);
  vx.scr.Print("Cursor keys ");
  vx.scr.PutChar(views::kArrowUp);
  vx.scr.PutChar(views::kArrowDown);
  vx.scr.Print(" Home End  ESC  Quit: ");
}

// True for the keys that leave a pointer view.
bool IsLeaveKey(const std::string& key) {
  return key == keys::Char(keys::kEsc) || key == "Q" || key == "q";
}

// One screen of RDuserMsgCtl: the file name, the record number against the
// record count (both with their fraction), and the record's fields.
void DrawCtlRecord(Session& vx, const std::string& path, int64_t offset, int64_t length,
                   const UserMsgRecord& r) {
  vx.scr.Locate(3, 1);
  vx.scr.PrintLn("Viewing: " + path);
  vx.scr.Print("Record#");
  vx.scr.PrintNum(double(offset) / double(kCtlRec));
  vx.scr.Print("of");
  vx.scr.PrintNum(double(length) / double(kCtlRec));
  DrawPointerFields(vx, 6, r);
  DrawStepFooter(vx);
}

// The next user_msg.ctl offset for an extended key, kept inside the file.
int64_t CtlExtendedOffset(unsigned char scan, int64_t offset, int64_t length) {
  switch (scan) {
    case keys::kUp: offset += kCtlRec; break;
    case keys::kDown: offset -= kCtlRec; break;
    case keys::kHome: offset = 0; break;
    case keys::kEnd: offset = length - kCtlRec; break;
    default: break;
  }
  if (offset >= length) offset = length - kCtlRec;
  if (offset < 0) offset = 0;
  return offset;
}

// One screen of RDuserMsgIdx, read in its own open and closed again.
int64_t DrawIdxRecord(Session& vx, const std::string& path, int64_t index) {
  int64_t offset = index * kIdxRec;
  HostFile f = HostFile::Open(path, Access::BinaryReadDenyWrite, vx.env);
  int64_t length = f.Length();
  int64_t count = length / kIdxRec;
  UserMsgIndexRecord r = ReadUserMsgIndexRecord(f, offset);
  f.Close();
  vx.scr.Locate(1, 1);
  vx.scr.Print(path + "Nor: " + PlainNumber(double(count)) + "Size: " + PlainNumber(double(length)) +
               "Rec#:" + PlainNumber(double(index)) + "Byte:" + PlainNumber(double(offset + 1)));
  vx.scr.PrintLn();
  vx.scr.Print("HashDel: ");
  vx.scr.PutChar(r.HashDel);
  vx.scr.PrintLn();
  vx.scr.Print("Hreused: ");
  vx.scr.PutChar(r.Hreused);
  vx.scr.PrintLn();
  vx.scr.PrintLn("  Hcode: " + PlainNumber(r.Hcode));
  vx.scr.PrintLn("   Hptr: " + PlainNumber(r.Hptr));
  DrawStepFooter(vx);
  return count;
}

// The next user_msg.idx index for an extended key, kept inside the file.
int64_t IdxExtendedIndex(unsigned char scan, int64_t index, int64_t count) {
  switch (scan) {
    case keys::kUp: ++index; break;
    case keys::kDown: --index; break;
    case keys::kHome: index = 0; break;
    case keys::kEnd: index = count - 1; break;
    default: break;
  }
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  return index;
}

// RDboth's left column: the first user_msg.ctl record with the file's counts.
// An empty file shows the all-zero record rather than failing.
void DrawBothCtl(Session& vx, const HostFile& ctl) {
  int64_t length = ctl.Length();
  UserMsgRecord r = ReadUserMsgRecord(ctl, 0);
  LabelNum(vx, 2, 1, " Rec#", 0);
  LabelNum(vx, 3, 1, "  of:", double(length / kCtlRec));
  LabelNum(vx, 4, 1, "Byte:", 1);
  LabelNum(vx, 5, 1, "Size=", double(length));
  views::LabelAt(vx, 6, 1, "    USER_MSG.CTL");
  views::LabelAt(vx, 7, 1, "    ------------");
  DrawPointerFields(vx, 8, r);
}

// RDboth's right column from column 20: the first user_msg.idx record.
void DrawBothIdx(Session& vx, const HostFile& idx) {
  int64_t length = idx.Length();
  UserMsgIndexRecord r = ReadUserMsgIndexRecord(idx, 0);
  LabelNum(vx, 2, 20, "Rec#:", 0);
  LabelNum(vx, 3, 20, "of ", double(length / kIdxRec));
  LabelNum(vx, 4, 20, "Byte:", 1);
  LabelNum(vx, 5, 20, "Size: ", double(length));
  views::LabelAt(vx, 6, 20, "    USER_MSG.IDX");
  views::LabelAt(vx, 7, 20, "    ------------");
  LabelChar(vx, 8, 20, "HashDel: ", r.HashDel);
  LabelChar(vx, 9, 20, "Hreused: ", r.Hreused);
  LabelNum(vx, 10, 20, "   Hptr: ", r.Hptr);
  LabelNum(vx, 11, 20, "  Hcode: ", r.Hcode);
}

// RDboth's footer: the arrows under each column and the key line.
void DrawBothFooter(Session& vx) {
  for (int col : {2, 21}) {
    vx.scr.Locate(24, col);
    for (uint8_t arrow : {views::kArrowUp, views::kArrowDown, views::kArrowRight}) {
      vx.scr.PutChar(arrow);
      vx.scr.Print(" ");
    }
    vx.scr.PutChar(views::kArrowLeft);
  }
  vx.scr.Locate(25, 30);
  vx.scr.PutChar(views::kArrowUp);
  vx.scr.PutChar(views::kArrowDown);
  vx.scr.Print(" Home End; ESC  Quit: ");
}

// The keys F1 shows in the pointer views.
const KeyHelp kPointerKeys{"Pointer view keys",
                           {"Up, Enter    The next record",
                            "Down         The previous record",
                            "Home, End    The first and the last record",
                            "Esc or Q     Back to the message file menu"}};
const KeyHelp kBothKeys{"Pointer records keys", {"Any key      Back to the message file menu"}};

}  // namespace

// user_msg.ctl by record; the file stays open, denying others write, until
// the view is left. Enter steps on without a range check.
void RDuserMsgCtl(Session& vx, const std::string& path) {
  vx.ModName = "RDuserMsgCtl";
  HostFile f = HostFile::Open(path, Access::BinaryReadDenyWrite, vx.env);
  const int64_t length = f.Length();
  int64_t offset = 0;
  for (;;) {
    DrawCtlRecord(vx, path, offset, length, ReadUserMsgRecord(f, offset));
    std::string key = WaitKey(vx, kPointerKeys);
    vx.scr.Clear();
    if (keys::IsSpecial(key)) {
      offset = CtlExtendedOffset(keys::ScanOf(key), offset, length);
    } else if (key == keys::Char(keys::kEnter)) {
      offset += kCtlRec;
    } else if (IsLeaveKey(key)) {
      return;
    }
  }
}

// user_msg.idx by record, reopened on every redraw so the host's changes
// show at once.
void RDuserMsgIdx(Session& vx, const std::string& path) {
  vx.ModName = "RDuserMsgIdx";
  int64_t index = 0;
  for (;;) {
    int64_t count = DrawIdxRecord(vx, path, index);
    std::string key = WaitKey(vx, kPointerKeys);
    vx.scr.Clear();
    if (keys::IsSpecial(key)) {
      index = IdxExtendedIndex(keys::ScanOf(key), index, count);
    } else if (key == keys::Char(keys::kEnter)) {
      ++index;
    } else if (IsLeaveKey(key)) {
      return;
    }
  }
}

// The first record of both pointer files side by side; both stay open until
// any key is pressed.
void RDboth(Session& vx, const std::string& areaDir) {
  vx.ModName = "RDboth";
  vx.scr.PrintLn(areaDir);
  const AreaPaths area(areaDir);
  HostFile ctl = HostFile::Open(area.UserMsgCtl(), Access::BinaryReadDenyWrite, vx.env);
  DrawBothCtl(vx, ctl);
  HostFile idx = HostFile::Open(area.UserMsgIdx(), Access::BinaryReadDenyWrite, vx.env);
  DrawBothIdx(vx, idx);
  DrawBothFooter(vx);
  WaitKey(vx, kBothKeys);
}

}  // namespace vx
