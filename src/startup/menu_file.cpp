// The message file menu of one area: the reader and, in maintenance mode,
// the record views of its control files.
#include <algorithm>

#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "reader/reader.h"
#include "startup/program.h"
#include "views/views.h"

namespace vx {

namespace {

// The area entry an area number text names, rounded halves to even.
const AreaEntry& AreaOf(Session& vx, const std::string& text) {
  long long idx = WholeNumber(TextToNumber(text));
  // Numbers outside the list land on its nearest end: with five areas, "0" gives area 1 and "9"
  // gives area 5. The upper bound is held at 1 or more because std::clamp needs its low bound not
  // to exceed its high one.
  idx = std::clamp<long long>(idx, 1, std::max(vx.AreaCount(), 1));
  return vx.areas.at(size_t(idx - 1));
}

void DrawFileMenu(Session& vx, const AreaEntry& area) {
  Screen& s = vx.scr;
  MENUBOX(vx, 7, 17, 59, 14, 15, 14, "MsgFile Menu");
  s.SetColor(12, 1);
  // Blanks columns 18 to 74, so a redraw leaves nothing of the previous pass inside the box.
  for (int r = 8; r <= 19; ++r) {
    s.Locate(r, 18);
    s.Print(std::string(57, ' '));
  }
  s.Locate(9, 22);
  // From column 22, 53 characters end at column 74, the last one blanked above.
  s.PrintLn(RTrim(area.Description).substr(0, 53));
  static const char* const kMaint[] = {"1.  Read messages", "2.  User_Msg.Ctl file",
                                       "3.  User_Msg.IDX file", "4.  User_Msg.IDX + User_Msg.Ctl",
                                       "5.  Scan Message.CTL"};
  // With maintenance mode on, the five items take rows 11 to 15 and P and Q rows 17 and 18;
  // otherwise item 1 stands alone on row 11, with P and Q on rows 14 and 15.
  int row = 11;
  if (vx.MaintenanceMode) {
    for (const char* item : kMaint) {
      s.Locate(row++, 20);
      s.Print(item);
    }
    row = 17;
  } else {
    s.Locate(row, 20);
    s.Print(kMaint[0]);
    row = 14;
  }
  s.Locate(row, 20);
  s.Print(" P  - Prior Menu");
  s.Locate(row + 1, 20);
  s.Print(" Q  - Quit Program");
  RamFree(vx);
  s.Locate(19, 22);
  s.Print("Please Select: ");
  // The prompt's 15 characters fill columns 22 to 36, so the key is awaited right behind it.
  s.Locate(19, 37, true);
}

}  // namespace

// The keys F1 shows on the message file menu.
const KeyHelp kFileMenuKeys{"MsgFile Menu keys",
                            {"1   Read messages: the reader",
                             "2   User_Msg.Ctl file: the pointer records (maintenance mode)",
                             "3   User_Msg.IDX file: the index records (maintenance mode)",
                             "4   User_Msg.IDX + User_Msg.Ctl: both first records",
                             "    side by side (maintenance mode)",
                             "5   Scan Message.CTL: every field of message.ctl",
                             "    (maintenance mode)",
                             "P   Back to the area menu",
                             "Q   Quit"}};

// Runs until P or Q. The area is looked up from areaText on each pass, so a changed text takes
// effect at the next redraw.
Next MsgFileMenu(Session& vx, std::string& areaText) {
  vx.ModName = "MsgFileMenu";
  Screen& s = vx.scr;
  for (;;) {
    const AreaEntry& area = AreaOf(vx, areaText);
    DrawFileMenu(vx, area);
    std::string key = UpperAscii(WaitKey(vx, kFileMenuKeys));
    // Leaves the menu's colours before a branch clears the screen or opens a view.
    s.SetColor(7, 0);
    bool maint = vx.MaintenanceMode;
    const AreaPaths paths = AreaPaths::Of(area);
    if (key == "1") {
      s.Clear();
      std::string ctl = paths.MessageCtl();
      s.ShowCursor(false);
      RDmessageCtl(vx, ctl, areaText);
    } else if (maint && key == "2") {
      s.Clear();
      RDuserMsgCtl(vx, paths.UserMsgCtl());
    } else if (maint && key == "3") {
      s.Clear();
      RDuserMsgIdx(vx, paths.UserMsgIdx());
    } else if (maint && key == "4") {
      s.Clear();
      RDboth(vx, paths.Directory());
    } else if (maint && key == "5") {
      MessageCTLmaint(vx, paths.Directory());
    } else if (key == "P") {
      s.Clear();
      // MenuMsgArea paints just the interior, so its frame has to be on the screen before it runs.
      MENUBOX(vx, 5, 13, 60, 14, 14, 6, "Message Areas");
      return {Next::AreaMenu, {}};
    } else if (key == "Q") {
      s.ShowCursor(false);
      s.Clear();
      EndProgram(vx, true, kQuitStatus);
    }
  }
}

}  // namespace vx
