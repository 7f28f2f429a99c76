// The key decoder on any bytes at any times: every key it gives is one
// character (never NUL) or NUL and a scan code, it never waits longer than
// its timeout, and held bytes are always decided once the timeout has run.
// Input: chunks of [delay in ms, length, bytes...].
#include <cstdint>
#include <string>

#include "console/keydecode.h"
#include "console/keys.h"
#include "fuzz_check.h"

namespace {

void CheckKey(const std::string& k) {
  FUZZ_CHECK(k.size() == 1 || vx::keys::IsSpecial(k));
  if (k.size() == 1) FUZZ_CHECK(k[0] != '\0');
}

// Takes every key complete at time now.
void Drain(vx::KeyDecoder& d, double now) {
  for (int guard = 0;; ++guard) {
    FUZZ_CHECK(guard < 1 << 20);
    std::string k = d.Next(now);
    if (k.empty()) break;
    CheckKey(k);
  }
  double left = d.TimeoutLeft(now);
  // (firstByte + timeout) - now rounds a little above the timeout at times.
  FUZZ_CHECK(left >= 0 && left <= vx::KeyDecoder::kEscTimeout + 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::KeyDecoder d;
  if (size > 0 && data[0] & 1) d.SetUtf8(false);
  // Sequences a terminfo entry may name, some overlapping the built-in table.
  d.AddSequence("\x1b[A", vx::keys::Special(vx::keys::kUp));
  d.AddSequence("\x1bOw", vx::keys::Special(vx::keys::kHome));
  d.AddSequence("\x1b[1;5D", vx::keys::Special(vx::keys::kLeft));
  d.AddSequence("x", "y");  // not an escape: ignored
  double now = 1000.0;
  size_t at = size > 0 ? 1 : 0;
  while (at + 2 <= size) {
    now += data[at] / 1000.0;
    size_t len = data[at + 1];
    at += 2;
    if (len > size - at) len = size - at;
    d.Feed(std::string(reinterpret_cast<const char*>(data) + at, len), now);
    at += len;
    Drain(d, now);
  }
  Drain(d, now + 1.0);
  FUZZ_CHECK(!d.Pending());
  return 0;
}
