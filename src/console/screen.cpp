// The 80x25 grid and the one writer of its cells.
#include "console/screen.h"

#include <algorithm>

#include "platform/cp437.h"
#include "console/numbers.h"

namespace vx {

namespace {
// Print zones are 14 columns wide; the last one starts at column 71.
constexpr int kZoneWidth = 14;
}  // namespace

// A fresh screen: blanks in 7 on 0, cursor at the top-left.
Screen::Screen() { Clear(); }

// Blanks all 25 rows in the current colours (row 25 too, so nothing stale stays
// on the status row) and homes the cursor.
void Screen::Clear() {
  const Cell blank{' ', uint8_t(fg_), uint8_t(bg_), false};
  for (auto& row : cells_) row.fill(blank);
  row_ = 1;
  col_ = 1;
  pendingWrap_ = false;
  ++generation_;
}

// Colours are palette numbers 0-15; anything else is folded into that range so
// a stray value never reaches a cell.
void Screen::SetColor(int fg, int bg) {
  fg_ = fg & 15;
  bg_ = bg & 15;
}

// Moves the cursor; clamping keeps every later write on the grid.
void Screen::Locate(std::optional<int> row, std::optional<int> col,
                    std::optional<bool> visible, std::optional<CursorShape> shape) {
  if (row) row_ = std::clamp(*row, 1, kRows);
  if (col) col_ = std::clamp(*col, 1, kCols);
  if (row || col) pendingWrap_ = false;
  if (visible) cursorVisible_ = *visible;
  if (shape) {
    shape_ = *shape;
    shapeSet_ = true;
  }
  ++generation_;
}

// Changes only the visible state of the cursor.
void Screen::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  ++generation_;
}

// Clamped cell access for the writer.
Cell& Screen::CellRef(int row, int col) {
  return cells_[std::clamp(row, 1, kRows) - 1][std::clamp(col, 1, kCols) - 1];
}

// Writes each byte as a character, wrapping at column 80.
void Screen::Print(std::string_view text) {
  PlaceRun(text, [this] { LineBreak(); }, [this](uint8_t ch) { PutChar(ch); });
}

// Places a run of characters as one call of put per character would: fills
// the rest of the cursor's row at once, and calls wrap when a character
// follows column 80. A cursor off the grid (the cell rule clamps it) takes
// put itself.
template <class Wrap, class Put>
void Screen::PlaceRun(std::string_view text, Wrap wrap, Put put) {
  while (!text.empty()) {
    if (pendingWrap_) wrap();
    if (row_ < 1 || row_ > kRows || col_ < 1 || col_ > kCols) {
      put(uint8_t(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const size_t n = std::min(text.size(), size_t(kCols - col_ + 1));
    Cell* cell = &cells_[row_ - 1][col_ - 1];
    for (size_t i = 0; i < n; ++i) cell[i] = Cell{uint8_t(text[i]), uint8_t(fg_), uint8_t(bg_), blink_};
    text.remove_prefix(n);
    col_ += int(n);
    if (col_ > kCols) {
      col_ = kCols;
      pendingWrap_ = true;
    }
    ++generation_;
  }
}

// Print, then move to column 1 of the next row.
void Screen::PrintLn(std::string_view text) {
  Print(text);
  LineBreak();
}

// One character in the current colours. Column 80 leaves the wrap pending, so
// a line of exactly 80 characters followed by a line break leaves no empty row.
void Screen::PutChar(uint8_t ch) {
  WrapIfPending();
  PlaceChar(ch);
}

// Writes the cell at the cursor and moves on; column 80 leaves the wrap
// pending for whichever kind of output comes next to settle.
void Screen::PlaceChar(uint8_t ch) {
  CellRef(row_, col_) = Cell{ch, uint8_t(fg_), uint8_t(bg_), blink_};
  if (col_ == kCols)
    pendingWrap_ = true;
  else
    ++col_;
  ++generation_;
}

// A pending wrap becomes a real one when the next character arrives.
void Screen::WrapIfPending() {
  if (pendingWrap_) LineBreak();
}

// Column 1 of the next row. Rows 1-24 scroll among themselves; from row 25
// (reached only by placing the cursor there) the whole screen moves up.
void Screen::LineBreak() {
  pendingWrap_ = false;
  col_ = 1;
  if (row_ < kScrollRows)
    ++row_;
  else if (row_ == kScrollRows)
    ScrollUp(1, kScrollRows);
  else
    ScrollUp(1, kRows);
  ++generation_;
}

// Moves to the start of the next 14-column zone, writing blanks over the
// skipped cells as the console does; past the last zone it breaks the line.
void Screen::NextZone() {
  int at = pendingWrap_ ? kCols + 1 : col_;
  int next = ((at - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next > kCols) {
    LineBreak();
    return;
  }
  while (col_ < next && !pendingWrap_) PutChar(' ');
}

// The plain number form at the cursor.
void Screen::PrintNum(double value) { Print(PlainNumber(value)); }

// A number through a mask at the cursor.
void Screen::PrintUsing(std::string_view mask, double value) {
  Print(FormatUsing(mask, value));
}

// A line feed of the console device: the column stays; on row 25 the whole
// screen scrolls, like the console's own output stream.
void Screen::DeviceLineFeed() {
  pendingWrap_ = false;
  if (row_ < kRows)
    ++row_;
  else
    ScrollUp(1, kRows);
  ++generation_;
}

// A character of the console device: wraps like a terminal, so writing past
// column 80 on row 25 scrolls the whole screen.
void Screen::DevicePutChar(uint8_t ch) {
  if (pendingWrap_) {
    CarriageReturn();
    DeviceLineFeed();
  }
  PlaceChar(ch);
}

void Screen::DevicePutText(std::string_view text) {
  PlaceRun(
      text,
      [this] {
        CarriageReturn();
        DeviceLineFeed();
      },
      [this](uint8_t ch) { DevicePutChar(ch); });
}

// Blanks a rectangle (clamped, corners in any order) in the current colours.
void Screen::EraseRect(int r1, int c1, int r2, int c2) {
  r1 = std::clamp(r1, 1, kRows);
  r2 = std::clamp(r2, 1, kRows);
  c1 = std::clamp(c1, 1, kCols);
  c2 = std::clamp(c2, 1, kCols);
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  const Cell blank{' ', uint8_t(fg_), uint8_t(bg_), false};
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) cells_[r - 1][c - 1] = blank;
  ++generation_;
}

// Moves rows firstRow+1..lastRow up by one; lastRow becomes blank in the
// current colours.
void Screen::ScrollUp(int firstRow, int lastRow) {
  firstRow = std::clamp(firstRow, 1, kRows);
  lastRow = std::clamp(lastRow, 1, kRows);
  if (firstRow > lastRow) return;
  for (int r = firstRow; r < lastRow; ++r) cells_[r - 1] = cells_[r];
  cells_[lastRow - 1].fill(Cell{' ', uint8_t(fg_), uint8_t(bg_), false});
  ++generation_;
}

// The character code of a cell (coordinates clamped).
uint8_t Screen::CharAt(int row, int col) const { return At(row, col).ch; }

// A whole cell (coordinates clamped).
const Cell& Screen::At(int row, int col) const {
  return cells_[std::clamp(row, 1, kRows) - 1][std::clamp(col, 1, kCols) - 1];
}

// The 80 CP437 bytes of a row.
std::string Screen::RowText(int row) const {
  std::string out;
  out.reserve(kCols);
  for (const Cell& c : cells_[std::clamp(row, 1, kRows) - 1]) out.push_back(char(c.ch));
  return out;
}

// The grid as UTF-8 lines with trailing blanks cut, for failure messages.
std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string line = Cp437ToUtf8Glyphs(RowText(r));
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace vx
