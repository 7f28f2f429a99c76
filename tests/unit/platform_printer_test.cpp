// The printer: appending to a file, piping into a command, the two forms of
// a job, the faults of a command that fails or a device that is not there,
// and a command that never ends (the time limit, a signal while it runs).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "testfiles.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/printer.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

class PlatformPrinter : public ::testing::Test {
 protected:
  PlatformPrinter() : root(dir.Path().string()) {}
  // Prints one job through the printer VX_PRINTER names (in the form
  // VX_PRINT_FORM names, when given).
  void Print(const std::string& setting, const std::string& text, const std::string& form = "") {
    std::vector<std::string> env = {"VX_PRINTER=" + setting};
    if (!form.empty()) env.push_back("VX_PRINT_FORM=" + form);
    auto printer = MakePrinter(Env(env));
    auto job = printer->Open({}, "title");
    job->Write(text);
    job->Close();
  }
  test::TempDir dir;
  std::string root;
};

TEST_F(PlatformPrinter, FileIsAppendedTo) {
  Print(root + "/prn.txt", "first job\r\n");
  Print(root + "/prn.txt", "second job\r\n\f");
  EXPECT_EQ(Slurp(root + "/prn.txt"), "first job\r\nsecond job\r\n\f");
}

TEST_F(PlatformPrinter, CommandReceivesTheBytes) {
  Print("|cat > '" + root + "/piped.txt'", "Message  1\r\n$(not run)\r\n", "raw");
  EXPECT_EQ(Slurp(root + "/piped.txt"), "Message  1\r\n$(not run)\r\n");
}

// The stored bytes of a job (CP437, a field up to its NUL, ANSI colour, a
// full field running on without a line end) and what each target receives:
// a command plain UTF-8 lines ending in LF, a file the exact bytes, and
// VX_PRINT_FORM turning either way for any target.
TEST_F(PlatformPrinter, FormsPerTarget) {
  using namespace std::string_literals;
  const std::string job = "    From: Gr\x81\xe1"s + "e \xc9\xcd\xbb\0\r\n"s +
                          "\x1b[1;31mRot\x1b[0m \x84\x94\x9a \xb3\xc4\xda\r\n"s +
                          "    Subj: 0123456789012345678901234567890      To: x\0\r\n"s + "\r\n"s +
                          "no end"s;
  const std::string text = "    From: Grüße ╔═╗\nRot äöÜ │─┌\n"
                           "    Subj: 0123456789012345678901234567890      To: x\n\nno end\n";
  const std::string pipe = "|cat >> '" + root + "/piped.txt'", file = root + "/prn.txt";
  struct Case {
    std::string setting, form, path, expected;
  } cases[] = {
      {pipe, "", root + "/piped.txt", text},
      {pipe, "raw", root + "/piped.txt", job},
      {pipe, "TEXT", root + "/piped.txt", text},
      {file, "", file, job},
      {file, "text", file, text},
      {file, "bogus", file, job},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " form '" + c.form + "'");
    std::filesystem::remove(c.path);
    Print(c.setting, job, c.form);
    EXPECT_EQ(Slurp(c.path), c.expected);
  }
  auto printer = MakePrinter(Env(std::vector<std::string>{}));
  EXPECT_EQ(printer->Target(), "|lpr");
}

// The process id a command wrote to a file (0 when none yet).
pid_t PidIn(const std::string& path) {
  std::istringstream in(Slurp(path));
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// True once the process is gone (or a zombie of another parent), within a
// second.
bool Gone(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A command that never ends: once the time limit has passed, the job ends
// with the device timeout, whether it waited for the command's end or for
// room in a pipe the command never reads; the command's whole process group
// (here a sleep it started) is gone.
TEST_F(PlatformPrinter, TimeLimitEndsACommandThatNeverEnds) {
  struct Case {
    const char* name;
    size_t bytes;
  } cases[] = {{"waiting for the end", 100}, {"waiting for a full pipe", 4 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pidFile = root + "/sleep.pid";
    std::filesystem::remove(pidFile);
    auto printer = MakePrinter(Env({"VX_PRINTER=|sleep 30 & echo $! > '" + pidFile + "'; wait",
                                    "VX_PRINT_TIMEOUT=0.5"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] {
                auto job = printer->Open({}, "title");
                job->Write(std::string(c.bytes, 'x') + "\r\n");
                job->Close();
              }),
              err::kDeviceTimeout);
    EXPECT_GE(Seconds(start), 0.45);
    EXPECT_LT(Seconds(start), 3.0);
    const pid_t sleeper = PidIn(pidFile);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(Gone(sleeper)) << "the command's sleep " << sleeper << " still runs";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
  }
}

// A device that takes no more bytes (here a FIFO whose reader never reads)
// is waited for until the time limit: the device timeout, not a hang.
TEST_F(PlatformPrinter, DeviceThatTakesNothingTimesOut) {
  const std::string fifo = root + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = MakePrinter(Env({"VX_PRINTER=" + fifo, "VX_PRINT_TIMEOUT=0.5"}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] {
              auto job = printer->Open({}, "title");
              job->Write(std::string(4 << 20, 'x'));
              job->Close();
            }),
            err::kDeviceTimeout);
  EXPECT_GE(Seconds(start), 0.45);
  EXPECT_LT(Seconds(start), 3.0);
  close(reader);
}

// The time limit setting: a positive number of seconds, else 30. A value
// that is no such number must not become a limit that a quick command
// already overruns.
TEST_F(PlatformPrinter, TimeLimitSetting) {
  for (const char* bad : {"", "0", "-5", "abc", "2x", "nan"}) {
    SCOPED_TRACE(bad);
    auto printer = MakePrinter(Env({"VX_PRINTER=|cat >/dev/null; sleep 0.2",
                                    std::string("VX_PRINT_TIMEOUT=") + bad}));
    EXPECT_EQ(ErrorOf([&] {
                auto job = printer->Open({}, "title");
                job->Write("x\r\n");
                job->Close();
              }),
              0);
  }
}

// A signal while a command runs: the wake descriptor turns readable, the
// check throws (as the program's end does), and the dropped job ends the
// command's process group at once.
TEST_F(PlatformPrinter, WakeWhileTheCommandRunsEndsItsGroup) {
  struct Ended {};
  for (size_t bytes : {size_t(100), size_t(4 << 20)}) {
    SCOPED_TRACE(bytes);
    const std::string pidFile = root + "/sleep.pid";
    std::filesystem::remove(pidFile);
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    auto printer = MakePrinter(Env({"VX_PRINTER=|sleep 30 & echo $! > '" + pidFile + "'; wait"}));
    int checks = 0;
    PrintWait wait{wake[0], [&] {
                     ++checks;
                     throw Ended{};
                   }};
    std::thread signaller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (void)!write(wake[1], "x", 1);
    });
    const auto start = std::chrono::steady_clock::now();
    bool ended = false;
    try {
      auto job = printer->Open(wait, "title");
      job->Write(std::string(bytes, 'x') + "\r\n");
      job->Close();
    } catch (const Ended&) {
      ended = true;
    }
    signaller.join();
    close(wake[0]);
    close(wake[1]);
    EXPECT_TRUE(ended);
    EXPECT_EQ(checks, 1);
    EXPECT_LT(Seconds(start), 3.0);
    const pid_t sleeper = PidIn(pidFile);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(Gone(sleeper)) << "the command's sleep " << sleeper << " still runs";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
}

TEST_F(PlatformPrinter, Faults) {
  struct Case {
    const char* name;
    std::string setting;
    std::string text;
    int error;
  } cases[] = {
      {"command not found", "|no-such-spooler-vx", "", err::kDeviceUnavailable},
      {"command fails", "|cat >/dev/null; exit 1", "x", err::kDeviceFault},
      // The command ends without reading: the writes meet a closed pipe, and
      // SIGPIPE must not end this process.
      {"command stops reading", "|exit 0", std::string(4 << 20, 'x'), err::kDeviceFault},
      {"missing device", "/dev/no-such-printer-vx", "x", err::kDeviceUnavailable},
      {"missing directory", root + "/nodir/prn.txt", "x", err::kDeviceFault},
      {"pipe without command", "| ", "x", err::kDeviceFault},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Print(c.setting, c.text); }), c.error) << c.name;
}

// With VX_PRINTER unset (and as "|lpr") the job goes to lpr with its title
// (lpr -T), the title as one argument whatever it holds: host data never
// becomes part of the command text. A command of the operator's own gets
// the title as "$1" too. The lpr here is a stand-in on the PATH that writes
// down its arguments and input.
TEST_F(PlatformPrinter, DefaultCommandTitlesTheJob) {
  const std::string bin = root + "/bin";
  std::filesystem::create_directory(bin);
  Spit(bin + "/lpr", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$VXT_OUT/args\"\n"
                     "cat > \"$VXT_OUT/input\"\n");
  chmod((bin + "/lpr").c_str(), 0755);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  setenv("VXT_OUT", root.c_str(), 1);
  const std::string title = "Grüße $(touch '" + root + "/pwned') `id` \"q\" 'x'; exit 3, message 7";
  for (const char* setting : {"", "VX_PRINTER=", "VX_PRINTER=|lpr"}) {
    SCOPED_TRACE(setting);
    std::vector<std::string> env;
    if (*setting) env.push_back(setting);
    auto printer = MakePrinter(Env(env));
    EXPECT_EQ(printer->Target(), "|lpr");
    EXPECT_EQ(printer->Form(), PrintForm::Text);
    auto job = printer->Open({}, title);
    job->Write("Line one\r\n");
    job->Close();
    EXPECT_EQ(Slurp(root + "/args"), "[-T][" + title + "]");
    EXPECT_EQ(Slurp(root + "/input"), "Line one\n");
  }
  auto own = MakePrinter(Env({"VX_PRINTER=|lpr -P hp -T \"$1\""}));
  auto job = own->Open({}, title);
  job->Write("x\r\n");
  job->Close();
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("VXT_OUT");
  EXPECT_EQ(Slurp(root + "/args"), "[-P][hp][-T][" + title + "]");
  EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
}

TEST_F(PlatformPrinter, JobDroppedAfterFaultReapsTheCommand) {
  auto printer = MakePrinter(Env({"VX_PRINTER=|exit 0", "VX_PRINT_FORM=raw"}));
  {
    auto job = printer->Open({}, "title");
    EXPECT_EQ(ErrorOf([&] { job->Write(std::string(4 << 20, 'x')); }), err::kDeviceFault);
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
}

}  // namespace
}  // namespace vx
