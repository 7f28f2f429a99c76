// The console device: the escape tokenizer's events acted on. Only the
// sequences the host's console honours take effect; the rest are consumed
// so that nothing of them shows and nothing reaches the terminal.
#include "console/ansi.h"

#include <algorithm>

#include "console/screen.h"

namespace vx {

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC palette, where blue and red, cyan and brown trade places.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How many parameters the sequence carries (an empty text counts as none).
size_t ParamCount(std::string_view params) {
  if (params.empty()) return 0;
  return size_t(std::count(params.begin(), params.end(), ';')) + 1;
}

// Parameter i, dflt when missing or empty; values saturate at 9999.
int Param(std::string_view params, size_t i, int dflt) {
  size_t start = 0;
  for (size_t k = 0; k < i; ++k) {
    start = params.find(';', start);
    if (start == std::string_view::npos) return dflt;
    ++start;
  }
  int v = 0;
  bool any = false;
  for (size_t k = start; k < params.size() && params[k] != ';'; ++k) {
    v = std::min(9999, v * 10 + (params[k] - '0'));
    any = true;
  }
  return any ? v : dflt;
}

}  // namespace

// Interprets bytes with the device's own colours, then gives the screen its
// colours back: direct screen output and the device keep separate colours, as
// the host's console and its text stream do.
void AnsiDevice::Write(std::string_view bytes) {
  const int fg = screen_.Fg(), bg = screen_.Bg();
  const bool blink = screen_.Blink();
  ApplyColors();
  EscapeEvent ev;
  while (escapes_.Next(bytes, ev)) {
    switch (ev.kind) {
      case EscapeEvent::Kind::Text: screen_.DevicePutText(ev.text); break;
      case EscapeEvent::Kind::Control: Execute(ev.byte); break;
      case EscapeEvent::Kind::Sequence:
        // Only plain control sequences act: short escapes (ESC 7, ESC c, a
        // charset choice), private modes and malformed ones are dropped.
        if (ev.csi && ev.marker == 0 && !ev.malformed) Dispatch(ev.byte, ev.params);
        break;
      case EscapeEvent::Kind::String: break;  // OSC, DCS, APC, PM, SOS: dropped whole
    }
  }
  screen_.SetColor(fg, bg);
  screen_.SetBlink(blink);
}

void AnsiDevice::AbandonSequence() { escapes_.Reset(); }

// Back to the power-on state: ground, 7 on 0, cursor memory at 1,1.
void AnsiDevice::Reset() {
  escapes_.Reset();
  savedRow_ = savedCol_ = 1;
  bold_ = reverse_ = blink_ = false;
  baseFg_ = 7;
  baseBg_ = 0;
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
void AnsiDevice::Dispatch(uint8_t final, std::string_view params) {
  const int row = screen_.Row(), col = screen_.Col();
  const int n = std::max(1, Param(params, 0, 1));
  switch (final) {
    case 'm': Sgr(params); break;
    case 'A': screen_.Locate(std::max(1, row - n), std::nullopt); break;
    case 'B': screen_.Locate(std::min(Screen::kRows, row + n), std::nullopt); break;
    case 'C': screen_.Locate(std::nullopt, std::min(Screen::kCols, col + n)); break;
    case 'D': screen_.Locate(std::nullopt, std::max(1, col - n)); break;
    case 'H':
    case 'f':
      screen_.Locate(std::max(1, Param(params, 0, 1)), std::max(1, Param(params, 1, 1)));
      break;
    case 's': savedRow_ = row; savedCol_ = col; break;
    case 'u': screen_.Locate(savedRow_, savedCol_); break;
    case 'J': Erase(Param(params, 0, 0), true); break;
    case 'K': Erase(Param(params, 0, 0), false); break;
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
void AnsiDevice::Sgr(std::string_view params) {
  const size_t count = std::max<size_t>(1, ParamCount(params));
  for (size_t i = 0; i < count; ++i) {
    const int p = Param(params, i, 0);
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
    else if (p == 38 || p == 48) {
      const int form = Param(params, i + 1, 0);
      i += form == 5 ? 2 : form == 2 ? 4 : 0;
    }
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

}  // namespace vx
