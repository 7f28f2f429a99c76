// The real vx on a pseudo-terminal: started with forkpty, typed at, and
// every byte it writes kept for inspection. Used by the terminal-safety
// tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vx::hostile {

// The directory of the built programs: VX_BUILD_DIR, else the directory of
// the running test program.
std::string BuildDir();

class PtyProgram {
 public:
  // Starts program with args and exactly the environment entries env, on an
  // 80x25 pseudo-terminal.
  PtyProgram(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env);
  ~PtyProgram();

  // Sends bytes as typed keys.
  void Type(const std::string& bytes);
  // Reads output until text appears in what arrived since the last mark, or
  // seconds pass; true when it appeared.
  bool WaitFor(const std::string& text, double seconds = 10);
  // Reads output until none arrives for quietMs (at most seconds).
  void Settle(int quietMs = 120, double seconds = 3);
  // Forgets nothing, but later WaitFor calls look only at newer output.
  void Mark() { mark_ = out_.size(); }
  // Reads until the program ends (or seconds pass); its wait status, or -1.
  int WaitExit(double seconds = 10);
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return out_; }

 private:
  bool Pump(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  size_t mark_ = 0;
  int status_ = -1;
};

// What in the bytes a terminal received could make it act on its own: OSC,
// DCS, APC, PM and SOS strings, C1 controls (as code points of the UTF-8
// text, or as raw bytes that are no UTF-8), C0 controls other than BEL, BS,
// TAB, LF and CR, escape sequences other than the renderer's own, and
// control sequences that ask the terminal to report or change something
// (device status, attributes, window reports). One line per finding, with its
// offset; empty when the output is clean.
std::vector<std::string> UnsafeSequences(const std::string& output);

}  // namespace vx::hostile
