// Typed-field editing on any key script: each answer is at most 255
// characters, trimmed unless blanks are kept, a number when the field is
// numeric, and the cursor never leaves the grid however many Backspaces,
// wraps and scrolls the keys cause. Input: one byte of options, one byte of
// start column, then keys (byte 0 and the next byte form a special key).
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "fuzz_check.h"

namespace {

void CheckCursor(const vx::Screen& s) {
  FUZZ_CHECK(s.Row() >= 1 && s.Row() <= vx::Screen::kRows);
  FUZZ_CHECK(s.Col() >= 1 && s.Col() <= vx::Screen::kCols);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  vx::HeadlessBackend backend;
  vx::Console con(backend);
  vx::FieldOptions opt;
  const std::string prompt(data[0] & 0x20 ? 70 : 3, 'p');
  opt.prompt = prompt;
  opt.questionMark = data[0] & 1;
  opt.numeric = data[0] & 2;
  opt.stayOnRow = data[0] & 4;
  opt.keepBlanks = data[0] & 8;
  con.screen.Locate(1 + (data[1] >> 3) % 25, 1 + data[1] % 80);
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      backend.Push(vx::keys::Special(data[++i]));
    } else {
      backend.Push(std::string(1, char(data[i])));
    }
  }
  backend.onKey = [](const vx::Screen& s, const std::string&) { CheckCursor(s); };
  try {
    for (;;) {
      std::string text = vx::ReadField(con, opt);
      CheckCursor(con.screen);
      FUZZ_CHECK(text.size() <= 255);
      for (char c : text) FUZZ_CHECK(uint8_t(c) >= 32);
      if (!opt.keepBlanks && !text.empty()) FUZZ_CHECK(text.front() != ' ' && text.back() != ' ');
      if (opt.numeric && !text.empty() && !opt.keepBlanks) {
        double v = vx::TextToNumber(text);
        FUZZ_CHECK(v == v);  // a number, never NaN
      }
    }
  } catch (const vx::ScriptExhausted&) {
  }
  CheckCursor(con.screen);
  return 0;
}
