// A program run by a test in a child process of its own: started with
// exactly the arguments and environment given, its standard output and
// error collected, waited for by its pid and killed when it runs past its
// time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vx::test {

struct ChildResult {
  bool exited = false;   // ended by exit (status holds its exit status)
  int status = -1;       // the exit status
  int signal = 0;        // the signal that ended it
  bool timedOut = false; // killed after the time limit
  std::string out, err;
  // A readable account for a failure message.
  std::string Describe() const;
};

struct ChildOptions {
  int timeoutSeconds = 20;
  std::string input;              // written to its standard input
  std::function<void()> inChild;  // run in the child before exec (e.g. dropping privileges)
  std::string workDir;            // the child's working directory ("" keeps ours)
};

// Runs argv[0] (a path, or a name looked up in PATH) with argv and env.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const ChildOptions& opt = {});

// Reads two pipes from a child into a and b until the child's ends of both
// are closed or the deadline passes; false when the deadline ended it.
bool ReadPipes(int fdA, int fdB, std::string& a, std::string& b,
               std::chrono::steady_clock::time_point deadline);
// Waits for the child pid until the deadline and kills (SIGKILL) one still
// running then; *killed tells which. Returns its wait status.
int ReapChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* killed);

// The Debian python3 when it is installed, else python3 from PATH.
std::string Python3();

}  // namespace vx::test
