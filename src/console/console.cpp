// The console: the console device's bells reach the backend's bell, and
// the key waits show the F1 overlay.
#include "console/console.h"

#include "console/keys.h"

namespace vx {

// Interprets the bytes into the grid and sounds the bells they held.
void Console::DeviceWrite(std::string_view bytes) {
  device_.Write(bytes);
  for (int n = device_.PendingBells(); n > 0; --n) backend_.Beep();
}

// A key; F1 with a help table in force shows the overlay instead.
std::string Console::WaitKey() {
  for (;;) {
    std::string key = backend_.ReadKey(true, screen);
    if (help_ == nullptr || key != keys::Special(keys::kF1)) return key;
    ShowHelp(*help_);
  }
}

// Draws the overlay, waits for any key and puts the screen back as it was;
// also when the wait ends the program, so the last screen is the real one.
void Console::ShowHelp(const KeyHelp& help) {
  const Screen saved = screen;
  DrawKeyHelp(screen, help);
  try {
    backend_.ReadKey(true, screen);
  } catch (...) {
    screen.Restore(saved);
    throw;
  }
  screen.Restore(saved);
}

}  // namespace vx
