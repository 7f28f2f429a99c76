// The console the screens use: the grid, the console device, keys, bell and
// video mode. Screens call these operations; only the backend reaches the
// terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/ansi.h"
#include "console/backend.h"
#include "console/keyhelp.h"
#include "console/screen.h"

namespace vx {

class Console {
 public:
  explicit Console(Backend& backend) : backend_(backend), device_(screen) {}

  Screen screen;

  // Read key, no wait: "" when none waits.
  std::string InKey() { return backend_.ReadKey(false, screen); }
  // Waits for a key (blocking in the kernel; the screen is shown first).
  // F1 shows the key overlay of the help table in force (see keyhelp.h)
  // and the wait goes on once it is closed.
  std::string WaitKey();
  void Beep() { backend_.Beep(); }
  // Shows the screen now, for waits that read no key (the banner's).
  void Show() { backend_.Present(screen); }
  int VideoMode() { return backend_.VideoMode(); }
  std::string VideoProblem() { return backend_.VideoProblem(); }
  // Writes one line through the console device (ANSI interpreted).
  void DeviceWrite(std::string_view bytes);
  AnsiDevice& Device() { return device_; }
  Backend& backend() { return backend_; }
  // The help table of the key waits now (nullptr: none); KeyHelpScope sets it.
  const KeyHelp* Help() const { return help_; }
  void SetHelp(const KeyHelp* help) { help_ = help; }

 private:
  void ShowHelp(const KeyHelp& help);

  Backend& backend_;
  AnsiDevice device_;
  const KeyHelp* help_ = nullptr;
};

}  // namespace vx
