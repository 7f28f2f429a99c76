// The console device through which message text is written: an ANSI
// interpreter that draws into the Screen. SGR colours, cursor moves, erase,
// CR LF BS TAB BEL are honoured; every other sequence (OSC, DCS, private
// modes, unknown finals) is consumed and dropped. Nothing passes through raw.
// The bytes are cut into events by the escape tokenizer the plain-text form
// shares, so both read the same text out of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/escapes.h"

namespace vx {

class Screen;

class AnsiDevice {
 public:
  explicit AnsiDevice(Screen& screen) : screen_(screen) {}
  // Interprets bytes; state carries across calls.
  void Write(std::string_view bytes);
  // Number of BEL bytes seen (the console sounds them).
  int PendingBells() { int b = bells_; bells_ = 0; return b; }
  void Reset();
  // Drops an escape sequence or string left unfinished at the end of a text
  // line, so one bad line cannot swallow the lines after it. Colours stay.
  void AbandonSequence();

 private:
  void Execute(uint8_t c);
  void Dispatch(uint8_t final, std::string_view params);
  void Sgr(std::string_view params);
  void Erase(int mode, bool wholeScreen);
  void Tab();
  void ApplyColors();

  Screen& screen_;
  EscapeTokenizer escapes_;
  int savedRow_ = 1, savedCol_ = 1;
  bool bold_ = false, reverse_ = false, blink_ = false;
  int baseFg_ = 7, baseBg_ = 0;
  int bells_ = 0;
};

}  // namespace vx
