// Turns the bytes a terminal sends into key texts. The decoder answers
// complete, partial (wait for more bytes) or not mine; the clock is passed in
// so a lone Esc is decided after a timeout without sleeping in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // Adds a sequence the terminal announces (from its terminfo entry); it is
  // tried before the built-in table. Sequences not starting with Esc are
  // ignored so that ordinary keys keep their meaning.
  void AddSequence(std::string_view seq, std::string_view key);
  // False when the terminal sends 8-bit text (bytes 128-255 are Latin-1).
  void SetUtf8(bool on) { utf8_ = on; }

 private:
  enum class Match { Complete, Partial, NotMine };
  Match TryEscape(std::string& key, size_t& used);
  Match TryTable(std::string& key, size_t& used) const;
  Match TryCsi(std::string& key, size_t& used);
  Match TryText(std::string& key, size_t& used) const;
  Match TryUtf8(std::string& key, size_t& used) const;
  void Consume(size_t n, double now);
  void SkipLongSequence();

  std::string buf_;
  double firstByteAt_ = 0;
  bool utf8_ = true;
  bool skipping_ = false;  // inside an over-long sequence, dropping it
  std::vector<std::pair<std::string, std::string>> extra_;
};

}  // namespace vx
