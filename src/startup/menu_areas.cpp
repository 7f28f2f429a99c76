// The message area menu: the areas five at a time, picked by number.
#include "console/input.h"
#include "console/numbers.h"
#include "frame/helpers.h"
#include "startup/program.h"

namespace vx {

namespace {

// The blue interior with the count and the P and Q lines.
void DrawAreaMenu(Session& vx) {
  Screen& s = vx.scr;
  s.SetColor(15, 1);
  for (int r = 6; r <= 17; ++r) {
    s.Locate(r, 14);
    s.Print(std::string(58, ' '));
  }
  s.Locate(7, 17);
  s.Print("Number of directories: ");
  s.PrintNum(vx.AreaCount());
  s.PrintLn();
  s.Locate(15, 31);
  s.Print(" P  - prior menu");
  s.Locate(16, 31);
  s.Print(" Q  - Quit program");
  s.Locate(17, 17);
  s.Print("Please Select: ");
  RamFree(vx);
}

// One area line: number, tag (a "*" tag one column further left) and the
// description cut to 49 characters.
void DrawAreaLine(Session& vx, int n) {
  Screen& s = vx.scr;
  const AreaEntry& a = vx.areas[size_t(n - 1)];
  s.Locate(s.Row(), 15);
  s.PrintUsing("###.  ", n);
  if (!a.Tag.empty() && a.Tag[0] == '*') {
    s.Locate(s.Row(), s.Col() - 1);
    s.Print(a.Tag + " ");
  } else {
    s.Print(a.Tag);
  }
  s.PrintLn(RTrim(a.Description).substr(0, 49));
}

// The keys F1 shows on the message area menu.
const KeyHelp kAreaMenuKeys{"Message Areas keys",
                            {"number Enter   Open that area's message file menu",
                             "Enter          The next five areas (after the last page",
                             "               the list starts again)",
                             "P Enter        Back to the main menu",
                             "Q Enter        Quit",
                             "A number that names no area shows the list from area 1."}};

// The page prompt; returns the typed text.
std::string PagePrompt(Session& vx) {
  Screen& s = vx.scr;
  s.Locate(s.Row(), 19);
  s.PrintLn("MORE (#'s)");
  s.Locate(17, 32, true);
  FieldOptions opt;
  opt.stayOnRow = true;
  KeyHelpScope help(vx.con, &kAreaMenuKeys);
  return ReadField(vx.con, opt);
}

bool IsQuitOrPrior(const std::string& t) { return t == "Q" || t == "q" || t == "P" || t == "p"; }

// Lists the areas page by page until a choice is made; "" when the list ran
// to its end (or there are no areas and the typed text named none).
std::string ListAreas(Session& vx) {
  Screen& s = vx.scr;
  s.Locate(8, 15);
  int count = vx.AreaCount();
  if (count == 0) {
    // Nothing to list: still read the keyboard so Q and P work.
    std::string t = PagePrompt(vx);
    s.ShowCursor(false);
    return t;
  }
  for (int n = 1; n <= count; ++n) {
    DrawAreaLine(vx, n);
    if (n % 5 != 0 && n != count) continue;
    std::string t = PagePrompt(vx);
    if (IsQuitOrPrior(t)) {
      s.ShowCursor(false);
      return t;
    }
    if (t.empty()) {
      for (int r = 8; r <= 13; ++r) {
        s.Locate(r, 15);
        s.Print(std::string(57, ' '));
      }
      s.Locate(8, 15);
      continue;
    }
    double v = TextToNumber(t);
    if (v >= 1 && v <= count) return t;
    return "";  // anything else starts again from area 1
  }
  return "";
}

}  // namespace

Next MenuMsgArea(Session& vx) {
  vx.ModName = "MenuMsgArea";
  for (;;) {
    DrawAreaMenu(vx);
    std::string choice = ListAreas(vx);
    std::string upper = UpperAscii(choice);
    if (upper == "Q") EndProgram(vx, true, kQuitStatus);
    if (upper == "P") {
      vx.scr.SetColor(15, 0);
      vx.scr.ShowCursor(false);
      vx.scr.Clear();
      MainMenuFrame(vx);
      return {Next::MainMenu, {}};
    }
    vx.scr.ShowCursor(false);
    double v = TextToNumber(choice);
    if (!choice.empty() && v >= 1 && v <= vx.AreaCount()) return {Next::FileMenu, choice};
  }
}

}  // namespace vx
