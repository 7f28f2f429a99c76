// Screen helpers shared by the menus, the reader, entry and the views.
#include "frame/helpers.h"

#include <algorithm>
#include <vector>

#include "console/numbers.h"
#include "hostfiles/records.h"
#include "ops/text.h"
#include "platform/memory.h"

namespace vx {

namespace {
constexpr char kTopLeft = char(201), kTopRight = char(187), kBottomLeft = char(200);
constexpr char kBottomRight = char(188), kHorizontal = char(205), kVertical = char(186);

// The first failing argument check of MENUBOX, or nullptr when all pass.
const char* MenuboxArgumentError(int row, int col, int width, int height) {
  if (row < 1 || row > 23) return "sl must be in range of 1 to 23";
  if (col < 1 || col > 78) return "sc must be in range of 1 to 78";
  if (col + width > 78) return "box too wide (sl+w)";
  if (row + height > 25) return "box too long (sl+h)";
  return nullptr;
}
}  // namespace

// Double-line frame; the cells inside are left for the caller to clear.
void MENUBOX(Session& vx, int row, int col, int width, int height, int fg, int bg,
             const std::string& title) {
  Screen& s = vx.scr;
  if (const char* msg = MenuboxArgumentError(row, col, width, height)) {
    s.PrintLn(msg);
    return;
  }
  s.SetColor(fg, bg);
  std::string inner(size_t(std::max(width - 2, 0)), kHorizontal);
  s.Locate(row, col);
  s.PrintLn(kTopLeft + inner + kTopRight);
  for (int i = 0; i < height - 2; ++i) {
    int r = s.Row();
    s.Locate(r, col);
    s.Print(std::string(1, kVertical));
    s.Locate(r, col + width - 1);
    s.PrintLn(std::string(1, kVertical));
  }
  s.Locate(s.Row(), col);
  s.PrintLn(kBottomLeft + inner + kBottomRight);
  int titleCol = col + (width - 1) / 2 - (int(title.size()) + 2) / 2;
  s.Locate(row, titleCol);
  s.PrintLn("[" + title + "]");
}

// The free stack and memory figures on row 1 from column 45; the cursor
// returns to where it was.
void RamFree(Session& vx) {
  Screen& s = vx.scr;
  int row = s.Row(), col = s.Col();
  MemoryFigures m = vx.memory.Read(vx.plat.clock);
  s.Locate(1, 45);
  s.PrintLn(" Stack =" + PlainNumber(double(m.freeStack)) + "RamFree =" +
            PlainNumber(double(m.freeMemory)));
  s.Locate(row, col);
}

// Waits for any key and clears the screen.
void PressAnyKey(Session& vx) {
  vx.scr.Print("Press any key to continue... ");
  WaitKey(vx);
  vx.scr.Clear();
}

// Waits until n seconds of the time of day have passed; a wait that spans
// midnight counts on past it.
void TIMEIT(Session& vx, double seconds) {
  vx.con.Show();  // what was drawn before the wait stays in view during it
  double start = vx.plat.clock.SecondsSinceMidnight();
  for (;;) {
    double elapsed = vx.plat.clock.SecondsSinceMidnight() - start;
    if (elapsed < 0) elapsed += 86400;
    if (elapsed >= seconds) return;
    vx.plat.clock.Sleep(seconds - elapsed);
  }
}

// Today's date and day of the week from the clock.
DowResult DOW(Session& vx) {
  DateTime now = vx.plat.clock.Now();
  return {now.year, now.month, now.day, now.dayOfWeek};
}

std::string DayName(int weekday) {
  const char* name = WeekdayName(weekday);
  return name ? name : "D.O.W. error";
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Name capitalisation: each word keeps its first character, the rest of its
// first 30 characters go to lower case (the operations layer's rule, which
// vx-util's post shares).
std::string PROPER(const std::string& name) { return ops::ProperName(name); }

// Waits for a key; the console blocks in the kernel until one arrives.
std::string WaitKey(Session& vx) {
  for (;;) {
    std::string k = vx.con.WaitKey();
    if (!k.empty()) return k;
  }
}

void PrintInRow(Session& vx, std::string_view text) {
  if (vx.scr.WrapPending()) return;  // column 80 is written already
  const size_t room = size_t(Screen::kCols - vx.scr.Col() + 1);
  vx.scr.Print(text.substr(0, room));
}

// Waits for a key with the screen's keys on F1.
std::string WaitKey(Session& vx, const KeyHelp& help) {
  KeyHelpScope scope(vx.con, &help);
  return WaitKey(vx);
}

}  // namespace vx
