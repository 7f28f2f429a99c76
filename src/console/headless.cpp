// The scripted backend of the tests.
#include "console/headless.h"

#include "console/screen.h"

namespace vx {

// Queues one key per character of the text.
void HeadlessBackend::PushText(const std::string& text) {
  for (char c : text) Push(std::string(1, c));
}

// Hands out the next scripted key. A poll may first answer "" emptyPolls
// times; a blocking read with nothing left fails the test with the screen.
std::string HeadlessBackend::ReadKey(bool wait, const Screen& screen) {
  if (wait) {
    ++waits;
    if (keys_.empty()) throw ScriptExhausted(screen.Dump());
  } else {
    if (emptyLeft_ < emptyPolls) {
      ++emptyLeft_;
      return {};
    }
    if (keys_.empty()) return {};
  }
  emptyLeft_ = 0;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  if (onKey) onKey(screen, key);
  return key;
}

}  // namespace vx
