// A backend for tests: keys come from a script, beeps are counted, the video
// mode is settable. When the program waits for a key the script does not
// have, ReadKey throws ScriptExhausted carrying the screen dump, so a test
// fails at once instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"

namespace vx {

struct ScriptExhausted : std::runtime_error {
  explicit ScriptExhausted(const std::string& dump)
      : std::runtime_error("key script ran out while the program waited; screen:\n" + dump) {}
};

class HeadlessBackend : public Backend {
 public:
  // Queues keys: each string is one key text ("a", "\r", keys::Special(72)).
  void Push(const std::string& key) { keys_.push_back(key); }
  void PushText(const std::string& text);  // one key per character
  void PushKeys(const std::vector<std::string>& ks) { for (auto& k : ks) Push(k); }
  size_t Remaining() const { return keys_.size(); }

  std::string ReadKey(bool wait, const Screen& screen) override;
  void Beep() override { ++beeps; }
  int VideoMode() override { return videoMode; }
  std::string VideoProblem() override { return videoProblem; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }

  int beeps = 0;
  int videoMode = 3;
  std::string videoProblem;
  int suspends = 0, resumes = 0;
  int waits = 0;  // how many blocking reads were made
  // Called before each key is handed out (tests use it to act between keys).
  std::function<void(const Screen&, const std::string& key)> onKey;
  // A no-wait poll returns "" this many times before the next key (to test
  // polling loops).
  int emptyPolls = 0;

 private:
  std::deque<std::string> keys_;
  int emptyLeft_ = 0;
};

}  // namespace vx
