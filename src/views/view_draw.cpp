// Drawing helpers shared by the maintenance views.
#include <cstring>

#include "console/numbers.h"
#include "frame/end.h"
#include "views/views.h"

namespace vx::views {

// Record bytes go out one cell each: a stored control code must show as its
// PC character, never move the cursor.
void PutBytes(Session& vx, std::string_view bytes) {
  for (unsigned char c : bytes) vx.scr.PutChar(c);
}

// The part of a text field a view shows: everything before the first NUL.
void PutUpToNul(Session& vx, std::string_view bytes) {
  size_t nul = bytes.find('\0');
  PutBytes(vx, bytes.substr(0, nul == std::string_view::npos ? bytes.size() : nul));
}

// Every label of the views starts at a fixed row and column.
void LabelAt(Session& vx, int row, int col, std::string_view label) {
  vx.scr.Locate(row, col);
  vx.scr.Print(label);
}

void LabelNum(Session& vx, int row, int col, std::string_view label, double value) {
  LabelAt(vx, row, col, label);
  vx.scr.PrintNum(value);
}

void LabelChar(Session& vx, int row, int col, std::string_view label, uint8_t value) {
  LabelAt(vx, row, col, label);
  vx.scr.PutChar(value);
}

void ModuleReport(Session& vx, const RuntimeError& e) {
  vx.scr.PrintLn();
  vx.scr.PrintLn(vx.ModName + PlainNumber(e.code));
  vx.scr.PrintLn();
  EndProgram(vx, e);
}

}  // namespace vx::views
