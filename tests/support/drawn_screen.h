// What a terminal shows after the bytes the renderer sent: a small model of
// an xterm-like terminal (cursor moves, erases, repeats, SGR colours) that
// keeps each cell's glyph and the colours it was drawn in, so a test reads
// the colours back from the bytes instead of searching for sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::test {

// One cell as drawn: colours are terminal colour numbers (0-255), -1 for the
// terminal's default; bold as SGR 1 set it.
struct DrawnCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
};

class DrawnScreen {
 public:
  explicit DrawnScreen(int rows = 25, int cols = 80);
  // Interprets more bytes of the terminal's input.
  void Feed(std::string_view bytes);
  // Row and column from 1.
  const DrawnCell& At(int row, int col) const;
  // A row's glyphs as UTF-8, trailing blanks cut.
  std::string Row(int row) const;
  // The row and column (from 1) where text starts on the screen; {0, 0}
  // when it is not shown.
  std::pair<int, int> Find(const std::string& utf8) const;
  // Sequences the model does not know (each once); a test that reads
  // colours expects none, since an unknown move would misplace the cells.
  const std::vector<std::string>& Unknown() const { return unknown_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  void Put(char32_t ch);
  void Csi(std::string_view params, char intermediate, char final);
  void Sgr(const std::vector<int>& p);
  void Erase(int row, int from, int to);
  void ScrollUp();
  void ScrollDown();
  void Note(std::string seq);

  int rows_, cols_;
  std::vector<DrawnCell> cells_;
  int row_ = 0, col_ = 0;  // 0-based
  bool wrapPending_ = false;
  bool insert_ = false;
  int top_ = 0, bottom_;   // scrolling region, 0-based inclusive
  int savedRow_ = 0, savedCol_ = 0;
  DrawnCell pen_;
  char32_t last_ = U' ';
  std::string pending_;  // an incomplete sequence or UTF-8 character
  std::vector<std::string> unknown_;
};

}  // namespace vx::test
