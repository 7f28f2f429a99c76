// The printer: appending to a file, piping into a command, and the faults of
// a command that fails or a device that is not there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
  // Prints one job through the printer VX_PRINTER names.
  void Print(const std::string& setting, const std::string& text) {
    auto printer = MakePrinter(Env({"VX_PRINTER=" + setting}));
    auto job = printer->Open();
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
  Print("|cat > '" + root + "/piped.txt'", "Message  1\r\n$(not run)\r\n");
  EXPECT_EQ(Slurp(root + "/piped.txt"), "Message  1\r\n$(not run)\r\n");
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

TEST_F(PlatformPrinter, JobDroppedAfterFaultReapsTheCommand) {
  auto printer = MakePrinter(Env({"VX_PRINTER=|exit 0"}));
  {
    auto job = printer->Open();
    EXPECT_EQ(ErrorOf([&] { job->Write(std::string(4 << 20, 'x')); }), err::kDeviceFault);
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
}

}  // namespace
}  // namespace vx
