// The screen and the plain-text form read message text alike. On any bytes:
// - the escape tokenizer gives the same events whether the bytes come whole
//   or in pieces (adjacent text runs joined), and so does the console device
//   (the same cells, colours and cursor);
// - each line, as the reader hands it to the console device (a doubled
//   bracket after ESC once), leaves the same characters on the screen as its
//   plain text holds. "The same" is defined on lines that move the cursor
//   only by writing: no BS, TAB, LF or CR takes effect and no cursor move,
//   cursor restore or erase sequence acts (the tokenizer's events say so),
//   and the text fits the 24 rows above the last. Written from row 1, column
//   1, the cells up to the cursor, read row by row, are the characters the
//   device wrote in order; without the control codes 0-31 (their glyphs the
//   plain form drops) they are the plain text read back into CP437.
// The input's first byte sets the length of the pieces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi.h"
#include "console/screen.h"
#include "fuzz_check.h"
#include "ops/text.h"
#include "platform/cp437.h"
#include "platform/escapes.h"
#include "platform/plaintext.h"

namespace {

using vx::EscapeEvent;

// The events of the bytes in pieces of `piece` bytes, each one line of
// text ("T" and the bytes, text runs joined across pieces), so two event
// lists compare as strings.
std::string Events(std::string_view in, size_t piece) {
  vx::EscapeTokenizer tok;
  std::string out;
  bool inText = false;
  for (size_t at = 0; at < in.size(); at += piece) {
    std::string_view part = in.substr(at, piece);
    EscapeEvent ev;
    while (tok.Next(part, ev)) {
      if (ev.kind == EscapeEvent::Kind::Text) {
        if (!inText) out += "\nT";
        out.append(ev.text);
        inText = true;
        continue;
      }
      inText = false;
      out += "\n" + std::to_string(int(ev.kind)) + " " + std::to_string(ev.byte) + " " +
             std::to_string(ev.csi) + " " + std::to_string(int(ev.marker)) + " " +
             std::to_string(ev.malformed) + " " + std::string(ev.params);
    }
  }
  return out;
}

// True when the line moves the cursor only by writing, and how many
// characters it writes.
bool OnlyWrites(std::string_view device, size_t& chars) {
  vx::EscapeTokenizer tok;
  EscapeEvent ev;
  chars = 0;
  while (tok.Next(device, ev)) {
    switch (ev.kind) {
      case EscapeEvent::Kind::Text: chars += ev.text.size(); break;
      case EscapeEvent::Kind::Control:
        if (ev.byte != 7) return false;
        break;
      case EscapeEvent::Kind::Sequence:
        if (ev.csi && ev.marker == 0 && !ev.malformed &&
            std::string_view("ABCDHfuJK").find(char(ev.byte)) != std::string_view::npos)
          return false;
        break;
      case EscapeEvent::Kind::String: break;
    }
  }
  return chars <= size_t(vx::Screen::kScrollRows * vx::Screen::kCols);
}

// The screen after the device took the bytes in pieces.
vx::Screen Drawn(std::string_view in, size_t piece) {
  vx::Screen s;
  vx::AnsiDevice dev(s);
  for (size_t at = 0; at < in.size(); at += piece) dev.Write(in.substr(at, piece));
  return s;
}

bool SameScreen(const vx::Screen& a, const vx::Screen& b) {
  if (a.Row() != b.Row() || a.Col() != b.Col() || a.WrapPending() != b.WrapPending()) return false;
  for (int r = 1; r <= vx::Screen::kRows; ++r)
    for (int c = 1; c <= vx::Screen::kCols; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

// One line: the screen's characters against the plain text.
void CheckLine(const std::string& stored, size_t piece) {
  const std::string device = vx::ops::DeviceText(stored);
  size_t chars = 0;
  if (!OnlyWrites(device, chars)) return;
  const vx::Screen s = Drawn(device, piece);
  const size_t written = size_t((s.Row() - 1) * vx::Screen::kCols + (s.Col() - 1)) +
                         (s.WrapPending() ? 1 : 0);
  FUZZ_CHECK(written == chars);
  std::string shown;
  for (size_t i = 0; i < written; ++i) {
    const uint8_t c = s.CharAt(int(i / vx::Screen::kCols) + 1, int(i % vx::Screen::kCols) + 1);
    if (c >= 0x20) shown.push_back(char(c));
  }
  FUZZ_CHECK(vx::Utf8ToCp437(vx::PlainTextLine(stored)) == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 13;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  FUZZ_CHECK(Events(in, in.size() + 1) == Events(in, piece));
  FUZZ_CHECK(SameScreen(Drawn(in, in.size() + 1), Drawn(in, piece)));
  for (const std::string& line : vxfuzz::Lines(in)) CheckLine(line, piece);
  return 0;
}
