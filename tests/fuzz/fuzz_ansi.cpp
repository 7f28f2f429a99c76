// The console device on message text: whatever the bytes, the cursor stays
// on the 80x25 grid, every cell keeps a palette colour, and the interpreter's
// state carries across writes without fault. The input is written in pieces
// whose lengths come from its first byte, as lines of a message arrive.
#include <cstdint>
#include <string_view>

#include "console/ansi.h"
#include "console/screen.h"
#include "fuzz_check.h"

namespace {

void CheckCursor(const vx::Screen& s) {
  FUZZ_CHECK(s.Row() >= 1 && s.Row() <= vx::Screen::kRows);
  FUZZ_CHECK(s.Col() >= 1 && s.Col() <= vx::Screen::kCols);
  FUZZ_CHECK(s.Fg() >= 0 && s.Fg() <= 15 && s.Bg() >= 0 && s.Bg() <= 15);
}

void CheckGrid(const vx::Screen& s) {
  CheckCursor(s);
  for (int r = 1; r <= vx::Screen::kRows; ++r)
    for (int c = 1; c <= vx::Screen::kCols; ++c) {
      const vx::Cell& cell = s.At(r, c);
      FUZZ_CHECK(cell.fg <= 15 && cell.bg <= 15);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 97;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  vx::Screen screen;
  vx::AnsiDevice dev(screen);
  for (size_t at = 0; at < in.size(); at += piece) {
    dev.Write(in.substr(at, piece));
    CheckCursor(screen);
  }
  CheckGrid(screen);
  FUZZ_CHECK(dev.PendingBells() >= 0);
  // After a reset the device is back on the ground: plain text draws at the
  // cursor.
  dev.Reset();
  int row = screen.Row();
  dev.Write("\rZ");
  FUZZ_CHECK(screen.CharAt(row, 1) == 'Z');
  CheckGrid(screen);
  return 0;
}
