// The printer: VX_PRINTER names a device or file to append to, or "|command"
// to pipe into (default "|lpr", run as lpr -T "$1" with the job's title). The
// command text is the operator's trusted setting; the printed bytes only ever
// travel through the pipe, and the title (which holds the area's description,
// host data) only as the command's first positional argument, never as part
// of the command text. A command
// runs in a process group of its own, under a time limit, and a job waits
// for it without ever blocking the program's end.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/command.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/plaintext.h"

namespace vx {

namespace {

// Ignores SIGPIPE for the scope, so a printer command that went away makes a
// write fail with EPIPE instead of ending the program.
class BrokenPipeIgnored {
 public:
  BrokenPipeIgnored() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &saved_);
  }
  ~BrokenPipeIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
  BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
  BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

// A printer fault with the operating system's reason attached.
[[noreturn]] void Fault(int number, const std::string& what) { throw RuntimeError(number, what); }

// Seconds on a clock that never jumps.
double Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A job piped into "/bin/sh -c COMMAND sh TITLE"; the command's own output is sent to
// /dev/null so it cannot scribble over the screen. Every wait (a full pipe,
// the command's end) sleeps in poll() on the pipe or the process, the wake
// descriptor and the time left, so a signal or the time limit ends it.
class PipeJob : public PrinterJob {
 public:
  PipeJob(const std::string& command, const std::string& title, const PrintWait& wait, double limit)
      : wait_(wait), limit_(limit), deadline_(Monotonic() + limit) {
    Start(command, title);
  }
  // A job dropped unfinished (a fault, or the program ending while the
  // command runs) ends the command's process group.
  ~PipeJob() override {
    CloseFd(fd_);
    if (pid_ > 0) EndGroup();
    CloseFd(pidFd_);
  }

  // Sends bytes down the pipe; a closed pipe is a device fault.
  void Write(std::string_view bytes) override {
    if (fd_ < 0) Fault(err::kDeviceFault, "printer job closed");
    BrokenPipeIgnored guard;
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
      } else if (n < 0 && errno == EAGAIN) {
        WaitFor(fd_, POLLOUT);
      } else if (n < 0 && errno == EINTR) {
        Wake();
      } else {
        Fault(err::kDeviceFault, "printer command: write failed");
      }
    }
  }

  // Ends the job: 127/126 from the shell (command missing or not runnable)
  // is 68, any other failure of the command a device fault.
  void Close() override {
    CloseFd(fd_);
    const int status = WaitExit();
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126)) {
      Fault(err::kDeviceUnavailable, "printer command not found");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fault(err::kDeviceFault, "printer command failed");
    }
  }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Starts the shell in a group of its own with the read end of a pipe as
  // its input and the title as its "$1".
  void Start(const std::string& command, const std::string& title) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) Fault(err::kDeviceFault, "printer: no pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::string sh = "/bin/sh", dashC = "-c", text = command, name = "sh", first = title;
    char* argv[] = {sh.data(), dashC.data(), text.data(), name.data(), first.data(), nullptr};
    // A process group of its own, so it can be ended whole and the
    // terminal's Ctrl-C stays the program's.
    ChildSpawnAttributes attrs(true);
    int rc = posix_spawn(&pid_, "/bin/sh", &fa, attrs.get(), argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(p[0]);
    if (rc != 0) {
      close(p[1]);
      pid_ = -1;
      Fault(err::kDeviceFault, "printer command cannot start");
    }
    fd_ = p[1];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    pidFd_ = int(syscall(SYS_pidfd_open, pid_, 0));  // -1 on old kernels: polled then
  }

  // Acts on a wake-up: the check throws when the program is to end.
  void Wake() {
    if (wait_.check) wait_.check();
  }

  // Sleeps until fd is ready for events, the wake descriptor turns readable
  // (the check runs) or the time limit passes (the device-timeout fault).
  // Without a descriptor (fd < 0) sleeps a short while.
  void WaitFor(int fd, short events) {
    const double left = deadline_ - Monotonic();
    if (left <= 0) TimeOut();
    int timeout = int(std::ceil(left * 1000.0));
    if (fd < 0) timeout = std::min(timeout, 20);
    pollfd fds[2] = {{fd, events, 0}, {wait_.wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) Fault(err::kDeviceFault, "printer: poll failed");
    if (n < 0 || (fds[1].revents & POLLIN)) Wake();
  }

  // Waits for the shell to end; returns its wait status.
  int WaitExit() {
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (r < 0 && errno != EINTR) {
        pid_ = -1;
        return status;
      }
      WaitFor(pidFd_, POLLIN);
    }
  }

  [[noreturn]] void TimeOut() {
    EndGroup();
    char secs[32];
    std::snprintf(secs, sizeof secs, "%g", limit_);
    Fault(err::kDeviceTimeout, std::string("printer command still running after ") + secs + " s");
  }

  // Ends the command's process group: SIGTERM, up to half a second to go,
  // then SIGKILL; the shell is reaped.
  void EndGroup() {
    const pid_t group = pid_;
    kill(-group, SIGTERM);
    const double until = Monotonic() + 0.5;
    int status = 0;
    while (waitpid(group, &status, WNOHANG) == 0 && Monotonic() < until) {
      timespec nap{0, 10 * 1000 * 1000};
      nanosleep(&nap, nullptr);
    }
    kill(-group, SIGKILL);
    while (waitpid(group, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  PrintWait wait_;
  double limit_;
  double deadline_;
  int fd_ = -1;
  int pidFd_ = -1;
  pid_t pid_ = -1;
};

// A job in the text form: the bytes written are cut at each CR LF, every
// line goes on as plain UTF-8 ending in LF, and a last line without CR LF is
// ended at Close.
class TextFormJob : public PrinterJob {
 public:
  explicit TextFormJob(std::unique_ptr<PrinterJob> inner) : inner_(std::move(inner)) {}

  void Write(std::string_view bytes) override {
    pending_.append(bytes);
    std::string out;
    size_t start = 0;
    for (size_t end; (end = pending_.find("\r\n", start)) != std::string::npos; start = end + 2) {
      out += PlainTextLine(std::string_view(pending_).substr(start, end - start));
      out += '\n';
    }
    pending_.erase(0, start);
    if (!out.empty()) inner_->Write(out);
  }

  void Close() override {
    if (!pending_.empty()) {
      std::string last = PlainTextLine(pending_) + "\n";
      pending_.clear();
      inner_->Write(last);
    }
    inner_->Close();
  }

 private:
  std::unique_ptr<PrinterJob> inner_;
  std::string pending_;
};

// A job appended to a device or file. A device that takes no more bytes (a
// printer off line, a FIFO nobody reads) is waited for like a print command:
// in poll() with the wake descriptor, until the time limit (error 24).
class FileJob : public PrinterJob {
 public:
  FileJob(const std::string& path, const PrintWait& wait, double limit)
      : path_(path), wait_(wait), deadline_(Monotonic() + limit) {
    Start();
  }
  ~FileJob() override {
    if (fd_ >= 0) close(fd_);
  }

  // Appends bytes; a full disk is 61, a device not ready in time 24,
  // anything else a device fault.
  void Write(std::string_view bytes) override {
    if (fd_ < 0) Fault(err::kDeviceFault, "printer job closed");
    BrokenPipeIgnored guard;
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
        continue;
      }
      const int e = n < 0 ? errno : EIO;
      if (e == EAGAIN) {
        WaitForRoom();
      } else if (e == EINTR) {
        if (wait_.check) wait_.check();
      } else {
        Fault(e == ENOSPC || e == EDQUOT ? err::kDiskFull : err::kDeviceFault, "printer: " + path_);
      }
    }
  }

  // Closes the device or file.
  void Close() override {
    if (fd_ < 0) return;
    int rc = close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) Fault(err::kDeviceFault, "printer: " + path_);
  }

 private:
  // Opens for append without blocking on a device that is not ready (and
  // writes without blocking, see Write). A file is created when missing; a
  // device never is (that would put a plain file into /dev).
  void Start() {
    const bool device = path_.starts_with("/dev/");
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (device ? 0 : O_CREAT);
    fd_ = open(path_.c_str(), flags, 0666);
    if (fd_ < 0) {
      int e = errno;
      bool missingDevice = e == ENOENT && device;
      if (missingDevice || e == ENXIO || e == ENODEV) Fault(err::kDeviceUnavailable, "printer: " + path_);
      Fault(err::kDeviceFault, "printer: " + path_);
    }
  }

  // Sleeps until the device takes bytes again, a wake-up (the check runs)
  // or the time limit.
  void WaitForRoom() {
    const double left = deadline_ - Monotonic();
    if (left <= 0) Fault(err::kDeviceTimeout, "printer: " + path_ + " not ready in time");
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {wait_.wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, int(std::ceil(left * 1000.0)));
    if (n < 0 && errno != EINTR) Fault(err::kDeviceFault, "printer: poll failed");
    if ((n < 0 || (fds[1].revents & POLLIN)) && wait_.check) wait_.check();
  }

  std::string path_;
  PrintWait wait_;
  double deadline_;
  int fd_ = -1;
};

// The default print command: lpr with the job's title, so each print is a
// job of its own name in the spooler's listing (and a file of its own where
// the queue writes PDF files named after the title).
constexpr const char* kDefaultCommand = "lpr -T \"$1\"";

// The printer of one setting: a pipe command or a path, in one form.
class SettingPrinter : public Printer {
 public:
  SettingPrinter(std::string setting, PrintForm form, double limit)
      : setting_(std::move(setting)), form_(form), limit_(limit) {}
  // Starts a job; "|" with no command is a device fault.
  std::unique_ptr<PrinterJob> Open(const PrintWait& wait, const std::string& title) override {
    std::unique_ptr<PrinterJob> job;
    if (setting_.starts_with("|")) {
      std::string command = setting_ == "|lpr" ? kDefaultCommand : setting_.substr(1);
      if (command.find_first_not_of(" \t") == std::string::npos) {
        Fault(err::kDeviceFault, "printer: no command");
      }
      job = std::make_unique<PipeJob>(command, title, wait, limit_);
    } else {
      job = std::make_unique<FileJob>(setting_, wait, limit_);
    }
    if (form_ == PrintForm::Text) job = TextFormJobOf(std::move(job));
    return job;
  }
  std::string Target() const override { return setting_; }
  PrintForm Form() const override { return form_; }

 private:
  std::string setting_;
  PrintForm form_;
  double limit_;
};

// Lower-cases A-Z.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// VX_PRINT_TIMEOUT as a positive number of seconds, else the default.
double TimeLimit(const Env& env) {
  const std::string text = env.Get("VX_PRINT_TIMEOUT").value_or("");
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || !(v > 0) || !std::isfinite(v)) {
    return kPrintTimeoutSeconds;
  }
  return v;
}

}  // namespace

std::unique_ptr<PrinterJob> TextFormJobOf(std::unique_ptr<PrinterJob> inner) {
  return std::make_unique<TextFormJob>(std::move(inner));
}

// VX_PRINTER, or "|lpr" when unset or empty; the form of VX_PRINT_FORM, else
// text for a command (a spooler reads text) and raw for a device or file (a
// line printer's bytes).
std::unique_ptr<Printer> MakePrinter(const Env& env) {
  std::string setting = env.Get("VX_PRINTER").value_or("");
  if (setting.empty()) setting = "|lpr";
  const std::string form = Lower(env.Get("VX_PRINT_FORM").value_or(""));
  PrintForm f = setting.starts_with("|") ? PrintForm::Text : PrintForm::Raw;
  if (form == "text") f = PrintForm::Text;
  if (form == "raw") f = PrintForm::Raw;
  return std::make_unique<SettingPrinter>(setting, f, TimeLimit(env));
}

}  // namespace vx
