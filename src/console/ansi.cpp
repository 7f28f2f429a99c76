// The console device: a small state table over the bytes of message text.
// Only the sequences the host's console honours take effect; the rest are
// consumed so that nothing of them shows and nothing reaches the terminal.
#include "console/ansi.h"

#include <algorithm>

#include "console/screen.h"

namespace vx {

namespace {

constexpr uint8_t kEsc = 0x1B;
// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC palette, where blue and red, cyan and brown trade places.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bytes the device acts on wherever they appear, even inside a sequence.
bool IsControl(uint8_t c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13; }

// A byte that ground state puts on the screen as it is.
bool IsPlain(uint8_t c) { return c != kEsc && !IsControl(c); }

}  // namespace

// Interprets bytes with the device's own colours, then gives the screen its
// colours back: direct screen output and the device keep separate colours, as
// the host's console and its text stream do.
void AnsiDevice::Write(std::string_view bytes) {
  const int fg = screen_.Fg(), bg = screen_.Bg();
  const bool blink = screen_.Blink();
  ApplyColors();
  // Runs of plain characters in ground state go to the screen in one call;
  // everything else takes the state table byte by byte.
  for (size_t i = 0; i < bytes.size();) {
    if (state_ == State::Ground) {
      size_t j = i;
      while (j < bytes.size() && IsPlain(uint8_t(bytes[j]))) ++j;
      if (j > i) {
        screen_.DevicePutText(bytes.substr(i, j - i));
        i = j;
        continue;
      }
    }
    Byte(uint8_t(bytes[i++]));
  }
  screen_.SetColor(fg, bg);
  screen_.SetBlink(blink);
}

// Back to the power-on state: ground, 7 on 0, cursor memory at 1,1.
void AnsiDevice::AbandonSequence() {
  state_ = State::Ground;
  params_.clear();
  privateMarker_ = false;
}

void AnsiDevice::Reset() {
  state_ = State::Ground;
  params_.clear();
  privateMarker_ = false;
  savedRow_ = savedCol_ = 1;
  bold_ = reverse_ = blink_ = false;
  baseFg_ = 7;
  baseBg_ = 0;
}

// One byte through the state table.
void AnsiDevice::Byte(uint8_t c) {
  switch (state_) {
    case State::Ground: OnGround(c); break;
    case State::Esc: OnEsc(c); break;
    case State::EscIntermediate:
      // ESC, intermediates, one final: a charset choice and the like, dropped.
      if (c == kEsc) state_ = State::Esc;
      else if (IsControl(c)) Execute(c);
      else if (c >= 0x30 && c <= 0x7E) state_ = State::Ground;
      else if (c >= 0x80) { state_ = State::Ground; OnGround(c); }
      break;
    case State::Csi: OnCsi(c); break;
    case State::CsiIgnore:
      if (c == kEsc) state_ = State::Esc;
      else if (IsControl(c)) Execute(c);
      else if (c >= 0x40 && c <= 0x7E) state_ = State::Ground;
      else if (c >= 0x80) { state_ = State::Ground; OnGround(c); }
      break;
    case State::String:
      // OSC, DCS, APC, PM and SOS texts are swallowed whole, however long.
      if (c == 7) state_ = State::Ground;
      else if (c == kEsc) state_ = State::StringEsc;
      break;
    case State::StringEsc:
      // ESC \ ends the string; ESC and anything else starts a new sequence.
      if (c == '\\') state_ = State::Ground;
      else { state_ = State::Esc; OnEsc(c); }
      break;
  }
}

// Text and controls. Bytes 128-255 are characters of the PC set, never C1
// controls; other control codes show as their PC glyphs, as on the console.
void AnsiDevice::OnGround(uint8_t c) {
  if (c == kEsc) {
    state_ = State::Esc;
  } else if (IsControl(c)) {
    Execute(c);
  } else {
    screen_.DevicePutChar(c);
  }
}

// The byte after ESC.
void AnsiDevice::OnEsc(uint8_t c) {
  if (c == '[') {
    state_ = State::Csi;
    params_.clear();
    privateMarker_ = false;
  } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
    state_ = State::String;
  } else if (c == kEsc) {
    // stays in Esc: the first ESC is dropped
  } else if (IsControl(c)) {
    Execute(c);
  } else if (c >= 0x20 && c <= 0x2F) {
    state_ = State::EscIntermediate;
  } else if (c >= 0x30 && c <= 0x7E) {
    state_ = State::Ground;  // ESC 7, ESC c, ...: not honoured, dropped
  } else {
    state_ = State::Ground;
    OnGround(c);
  }
}

// Parameters and the final byte of a control sequence.
void AnsiDevice::OnCsi(uint8_t c) {
  if ((c >= '0' && c <= '9') || c == ';') {
    if (params_.size() >= kMaxParams) state_ = State::CsiIgnore;
    else params_.push_back(char(c));
  } else if (c >= 0x3C && c <= 0x3F) {
    // Private markers (?, <, =, >) are honoured only as the first byte.
    if (params_.empty() && !privateMarker_) privateMarker_ = true;
    else state_ = State::CsiIgnore;
  } else if (c >= 0x40 && c <= 0x7E) {
    state_ = State::Ground;
    if (!privateMarker_) Dispatch(c);
  } else if (c == kEsc) {
    state_ = State::Esc;
  } else if (IsControl(c)) {
    Execute(c);
  } else if (c >= 0x80) {
    state_ = State::Ground;
    OnGround(c);
  } else {
    state_ = State::CsiIgnore;  // ':' sub-parameters, intermediates, other controls
  }
}

// CR, LF, BS, TAB and BEL.
void AnsiDevice::Execute(uint8_t c) {
  switch (c) {
    case 13: screen_.CarriageReturn(); break;
    case 10: screen_.DeviceLineFeed(); break;
    case 8: screen_.Locate(std::nullopt, std::max(1, screen_.Col() - 1)); break;
    case 9: Tab(); break;
    case 7: ++bells_; break;
    default: break;
  }
}

// Tab stops every 8 columns; the last stop is column 80.
void AnsiDevice::Tab() {
  int col = screen_.WrapPending() ? Screen::kCols : screen_.Col();
  int next = std::min(((col - 1) / 8 + 1) * 8 + 1, Screen::kCols);
  screen_.Locate(std::nullopt, next);
}

// The command of a finished control sequence; unknown finals are dropped.
void AnsiDevice::Dispatch(uint8_t final) {
  const int row = screen_.Row(), col = screen_.Col();
  const int n = std::max(1, Param(0, 1));
  switch (final) {
    case 'm': Sgr(); break;
    case 'A': screen_.Locate(std::max(1, row - n), std::nullopt); break;
    case 'B': screen_.Locate(std::min(Screen::kRows, row + n), std::nullopt); break;
    case 'C': screen_.Locate(std::nullopt, std::min(Screen::kCols, col + n)); break;
    case 'D': screen_.Locate(std::nullopt, std::max(1, col - n)); break;
    case 'H':
    case 'f': screen_.Locate(std::max(1, Param(0, 1)), std::max(1, Param(1, 1))); break;
    case 's': savedRow_ = row; savedCol_ = col; break;
    case 'u': screen_.Locate(savedRow_, savedCol_); break;
    case 'J': Erase(Param(0, 0), true); break;
    case 'K': Erase(Param(0, 0), false); break;
    default: break;
  }
}

// J and K: 0 from the cursor on, 1 up to the cursor, 2 all. A whole-screen
// erase also homes the cursor, as the host's console does.
void AnsiDevice::Erase(int mode, bool wholeScreen) {
  const int row = screen_.Row(), col = screen_.Col();
  const int last = Screen::kRows, cols = Screen::kCols;
  if (!wholeScreen) {
    if (mode == 0) screen_.EraseRect(row, col, row, cols);
    else if (mode == 1) screen_.EraseRect(row, 1, row, col);
    else if (mode == 2) screen_.EraseRect(row, 1, row, cols);
    return;
  }
  if (mode == 0) {
    screen_.EraseRect(row, col, row, cols);
    if (row < last) screen_.EraseRect(row + 1, 1, last, cols);
  } else if (mode == 1) {
    if (row > 1) screen_.EraseRect(1, 1, row - 1, cols);
    screen_.EraseRect(row, 1, row, col);
  } else if (mode == 2) {
    screen_.EraseRect(1, 1, last, cols);
    screen_.Locate(1, 1);
  }
}

// Select graphic rendition: the attributes the PC console knows.
void AnsiDevice::Sgr() {
  const size_t count = std::max<size_t>(1, ParamCount());
  for (size_t i = 0; i < count; ++i) {
    const int p = Param(i, 0);
    if (p == 0) { bold_ = reverse_ = blink_ = false; baseFg_ = 7; baseBg_ = 0; }
    else if (p == 1) bold_ = true;
    else if (p == 5) blink_ = true;
    else if (p == 7) reverse_ = true;
    else if (p == 22) bold_ = false;
    else if (p == 25) blink_ = false;
    else if (p == 27) reverse_ = false;
    else if (p >= 30 && p <= 37) baseFg_ = kAnsiToPc[p - 30];
    else if (p == 39) baseFg_ = 7;
    else if (p >= 40 && p <= 47) baseBg_ = kAnsiToPc[p - 40];
    else if (p == 49) baseBg_ = 0;
    else if (p == 38 || p == 48) i += Param(i + 1, 0) == 5 ? 2 : Param(i + 1, 0) == 2 ? 4 : 0;
  }
  ApplyColors();
}

// The screen colours the attributes make: reverse trades foreground and
// background, bold brightens the foreground.
void AnsiDevice::ApplyColors() {
  int fg = baseFg_, bg = baseBg_;
  if (reverse_) std::swap(fg, bg);
  if (bold_) fg |= 8;
  screen_.SetColor(fg, bg);
  screen_.SetBlink(blink_);
}

// How many parameters the sequence carries (an empty text counts as none).
size_t AnsiDevice::ParamCount() const {
  if (params_.empty()) return 0;
  return size_t(std::count(params_.begin(), params_.end(), ';')) + 1;
}

// Parameter i, dflt when missing or empty; values saturate at 9999.
int AnsiDevice::Param(size_t i, int dflt) const {
  size_t start = 0;
  for (size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return dflt;
    ++start;
  }
  int v = 0;
  bool any = false;
  for (size_t k = start; k < params_.size() && params_[k] != ';'; ++k) {
    v = std::min(9999, v * 10 + (params_[k] - '0'));
    any = true;
  }
  return any ? v : dflt;
}

}  // namespace vx
