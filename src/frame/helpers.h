// Screen helpers shared by several screens.
#pragma once

#include <string>
#include <string_view>

#include "console/keyhelp.h"
#include "frame/session.h"

namespace vx {

void MENUBOX(Session& vx, int row, int col, int width, int height, int fg, int bg,
             const std::string& title);
// " Stack =", free stack, "RamFree =", free memory at row 1, column 45.
void RamFree(Session& vx);
// "Press any key to continue... ", waits for a key, clears the screen.
void PressAnyKey(Session& vx);
// Waits n seconds on the clock (also across midnight).
void TIMEIT(Session& vx, double seconds);
struct DowResult {
  int year, month, day, dayOfWeek;  // dayOfWeek 0 Sunday .. 6 Saturday
};
DowResult DOW(Session& vx);
// Name capitalisation (words end after a blank, ";" or ",").
std::string PROPER(const std::string& name);
// Waits for a key, polling "read key, no wait" semantics through a blocking read.
std::string WaitKey(Session& vx);
// Prints text from the cursor up to column 80 of its row and no further: a
// line built from file data (an area description, a name) never runs on into
// the next row, so it can neither cover the line below nor scroll the screen.
void PrintInRow(Session& vx, std::string_view text);
// The same for a screen whose keys F1 shows: help is its table of keys.
std::string WaitKey(Session& vx, const KeyHelp& help);
// The day name a header row shows for a stored Weekday: "Sunday" ..
// "Saturday" for 1 to 7, else "D.O.W. error".
std::string DayName(int weekday);
// Upper-cases a-z only.
std::string UpperAscii(std::string s);

}  // namespace vx
