// The main menu: message areas, user file, file library, quit.
#include "console/numbers.h"
#include "frame/helpers.h"
#include "reader/reader.h"
#include "startup/program.h"
#include "views/views.h"

namespace vx {

namespace {
// Items 1-4 on rows 5-8 of the blue interior.
void DrawMainMenu(Session& vx) {
  Screen& s = vx.scr;
  s.SetColor(15, 1);
  for (int r = 4; r <= 15; ++r) {
    s.Locate(r, 12);
    s.Print(std::string(57, ' '));
  }
  static const char* const kItems[] = {"Message Files", "User Files", "File Library", "Quit"};
  // The two-column number and the three characters after it fill columns 12 to 16, which puts the
  // label at column 17.
  for (int i = 0; i < 4; ++i) {
    s.Locate(5 + i, 12);
    s.PrintUsing("##", i + 1);
    s.Print(".  ");
    s.Locate(5 + i, 17);
    s.Print(kItems[i]);
  }
}
}  // namespace

// The keys F1 shows on the main menu.
const KeyHelp kMainMenuKeys{"Main Menu keys",
                            {"1 or M   Message Files: the message area menu",
                             "2 or U   User Files: the user file view",
                             "3 or F   File Library: the file library view",
                             "4 or Q   Quit"}};

// The interior is drawn once per call; an unknown key repeats the prompt alone. The returned Next
// names the menu to run after this one.
Next Menu1(Session& vx) {
  vx.ModName = "Menu1";
  DrawMainMenu(vx);
  for (;;) {
    vx.scr.Locate(15, 17);
    vx.scr.Print("Please select: ");
    RamFree(vx);
    std::string key = UpperAscii(WaitKey(vx, kMainMenuKeys));
    if (key == "1" || key == "M") {
      // Draws the frame that MenuMsgArea fills but does not draw itself.
      MENUBOX(vx, 5, 13, 60, 14, 14, 6, "Message Files");
      return {Next::AreaMenu, {}};
    }
    if (key == "2" || key == "U") {
      vx.scr.SetColor(0, 0);
      vx.scr.Clear();
      MENUBOX(vx, 1, 1, 77, 23, 14, 6, vx.UserName);
      UserDisplay(vx, vx.AreaCount());
      // The view replaced the whole screen, and DrawMainMenu repaints rows 4 to 15 only, so the
      // frame is put back before the main menu is entered again.
      MainMenuFrame(vx);
      return {Next::MainMenu, {}};
    }
    if (key == "3" || key == "F") {
      vx.scr.Clear();
      FC002DisplayFields(vx, vx.hostPaths.GTPATH);
      MainMenuFrame(vx);
      return {Next::MainMenu, {}};
    }
    // Nothing returns after this call, so the loop relies on EndProgram not coming back.
    if (key == "4" || key == "Q") EndProgram(vx, true, kQuitStatus);
  }
}

}  // namespace vx
