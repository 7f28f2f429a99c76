// Child processes for the tests: fork, exec, collect, wait by pid.
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vx::test {

// Each stream is cut to its first 4000 bytes to keep a failure message readable.
std::string ChildResult::Describe() const {
  std::string d;
  if (timedOut) d += "HUNG (killed after the time limit)\n";
  if (signal) d += "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")\n";
  if (exited) d += "exit status " + std::to_string(status) + "\n";
  d += "---- stdout ----\n" + out.substr(0, 4000) + "\n---- stderr ----\n" + err.substr(0, 4000) + "\n";
  return d;
}

bool ReadPipes(int fdA, int fdB, std::string& a, std::string& b,
               std::chrono::steady_clock::time_point deadline) {
  // Both pipes are watched together, so a child that fills one while the other is still open
  // cannot block for want of a reader.
  pollfd fds[2] = {{fdA, POLLIN, 0}, {fdB, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // Worked out again on each pass, so the deadline bounds the whole reading and steady output
    // does not extend it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // A poll that timed out or was interrupted goes round again, and the check above decides
    // whether time is up.
    if (poll(fds, 2, int(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        // poll ignores a negative descriptor, so a finished pipe is no longer watched. The
        // descriptor itself stays open for the caller to close.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? a : b).append(buf, size_t(n));
      }
    }
  }
  return true;
}

// The pipes closing does not mean the child has gone: it is polled for until
// the deadline, so a child that closed them and went on never hangs a test.
int ReapChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* killed) {
  int status = 0;
  pid_t done = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs. It is asked before the clock, so a
  // child already gone is collected even after the deadline.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(10000);
  *killed = done == 0;
  if (done == 0) {
    // SIGKILL cannot be caught or ignored, so the child ends and the blocking wait collects it,
    // leaving no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return status;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const ChildOptions& opt) {
  int outPipe[2], errPipe[2], inPipe[2];
  // O_CLOEXEC closes the original ends at exec, while the dup2 copies on 0, 1 and 2 stay open.
  // Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
    // means the directory could not be entered, 127 that exec failed.
    if (!opt.workDir.empty() && chdir(opt.workDir.c_str()) != 0) _exit(126);
    if (opt.inChild) opt.inChild();
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The name is looked up in the PATH of the calling process, not in the one passed in env.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go, or ReadPipes would never see the end of the
  // output.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  ChildResult r;
  if (pid < 0) return r;
  // The input is small; the pipe takes it whole before the child reads.
  if (!opt.input.empty() && write(inPipe[1], opt.input.data(), opt.input.size()) < 0) {
  }
  close(inPipe[1]);
  // One deadline covers reading and reaping: with 20 seconds, output that ends after 15 leaves the
  // child 5 to exit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeoutSeconds);
  r.timedOut = !ReadPipes(outPipe[0], errPipe[0], r.out, r.err, deadline);
  bool killed = false;
  const int status = ReapChild(pid, deadline, &killed);
  r.timedOut = r.timedOut || killed;
  close(outPipe[0]);
  close(errPipe[0]);
  if (WIFEXITED(status)) {
    r.exited = true;
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

std::string Python3() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace vx::test
