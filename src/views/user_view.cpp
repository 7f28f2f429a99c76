// User file view: one user.ctl record in the upper part of the frame the main
// menu drew, and below it that user's pointer record in one message area and
// the area's message range. Up/down page through the users, right/left
// through the areas. Only reads; nothing is held open across a key wait.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/numbers.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx {
namespace {

constexpr int64_t kUserRec = int64_t(UserRecord::kSize);

// What the view keeps between keys.
struct UserView {
  int areaCount = 0;
  int64_t userOffset = 0;
  int64_t userCount = 0;
  int areaIndex = 0;  // 0 until the first right or left key
  bool areaChosen = false;
  bool userFound = false;
  bool notRegistered = false;
  AreaPaths pointerArea{""};  // the area whose user_msg.ctl the pointer part shows
  UserRecord user{};
};

// user.ctl in the host directory.
std::string UserCtlPath(const Session& vx) { return vx.hostPaths.GTPATH + "\\user.ctl"; }

// Reads one user record in its own open (binary, read, deny write).
UserRecord ReadUserRecord(Session& vx, int64_t offset) {
  HostFile f = HostFile::Open(UserCtlPath(vx), Access::BinaryReadDenyWrite, vx.env);
  return ReadUserRecord(f, offset);
}

// Blanks 75 columns from column 2 of a run of rows, in the current colours.
void BlankRows(Session& vx, int firstRow, int lastRow, int col, int width) {
  const std::string blanks(size_t(width), ' ');
  for (int row = firstRow; row <= lastRow; ++row) views::LabelAt(vx, row, col, blanks);
}

// A whole fixed-width text field, byte for byte (NULs show as blanks).
template <size_t N>
void PutWhole(Session& vx, const TextField<N>& f) {
  views::PutBytes(vx, std::string_view(f.data(), N));
}

// One asterisk per stored password character: the bytes before the first
// NUL with trailing blanks removed. The password itself is never drawn.
std::string MaskedPassword(const TextField<21>& pw) {
  std::string stored = FieldText(pw);
  size_t end = stored.find_last_not_of(' ');
  return std::string(end == std::string::npos ? 0 : end + 1, '*');
}

using views::LabelChar;
using views::LabelNum;

// The left column of the user part (column 4, rows 2 to 13).
void DrawUserLeft(Session& vx, const UserRecord& u, int row) {
  switch (row) {
    case 2: LabelChar(vx, row, 4, "  Deleted: ", u.Deleted); break;
    case 3: views::LabelAt(vx, row, 4, "     Name: "); PutWhole(vx, u.Name); break;
    case 4:
      views::LabelAt(vx, row, 4, "First use: ");
      PutWhole(vx, u.FirstUseDate);
      vx.scr.Print("  ");
      PutWhole(vx, u.FirstUseTime);
      break;
    case 5:
      views::LabelAt(vx, row, 4, " Last use: ");
      PutWhole(vx, u.LastUseDate);
      vx.scr.Print("  ");
      PutWhole(vx, u.LastUseTime);
      break;
    case 6: LabelNum(vx, row, 4, "  Credits: ", u.Credits); break;
    case 7: LabelNum(vx, row, 4, "  Charges: ", u.Charges); break;
    case 8: LabelNum(vx, row, 4, " Times on: ", u.TimesOn); break;
    case 9: LabelChar(vx, row, 4, "   Banned: ", u.Banned); break;
    case 10: LabelChar(vx, row, 4, "   Expert: ", u.Expert); break;
    case 11: LabelChar(vx, row, 4, "     More: ", u.More); break;
    case 12: views::LabelAt(vx, row, 4, "     Home: "); PutWhole(vx, u.Home); break;
    case 13: views::LabelAt(vx, row, 4, "    Phone: "); PutWhole(vx, u.Phone); break;
    default: break;
  }
}

// An upload or download row: amount "K  ", files "Files".
void LabelTransfer(Session& vx, int row, std::string_view label, int k, int files) {
  LabelNum(vx, row, 40, label, k);
  vx.scr.Print("K  ");
  vx.scr.PrintNum(files);
  vx.scr.Print("Files");
}

// The right column of the user part (column 40, rows 2 to 13).
void DrawUserRight(Session& vx, const UserRecord& u, int row) {
  switch (row) {
    case 2: views::LabelAt(vx, row, 40, "   Passsord: "); vx.scr.Print(MaskedPassword(u.Password)); break;
    case 3: LabelChar(vx, row, 40, "  Privilege: ", u.Privilege); break;
    case 4: LabelNum(vx, row, 40, "      Calls: ", u.Calls); break;
    case 5: LabelNum(vx, row, 40, "Accum. time: ", u.AccumTime); break;
    case 6: LabelChar(vx, row, 40, "   Protocol: ", u.Protocol); break;
    case 7: LabelNum(vx, row, 40, "  Screen Lg: ", u.ScreenLg); break;
    case 8: LabelTransfer(vx, row, "    Uploads: ", u.UploadsK, u.UploadsFiles); break;
    case 9: LabelTransfer(vx, row, "    Dnloads: ", u.DnloadsK, u.DnloadsFiles); break;
    case 10: LabelNum(vx, row, 40, "  CallerNo.: ", u.CallerNo); break;
    case 11: LabelNum(vx, row, 40, "  Hash Code: ", u.HashCode); break;
    case 12: views::LabelAt(vx, row, 40, "  CB Handle: "); PutWhole(vx, u.CBHandle); break;
    case 13: views::LabelAt(vx, row, 40, "     Filler: "); PutWhole(vx, u.Filler); break;
    default: break;
  }
}

// Rows 2 to 13, left column first on each row: the 31-byte Name and Home run
// under the right column's label, which is drawn over them.
void DrawUserPart(Session& vx, const UserView& v) {
  if (!v.userFound) return;
  for (int row = 2; row <= 13; ++row) {
    DrawUserLeft(vx, v.user, row);
    DrawUserRight(vx, v.user, row);
  }
}

// The user's pointer record in the pointer file; Not registered when the
// search runs off the end.
UserMsgRecord FindUserPointer(Session& vx, UserView& v) {
  HostFile f = HostFile::Open(v.pointerArea.UserMsgCtl(), Access::BinaryReadCompat, vx.env);
  // The reader's search: an empty file holds no record, not even for a
  // HashCode of 0.
  UserMsgRecord found;
  if (!FindPointerRecord(f, v.user.HashCode, &found)) {
    v.notRegistered = true;
    return UserMsgRecord{};
  }
  return found;
}

// Rows 16 to 18 of the box: the pointer record's fields.
void DrawPointerRecord(Session& vx, const UserMsgRecord& p) {
  LabelChar(vx, 16, 4, "     Deleted: ", p.Deleted);
  LabelChar(vx, 16, 40, "      Banned: ", p.Banned);
  LabelNum(vx, 17, 4, "  Prior read: ", p.PriorRead);
  LabelNum(vx, 17, 40, "Highest Scan: ", p.Highscan);
  LabelNum(vx, 18, 4, "     Marked1: ", p.Marked1);
  LabelNum(vx, 18, 40, "     Marked2: ", p.Marked2);
}

// Row 20: the area's message count and range from its message.ctl, which
// sits beside the pointer file. A file shorter than one record holds no
// message and shows a count of 0 instead of reading before its start.
void DrawMessageRange(Session& vx, const UserView& v) {
  HostFile f = HostFile::Open(v.pointerArea.MessageCtl(), Access::BinaryReadCompat, vx.env);
  int first = 0, last = 0, count = 0;
  if (f.Length() >= int64_t(MsgHeader::kSize)) {
    AreaSummary s = ReadAreaSummary(f);
    first = s.first;
    last = s.last;
    count = last - first + 1;
  }
  f.Close();
  vx.scr.Locate(20, 30);
  vx.scr.Print(PlainNumber(count) + " Messages, numbered: " + PlainNumber(first) + "to" +
               PlainNumber(last));
}

// Row 25: the keys, each group in its own colours.
void DrawUserFooter(Session& vx) {
  Screen& s = vx.scr;
  s.Locate(25, 2);
  s.SetColor(14, 6);
  s.Print("user ");
  s.PutChar(views::kArrowUp);
  s.Print(" ");
  s.PutChar(views::kArrowDown);
  s.Print("  ");
  s.SetColor(15, 1);
  s.Print("  area ");
  s.PutChar(views::kArrowRight);
  s.Print(" ");
  s.PutChar(views::kArrowLeft);
  s.Print("  ");
  s.SetColor(7, 0);
  s.Print("  Esc ");
}

// The box title: the chosen area's description, else the MP value.
std::string PointerBoxTitle(const Session& vx, const UserView& v) {
  if (!v.areaChosen) return vx.hostPaths.MP;
  return RTrim(vx.areas[size_t(v.areaIndex - 1)].Description);
}

// Rows 14 to 23 and the footer: the pointer box for the current user.
void DrawPointerPart(Session& vx, UserView& v) {
  UserMsgRecord p = FindUserPointer(vx, v);
  MENUBOX(vx, 14, 2, 75, 10, 15, 9, PointerBoxTitle(vx, v));
  BlankRows(vx, 15, 22, 3, 73);
  if (v.notRegistered) {
    views::LabelAt(vx, 19, 10, "User not registered here!");
    v.notRegistered = false;
  } else {
    DrawPointerRecord(vx, p);
  }
  DrawMessageRange(vx, v);
  DrawUserFooter(vx);
}

// The view's start: blank the user part, find the start-up user, draw both
// parts. The search is the start-up search of user.ctl.
void StartUserView(Session& vx, UserView& v) {
  BlankRows(vx, 2, 13, 2, 75);
  v.pointerArea = AreaPaths(vx.hostPaths.MP);
  HostFile f = HostFile::Open(UserCtlPath(vx), Access::BinaryReadDenyWrite, vx.env);
  v.userCount = f.Length() / kUserRec;
  std::optional<int64_t> at = FindUserByName(f, vx.UserName);
  if (at) {
    v.userFound = true;
    v.userOffset = *at;
    v.user = ReadUserRecord(f, *at);
  } else {
    v.notRegistered = true;
  }
  f.Close();
  DrawUserPart(vx, v);
  DrawPointerPart(vx, v);
}

// Up or down: the next or previous user; both wraps skip record 0, which is
// shown only when the view starts on it.
void StepUser(Session& vx, UserView& v, bool next) {
  ClrUser(vx, 14, 6);
  if (next) {
    v.userOffset += kUserRec;
    if (v.userOffset >= v.userCount * kUserRec) v.userOffset = kUserRec;
  } else {
    v.userOffset -= kUserRec;
    if (v.userOffset <= 0) v.userOffset = std::max<int64_t>(0, (v.userCount - 1) * kUserRec);
  }
  v.user = ReadUserRecord(vx, v.userOffset);
  DrawUserPart(vx, v);
  DrawPointerPart(vx, v);
}

// Right or left: the next or previous message area, wrapping at both ends;
// the pointer file follows the area and is kept across user changes.
void StepArea(Session& vx, UserView& v, bool next) {
  v.areaIndex += next ? 1 : -1;
  if (v.areaIndex > v.areaCount) v.areaIndex = 1;
  if (v.areaIndex < 1) v.areaIndex = v.areaCount;
  v.pointerArea = AreaPaths::Of(vx.areas[size_t(v.areaIndex - 1)]);
  v.areaChosen = true;
  DrawPointerPart(vx, v);
}

// Acts on the key's last character in capitals; false when the view ends.
bool UserKey(Session& vx, UserView& v, const std::string& key) {
  char last = UpperAscii(key.substr(key.size() - 1))[0];
  switch (last) {
    case 'H': StepUser(vx, v, true); return true;
    case 'P': StepUser(vx, v, false); return true;
    case 'M':
    case 'K':
      if (v.areaCount < 1) break;  // no area to move to
      StepArea(vx, v, last == 'M');
      return true;
    case 'Q':
    case keys::kEsc: return false;
    default: break;
  }
  vx.con.Beep();
  vx.con.Beep();
  return true;
}

// The keys F1 shows in the user file view.
const KeyHelp kUserViewKeys{"User File keys",
                            {"Up or H         The next user (after the last comes record 1)",
                             "Down or P       The previous user",
                             "Right or M      The next area",
                             "Left or K       The previous area",
                             "Q, Esc or PgDn  Back to the main menu",
                             "Other keys beep twice."}};

// The view's loop until Q or Esc.
void RunUserView(Session& vx, int areaCount) {
  UserView v;
  v.areaCount = std::clamp(areaCount, 0, vx.AreaCount());
  StartUserView(vx, v);
  for (;;) {
    std::string key = WaitKey(vx, kUserViewKeys);
    if (key.empty()) continue;
    if (!UserKey(vx, v, key)) break;
  }
  vx.scr.SetColor(0, 0);
  vx.scr.Clear();
}

}  // namespace

// Blanks the user part in the given colours, which the following draw uses.
void ClrUser(Session& vx, int fg, int bg) {
  vx.ModName = "ClrUser";
  vx.scr.SetColor(fg, bg);
  BlankRows(vx, 2, 13, 2, 75);
}

// The view's entry; its own handler reports the procedure entered last with
// the error number between two empty lines and ends the program.
void UserDisplay(Session& vx, int areaCount) {
  vx.ModName = "UserDisplay";
  try {
    RunUserView(vx, areaCount);
  } catch (const RuntimeError& e) {
    views::ModuleReport(vx, e);
  }
}

}  // namespace vx
