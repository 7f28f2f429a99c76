// The printer: VX_PRINTER names a device or file to append to, or "|command"
// to pipe into (default "|lpr"). The command text is the operator's trusted
// setting; the printed bytes only ever travel through the pipe.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/error.h"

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

// Writes all bytes to fd; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  BrokenPipeIgnored guard;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A printer fault with the operating system's reason attached.
[[noreturn]] void Fault(int number, const std::string& what) { throw RuntimeError(number, what); }

// A job piped into "/bin/sh -c COMMAND"; the command's own output is sent to
// /dev/null so it cannot scribble over the screen.
class PipeJob : public PrinterJob {
 public:
  explicit PipeJob(const std::string& command) { Start(command); }
  ~PipeJob() override { Finish(); }

  // Sends bytes down the pipe; a closed pipe is a device fault.
  void Write(std::string_view bytes) override {
    if (fd_ < 0) Fault(err::kDeviceFault, "printer job closed");
    if (int e = WriteAll(fd_, bytes); e != 0) Fault(err::kDeviceFault, "printer command: write failed");
  }

  // Ends the job: 127/126 from the shell (command missing or not runnable)
  // is 68, any other failure of the command a device fault.
  void Close() override {
    int status = Finish();
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126)) {
      Fault(err::kDeviceUnavailable, "printer command not found");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fault(err::kDeviceFault, "printer command failed");
    }
  }

 private:
  // Starts the shell with the read end of a pipe as its input.
  void Start(const std::string& command) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) Fault(err::kDeviceFault, "printer: no pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::string sh = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {sh.data(), dashC.data(), text.data(), nullptr};
    int rc = posix_spawn(&pid_, "/bin/sh", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(p[0]);
    if (rc != 0) {
      close(p[1]);
      pid_ = -1;
      Fault(err::kDeviceFault, "printer command cannot start");
    }
    fd_ = p[1];
  }

  // Closes the pipe and reaps the shell; returns its wait status.
  int Finish() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    int status = 0;
    if (pid_ > 0) {
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    return status;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
};

// A job appended to a device or file.
class FileJob : public PrinterJob {
 public:
  explicit FileJob(const std::string& path) : path_(path) { Start(); }
  ~FileJob() override {
    if (fd_ >= 0) close(fd_);
  }

  // Appends bytes; a full disk is 61, anything else a device fault.
  void Write(std::string_view bytes) override {
    if (fd_ < 0) Fault(err::kDeviceFault, "printer job closed");
    if (int e = WriteAll(fd_, bytes); e != 0) {
      Fault(e == ENOSPC || e == EDQUOT ? err::kDiskFull : err::kDeviceFault, "printer: " + path_);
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
  // Opens for append without blocking on a device that is not ready. A file
  // is created when missing; a device never is (that would put a plain file
  // into /dev).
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
    int fl = fcntl(fd_, F_GETFL);
    if (fl >= 0) fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  }

  std::string path_;
  int fd_ = -1;
};

// The printer of one setting: a pipe command or a path.
class SettingPrinter : public Printer {
 public:
  explicit SettingPrinter(std::string setting) : setting_(std::move(setting)) {}
  // Starts a job; "|" with no command is a device fault.
  std::unique_ptr<PrinterJob> Open() override {
    if (setting_.starts_with("|")) {
      std::string command = setting_.substr(1);
      if (command.find_first_not_of(" \t") == std::string::npos) {
        Fault(err::kDeviceFault, "printer: no command");
      }
      return std::make_unique<PipeJob>(command);
    }
    return std::make_unique<FileJob>(setting_);
  }

 private:
  std::string setting_;
};

}  // namespace

// VX_PRINTER, or "|lpr" when unset or empty.
std::unique_ptr<Printer> MakePrinter(const Env& env) {
  std::string setting = env.Get("VX_PRINTER").value_or("");
  if (setting.empty()) setting = "|lpr";
  return std::make_unique<SettingPrinter>(setting);
}

}  // namespace vx
