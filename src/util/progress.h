// A progress line on standard error for a command that runs long (an export
// of a large area, a check of the whole tree): shown only once the command
// has run for a while (a second unless told otherwise) and only when standard
// error is a terminal, redrawn at most ten times a second over itself, and
// blanked out when the command ends, so nothing of it stays in a log or a
// terminal's scrollback.
#pragma once

#include <chrono>
#include <string>

#include "util/util.h"

namespace vx::util {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // The clock is read through now, so that a test can move time on its own.
  using Now = Clock::time_point (*)();
  ProgressLine(Io& io, std::string prefix, Clock::duration after = std::chrono::seconds(1),
               Now now = Clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // True when a line is due now; cheap, so a loop may ask at every step.
  bool Due();
  // Draws prefix + text over the line shown before.
  void Draw(const std::string& text);

 private:
  Io& io_;
  std::string prefix_;
  Now now_;
  Clock::time_point start_, last_{};
  Clock::duration after_;
  size_t shown_ = 0;  // width of the line on the terminal
};

}  // namespace vx::util
