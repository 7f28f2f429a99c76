// The console device through which message text is written: an ANSI
// interpreter that draws into the Screen. SGR colours, cursor moves, erase,
// CR LF BS TAB BEL are honoured; every other sequence (OSC, DCS, private
// modes, unknown finals) is consumed and dropped. Nothing passes through raw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  enum class State { Ground, Esc, EscIntermediate, Csi, CsiIgnore, String, StringEsc };
  // Longest parameter text kept; a longer one drops the whole sequence.
  static constexpr size_t kMaxParams = 64;

  void Byte(uint8_t c);
  void OnGround(uint8_t c);
  void OnEsc(uint8_t c);
  void OnCsi(uint8_t c);
  void Execute(uint8_t c);
  void Dispatch(uint8_t final);
  void Sgr();
  void Erase(int mode, bool wholeScreen);
  void Tab();
  void ApplyColors();
  size_t ParamCount() const;
  int Param(size_t i, int dflt) const;

  Screen& screen_;
  State state_ = State::Ground;
  std::string params_;
  bool privateMarker_ = false;
  int savedRow_ = 1, savedCol_ = 1;
  bool bold_ = false, reverse_ = false, blink_ = false;
  int baseFg_ = 7, baseBg_ = 0;
  int bells_ = 0;
};

}  // namespace vx
