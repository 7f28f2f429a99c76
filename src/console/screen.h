// The 80x25 text screen: a grid of CP437 cells, the cursor and the current
// colours. Screen is the one writer: every change to a cell goes through its
// operations, which clamp their arguments, so no caller can draw off the grid.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

struct Cell {
  uint8_t ch = ' ';  // CP437 code
  uint8_t fg = 7;    // PC palette 0-15
  uint8_t bg = 0;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

struct CursorShape {
  int start = 6;
  int stop = 7;
  bool operator==(const CursorShape&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kScrollRows = 24;  // rows 1-24 scroll; row 25 stands outside

  Screen();

  // Fills every cell with blanks in the current background; cursor to 1,1.
  void Clear();
  // Later output uses these colours; cells already drawn keep theirs.
  void SetColor(int fg, int bg);
  int Fg() const { return fg_; }
  int Bg() const { return bg_; }
  void SetBlink(bool on) { blink_ = on; }

  // Places the cursor; a coordinate left out keeps its value. Out-of-range
  // values are clamped to the grid.
  void Locate(std::optional<int> row, std::optional<int> col,
              std::optional<bool> visible = std::nullopt,
              std::optional<CursorShape> shape = std::nullopt);
  void ShowCursor(bool visible);
  bool CursorVisible() const { return cursorVisible_; }
  const CursorShape& Shape() const { return shape_; }
  bool ShapeSet() const { return shapeSet_; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  // True after column 80 was written: the next character goes to the next row.
  bool WrapPending() const { return pendingWrap_; }
  bool Blink() const { return blink_; }

  // Writes CP437 text at the cursor and moves past it; text running past
  // column 80 continues at column 1 of the next row.
  void Print(std::string_view text);
  // Print, then move to column 1 of the next row (scrolling rows 1-24).
  void PrintLn(std::string_view text = {});
  // Moves to the next 14-column print zone (columns 1, 15, 29, 43, 57, 71).
  void NextZone();
  // A number in the plain form: sign blank or "-", digits, one blank.
  void PrintNum(double value);
  // A number through a mask of "#" digit positions (see numbers.h).
  void PrintUsing(std::string_view mask, double value);
  // Writes one character code at the cursor (for fields shown byte by byte).
  void PutChar(uint8_t ch);

  // Console-device primitives (the ANSI interpreter uses these): a line feed
  // that scrolls the whole screen from row 25, carriage return, backspace.
  void DeviceLineFeed();
  void CarriageReturn() { col_ = 1; pendingWrap_ = false; ++generation_; }
  void DevicePutChar(uint8_t ch);
  // DevicePutChar for each byte of a run of characters.
  void DevicePutText(std::string_view text);
  void EraseRect(int r1, int c1, int r2, int c2);
  void ScrollUp(int firstRow, int lastRow);

  // The character code in a cell, and the whole cell.
  uint8_t CharAt(int row, int col) const;
  const Cell& At(int row, int col) const;

  // Row text as CP437 bytes (80 characters) for tests and dumps.
  std::string RowText(int row) const;
  // The whole grid as 25 lines of UTF-8, trailing blanks cut, for messages.
  std::string Dump() const;

  // Puts back every cell, the cursor and the colours of a copy taken
  // earlier; the generation still moves on, so the renderer sends the cells
  // that differ from what it showed.
  void Restore(const Screen& saved) {
    const uint64_t generation = generation_;
    *this = saved;
    generation_ = generation + 1;
  }

  // Bumped on every change, so the renderer can skip untouched frames.
  uint64_t Generation() const { return generation_; }

 private:
  Cell& CellRef(int row, int col);
  void LineBreak();
  void WrapIfPending();
  void PlaceChar(uint8_t ch);
  template <class Wrap, class Put>
  void PlaceRun(std::string_view text, Wrap wrap, Put put);

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool pendingWrap_ = false;
  bool cursorVisible_ = true;
  CursorShape shape_{};
  bool shapeSet_ = false;
  int fg_ = 7;
  int bg_ = 0;
  bool blink_ = false;
  uint64_t generation_ = 0;
};

}  // namespace vx
