// The progress line of long-running vx-util commands.
#include "util/progress.h"

#include <algorithm>
#include <ostream>

namespace vx::util {

ProgressLine::ProgressLine(Io& io, std::string prefix, Clock::duration after, Now now)
    : io_(io), prefix_(std::move(prefix)), now_(now), start_(now()), after_(after) {}

ProgressLine::~ProgressLine() {
  // Nothing is written unless Draw ran, so a short command leaves the error stream untouched.
  if (shown_ > 0) io_.err << "\r" << std::string(shown_, ' ') << "\r" << std::flush;
}

bool ProgressLine::Due() {
  if (!io_.errIsTerminal) return false;
  const Clock::time_point now = now_();
  if (now - start_ < after_) return false;
  // The 100 ms spacing applies only after a first Draw; until then last_ is not consulted.
  if (shown_ > 0 && now - last_ < std::chrono::milliseconds(100)) return false;
  last_ = now;
  return true;
}

void ProgressLine::Draw(const std::string& text) {
  std::string line = prefix_ + text;
  const size_t width = line.size();
  // Blanks cover the old tail: 15 characters after 20 get 5 more.
  if (width < shown_) line += std::string(shown_ - width, ' ');
  io_.err << "\r" << line << std::flush;
  // Never shrinks, so the destructor blanks the widest line drawn.
  shown_ = std::max(shown_, width);
}

}  // namespace vx::util
