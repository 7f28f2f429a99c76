// What the console needs from the world outside the grid: keys, the bell, the
// video mode and handing the terminal to another program. The curses terminal
// and the headless test backend implement it.
#pragma once

#include <string>

namespace vx {

class Screen;

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns the next key text. With wait false returns "" at once when no key
  // waits; with wait true blocks (in the kernel, never spinning) until a key
  // arrives. Before blocking the backend shows the screen.
  virtual std::string ReadKey(bool wait, const Screen& screen) = 0;
  virtual void Beep() = 0;
  // 3 for an 80x25 colour text screen; a number outside 0-6 otherwise.
  virtual int VideoMode() = 0;
  // One more line explaining an unusable screen ("" when usable).
  virtual std::string VideoProblem() { return {}; }
  // Hands the terminal to a program that is about to run, and takes it back.
  virtual void Suspend() {}
  virtual void Resume() {}
  // Shows the screen now (used before a program ends).
  virtual void Present(const Screen&) {}
  // For waits that read no key (a print command running): a descriptor that
  // turns readable when a signal asks for the program's attention (-1: none),
  // and the check that acts on it, throwing when the program is to end.
  virtual int SignalFd() const { return -1; }
  virtual void CheckSignals() {}
};

}  // namespace vx
