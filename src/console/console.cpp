// The console: the console device's bells reach the backend's bell.
#include "console/console.h"

namespace vx {

// Interprets the bytes into the grid and sounds the bells they held.
void Console::DeviceWrite(std::string_view bytes) {
  device_.Write(bytes);
  for (int n = device_.PendingBells(); n > 0; --n) backend_.Beep();
}

}  // namespace vx
