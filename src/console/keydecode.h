// Turns the bytes a terminal sends into key texts. The decoder answers
// complete, partial (wait for more bytes) or not mine; the clock is passed in
// so a lone Esc is decided after a timeout without sleeping in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

class KeyDecoder {
 public:
  static constexpr double kEscTimeout = 0.05;  // seconds

  // Feeds raw bytes received at time now (seconds).
  void Feed(std::string_view bytes, double now);
  // Returns the next complete key text, or "" if none is complete at time
  // now. A lone Esc (or an unfinished sequence) older than the timeout is
  // delivered as Esc / dropped.
  std::string Next(double now);
  // True when bytes are held waiting for the rest of a sequence.
  bool Pending() const { return !buf_.empty(); }
  // Seconds until a pending sequence times out (for the poll timeout).
  double TimeoutLeft(double now) const;

 private:
  std::string buf_;
  double firstByteAt_ = 0;
};

}  // namespace vx
