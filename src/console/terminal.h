// The one renderer: draws the grid on the real terminal through ncursesw,
// sending only changes, decodes keys, and restores the terminal on every way
// out. Nothing else includes curses.
#pragma once

#include <memory>
#include <string>

#include "console/backend.h"

namespace vx {

class Terminal : public Backend {
 public:
  // The controlling terminal (standard input and output when both are one,
  // otherwise /dev/tty) with the terminal type from TERM and the colours
  // from VX_COLORS (8, 16 or 256 whatever the type claims; otherwise the
  // type's own).
  Terminal();
  // Explicit descriptors, terminal type and colours (0: the type's own);
  // tests drive a pseudo-terminal.
  Terminal(int inFd, int outFd, const std::string& term, int colours = 0);
  ~Terminal() override;
  // Starts curses; returns false when there is no terminal.
  bool Start();
  // Restores the terminal and prints the last screen's non-blank rows to the
  // normal screen. Safe to call more than once.
  void Stop(const Screen* last);

  std::string ReadKey(bool wait, const Screen& screen) override;
  void Beep() override;
  int VideoMode() override;
  std::string VideoProblem() override;
  void Suspend() override;
  void Resume() override;
  void Present(const Screen& screen) override;
  int SignalFd() const override;
  // Throws Interrupted for SIGTERM/SIGHUP/SIGINT; takes a new size.
  void CheckSignals() override;
  // Forces the next Present to repaint every cell.
  void Invalidate();
  // True once SIGTERM/SIGHUP/SIGINT arrived; ReadKey then throws Interrupted.
  bool Interrupted() const;

  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
};

// Thrown out of ReadKey when a terminating signal arrives while waiting.
struct Interrupted {
  int signal;
};

}  // namespace vx
