// The terminal model of drawn_screen.h: the sequences an ncurses renderer
// sends to an xterm-like terminal, nothing more; anything else is noted.
#include "drawn_screen.h"

#include <algorithm>

namespace vx::test {

namespace {

// The numeric parameters of a control sequence; an empty one is -1.
std::vector<int> Params(std::string_view text) {
  // "1;;31" gives 1, -1, 31. Empty text gives a single -1, so the result always has an element 0,
  // which Csi relies on when it reads p[0].
  std::vector<int> out;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      out.push_back(value);
      value = -1;
    }
  }
  out.push_back(value);
  return out;
}

// Parameter i, or def when it is missing or empty (or 0 where 0 means 1).
int Param(const std::vector<int>& p, size_t i, int def) {
  return i < p.size() && p[i] > 0 ? p[i] : def;
}

// For example U+2500 takes the three-byte branch and becomes E2 94 80.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The code points of UTF-8 text (bytes that are no UTF-8 taken as Latin-1).
std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: E2 has the top bits 1110 and starts three bytes. A stray
    // continuation byte such as 80 fits no pattern and counts as 1.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + n > s.size()) {
      out += char32_t(b);
      ++i;
      continue;
    }
    char32_t cp = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

}  // namespace

DrawnScreen::DrawnScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(size_t(rows * cols)), bottom_(rows - 1) {}

// Rows and columns are 1-based here, as in Row and Find, while the cursor and the drawing code
// count from 0. The position is not checked, so it must lie on the screen.
const DrawnCell& DrawnScreen::At(int row, int col) const {
  return cells_[size_t((row - 1) * cols_ + (col - 1))];
}

std::string DrawnScreen::Row(int row) const {
  std::string out;
  int last = cols_;
  while (last > 0 && At(row, last).ch == U' ') --last;
  for (int c = 1; c <= last; ++c) AppendUtf8(out, At(row, c).ch);
  return out;
}

// Compares code points, not bytes, so the match index is a column. Rows are searched one at a time
// from the top: text that wraps onto the next row is not found, and {0, 0} means no match.
std::pair<int, int> DrawnScreen::Find(const std::string& utf8) const {
  const std::u32string want = Decode(utf8);
  for (int r = 1; r <= rows_; ++r) {
    std::u32string row;
    for (int c = 1; c <= cols_; ++c) row += At(r, c).ch;
    const size_t at = row.find(want);
    if (at != std::u32string::npos) return {r, int(at) + 1};
  }
  return {0, 0};
}

void DrawnScreen::Note(std::string seq) {
  if (std::find(unknown_.begin(), unknown_.end(), seq) == unknown_.end()) unknown_.push_back(seq);
}

// A glyph at the cursor; the cursor waits at the last column until the next
// glyph (the terminal's deferred wrap).
void DrawnScreen::Put(char32_t ch) {
  // On 80 columns the 80th glyph leaves col_ at 79 with the wrap pending; the 81st then moves to
  // column 0 of the next row, scrolling first if the cursor is on the region's last row. A full
  // last row therefore does not scroll by itself.
  if (wrapPending_) {
    col_ = 0;
    if (row_ == bottom_) ScrollUp();
    else if (row_ < rows_ - 1) ++row_;
    wrapPending_ = false;
  }
  DrawnCell cell = pen_;
  cell.ch = ch;
  // Insert mode shifts the rest of the row right by one, and the last cell falls off. The ranges
  // overlap, so the copy must run from the right end.
  if (insert_) {
    auto row = cells_.begin() + row_ * cols_;
    std::copy_backward(row + col_, row + cols_ - 1, row + cols_);
  }
  cells_[size_t(row_ * cols_ + col_)] = cell;
  // Kept for CSI b, which repeats the last glyph.
  last_ = ch;
  if (col_ == cols_ - 1) wrapPending_ = true;
  else ++col_;
}

// Blanks columns from..to (0-based, inclusive) of a row in the current
// background, as a terminal with background colour erase does.
void DrawnScreen::Erase(int row, int from, int to) {
  // The column range is clamped, so callers may pass an end past the edge, as CSI X does with a
  // large count. The row is not clamped.
  for (int c = std::max(0, from); c <= std::min(cols_ - 1, to); ++c) {
    DrawnCell blank;
    blank.bg = pen_.bg;
    cells_[size_t(row * cols_ + c)] = blank;
  }
}

// The scrolling region moves up one row; its last row is blank.
void DrawnScreen::ScrollUp() {
  // Goes from the top down so that each row is copied before it is overwritten; ScrollDown needs
  // the opposite order.
  for (int r = top_; r < bottom_; ++r)
    std::copy_n(cells_.begin() + (r + 1) * cols_, cols_, cells_.begin() + r * cols_);
  Erase(bottom_, 0, cols_ - 1);
}

// The scrolling region moves down one row; its first row is blank.
void DrawnScreen::ScrollDown() {
  for (int r = bottom_; r > top_; --r)
    std::copy_n(cells_.begin() + (r - 1) * cols_, cols_, cells_.begin() + r * cols_);
  Erase(top_, 0, cols_ - 1);
}

void DrawnScreen::Sgr(const std::vector<int>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    // An empty parameter counts as 0, so a bare CSI m resets the pen.
    const int v = p[i] < 0 ? 0 : p[i];
    if (v == 0) {
      pen_ = DrawnCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else if (v >= 90 && v <= 97) {
      // Bright colours take numbers 8 to 15: 91 becomes 9, the same value that 38;5;9 stores.
      pen_.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else if (v == 39) {
      // -1 stands for the terminal's default colour, distinct from colour 0.
      pen_.fg = -1;
    } else if (v == 49) {
      pen_.bg = -1;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? pen_.fg : pen_.bg) = p[i + 2];
      // Skips the 5 and the colour number, which would otherwise be read as attributes of their
      // own: in 38;5;1 the 1 would also turn bold on.
      i += 2;
    } else if (v == 5 || v == 25 || v == 4 || v == 24 || v == 27) {
      // blink and underline change no colour
    } else {
      Note("SGR " + std::to_string(v));
    }
  }
}

void DrawnScreen::Csi(std::string_view params, char intermediate, char final) {
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    if (final != 'h' && final != 'l' && final != 'm') Note(std::string("CSI ") + params[0] + final);
    return;  // private modes change no cell
  }
  if (intermediate != 0) {
    Note(std::string("CSI ") + intermediate + final);
    return;
  }
  const std::vector<int> p = Params(params);
  // For the sequences that take a count or a position, a missing parameter and 0 both mean 1.
  const int n = Param(p, 0, 1);
  wrapPending_ = false;
  switch (final) {
    case 'm': Sgr(p); break;
    case 'H':
    case 'f':
      // Positions arrive 1-based: 5;10 sets row_ 4 and col_ 9, no parameters mean the top left
      // corner, and values past the edge stop at it.
      row_ = std::clamp(Param(p, 0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(Param(p, 1, 1) - 1, 0, cols_ - 1);
      break;
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B':
    case 'e': row_ = std::min(rows_ - 1, row_ + n); break;
    case 'C':
    case 'a': col_ = std::min(cols_ - 1, col_ + n); break;
    case 'D': col_ = std::max(0, col_ - n); break;
    case 'G':
    case '`': col_ = std::clamp(n - 1, 0, cols_ - 1); break;
    case 'd': row_ = std::clamp(n - 1, 0, rows_ - 1); break;
    case 'b':
      // Goes through Put, so repeated glyphs wrap, scroll and insert like typed ones.
      for (int k = 0; k < n; ++k) Put(last_);
      break;
    case 'X': Erase(row_, col_, col_ + n - 1); break;
    case 'K': {
      // Reads p[0] directly because 0 is a mode of its own here, and Param would turn it into the
      // default.
      const int mode = p[0] < 0 ? 0 : p[0];
      if (mode == 0) Erase(row_, col_, cols_ - 1);
      else if (mode == 1) Erase(row_, 0, col_);
      else Erase(row_, 0, cols_ - 1);
      break;
    }
    case 'J': {
      const int mode = p[0] < 0 ? 0 : p[0];
      if (mode == 0) {
        // The erased part includes the cursor's own cell in modes 0 and 1, and the cursor does not
        // move.
        Erase(row_, col_, cols_ - 1);
        for (int r = row_ + 1; r < rows_; ++r) Erase(r, 0, cols_ - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) Erase(r, 0, cols_ - 1);
        Erase(row_, 0, col_);
      } else {
        for (int r = 0; r < rows_; ++r) Erase(r, 0, cols_ - 1);
      }
      break;
    }
    case 'r':
      // On 24 rows, 2;10 makes rows 1 to 9 (0-based) the region, and no parameters restore the
      // full screen. The bottom is clamped against the new top, so top_ must be set first and the
      // region is never empty.
      top_ = std::clamp(Param(p, 0, 1) - 1, 0, rows_ - 1);
      bottom_ = std::clamp(Param(p, 1, rows_) - 1, top_, rows_ - 1);
      row_ = col_ = 0;
      break;
    case 'S':
      for (int k = 0; k < n; ++k) ScrollUp();
      break;
    case 'T':
      for (int k = 0; k < n; ++k) ScrollDown();
      break;
    case 'L':
    case 'M': {
      // Inserting or deleting lines is a scroll of the part of the region from the cursor down, so
      // the top is moved to the cursor's row for the scrolls and then put back.
      const int savedTop = top_;
      top_ = row_;
      for (int k = 0; k < n; ++k) final == 'L' ? ScrollDown() : ScrollUp();
      top_ = savedTop;
      col_ = 0;
      break;
    }
    case '@':
    case 'P': {
      DrawnCell* row = &cells_[size_t(row_ * cols_)];
      // Limited to what is left of the row: at col_ 78 of 80, a count of 5 becomes 2. Without it
      // the copies would run outside the row.
      const int count = std::min(n, cols_ - col_);
      if (final == '@') std::copy_backward(row + col_, row + cols_ - count, row + cols_);
      else std::copy(row + col_ + count, row + cols_, row + col_);
      if (final == '@') Erase(row_, col_, col_ + count - 1);
      else Erase(row_, cols_ - count, cols_ - 1);
      break;
    }
    case 's':
      // The same slot serves ESC 7 and ESC 8, so either form restores what the other saved. Only
      // the position is kept, not the pen.
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case 'h':
    case 'l':
      if (p[0] == 4) insert_ = final == 'h';  // insert mode
      else Note(std::string("CSI ") + std::to_string(p[0]) + final);
      break;
    case 't': break;  // window operations change no cell
    default: Note(std::string("CSI ") + final);
  }
}

void DrawnScreen::Feed(std::string_view bytes) {
  // Output can be cut at any byte, so the unfinished tail of the last call goes in front of the
  // new bytes: a call ending in ESC [ 3 and one starting with 1m together set colour 31.
  std::string buf = pending_;
  buf.append(bytes);
  pending_.clear();
  size_t i = 0;
  while (i < buf.size()) {
    const unsigned char b = static_cast<unsigned char>(buf[i]);
    if (b == 0x1b) {
      // Each break leaves i at the start of the unfinished sequence, so nothing of it is applied
      // and all of it is kept for the next call.
      if (i + 1 >= buf.size()) break;
      const char kind = buf[i + 1];
      if (kind == '[') {
        size_t j = i + 2;
        while (j < buf.size() && buf[j] >= 0x30 && buf[j] <= 0x3f) ++j;
        // Parameter bytes come first, then intermediates, then one final byte. The end of the
        // parameters is marked here because j moves on over the intermediates.
        const size_t paramEnd = j;
        char intermediate = 0;
        while (j < buf.size() && buf[j] >= 0x20 && buf[j] <= 0x2f) intermediate = buf[j++];
        if (j >= buf.size()) break;
        Csi(std::string_view(buf).substr(i + 2, paramEnd - i - 2), intermediate, buf[j]);
        i = j + 1;
      } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
        size_t j = i + 2;
        while (j < buf.size() && buf[j] != 0x07 && !(buf[j] == 0x1b && j + 1 < buf.size() && buf[j + 1] == '\\')) ++j;
        if (j >= buf.size()) break;
        i = j + (buf[j] == 0x07 ? 1 : 2);
      } else if (kind == '(' || kind == ')' || kind == '*' || kind == '+') {
        if (i + 2 >= buf.size()) break;
        // Choosing a character set takes three bytes; it is skipped, so glyphs are always taken as
        // they arrive.
        i += 3;
      } else {
        wrapPending_ = false;
        if (kind == '7') {
          savedRow_ = row_;
          savedCol_ = col_;
        } else if (kind == '8') {
          row_ = savedRow_;
          col_ = savedCol_;
        } else if (kind == 'M') {
          // Moves up a row, scrolling only at the region's top; D and E below mirror this at its
          // bottom.
          if (row_ == top_) ScrollDown();
          else if (row_ > 0) --row_;
        } else if (kind == 'D' || kind == 'E') {
          if (kind == 'E') col_ = 0;
          if (row_ == bottom_) ScrollUp();
          else if (row_ < rows_ - 1) ++row_;
        } else if (kind != '=' && kind != '>') {
          Note(std::string("ESC ") + kind);
        }
        i += 2;
      }
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      if (b == '\r') {
        col_ = 0;
        wrapPending_ = false;
      } else if (b == '\n' || b == 0x0b || b == 0x0c) {
        // A line feed keeps the column; only a carriage return or ESC E goes back to column 0.
        wrapPending_ = false;
        if (row_ == bottom_) ScrollUp();
        else if (row_ < rows_ - 1) ++row_;
      } else if (b == '\b') {
        wrapPending_ = false;
        if (col_ > 0) --col_;
      } else if (b == '\t') {
        // Tab stops lie every 8 columns: from 3 or 7 to 8, from 8 to 16, and no further than the
        // last column.
        col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
      } else if (b != 0x07 && b != 0x0e && b != 0x0f) {
        Note("C0 " + std::to_string(int(b)));
      }
      ++i;
      continue;
    }
    // The same length rule as in Decode, so the n bytes passed on give exactly one code point and
    // [0] is the whole of it. A character cut at the end of buf waits for the next call.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > buf.size()) break;
    Put(Decode(std::string_view(buf).substr(i, n))[0]);
    i += n;
  }
  // When everything was consumed, i equals the size and this leaves pending_ empty.
  pending_ = buf.substr(i);
}

}  // namespace vx::test
