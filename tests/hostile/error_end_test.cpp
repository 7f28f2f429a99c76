// The real vx ending on a failure, on a pseudo-terminal: the report line as
// the system writes it, the line under it naming the file (its DOS path, the
// Linux path it was mapped to and the reason) on the screen left after the
// exit, and the error number as the exit status; a quit exits with 0. Each
// case compares the host's bytes before and after.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "hostile_pty.h"
#include "hostile_support.h"
#include "platform/file.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

std::string Session() { return BuildDir() + "/vx"; }

// The lines the terminal shows after the last appearance of text, which is
// the last screen written to the normal screen at the exit.
std::vector<std::string> LinesAfter(const std::string& out, const std::string& text) {
  std::vector<std::string> lines;
  size_t at = out.rfind(text);
  if (at == std::string::npos) return lines;
  at = out.find('\n', at);
  while (at != std::string::npos && at + 1 < out.size()) {
    size_t next = out.find('\n', at + 1);
    std::string line = out.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's CR before LF
    lines.push_back(line);
    at = next;
  }
  return lines;
}

// The line under the report as its rows show it, up to the first empty
// row: a line longer than a row is broken after a path separator (the next
// row goes on directly) or at a blank (which the break took).
std::string FileLine(const std::vector<std::string>& lines) {
  std::string line;
  for (size_t i = 0; i < lines.size() && !lines[i].empty(); ++i) {
    if (i > 0 && !line.ends_with('/') && !line.ends_with('\\')) line += ' ';
    line += lines[i];
  }
  return line;
}

struct Host {
  test::SmallHost host;
  std::vector<std::string> Env() const {
    const std::string root = fs::absolute(host.dir.Path()).string();
    return {"GTPATH=C:\\GT", "STPATH=C:\\GT", "VX_DRIVE_C=" + root, "TERM=xterm-256color",
            "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + root, "PATH=/usr/bin:/bin"};
  }
  std::string Root() const { return fs::absolute(host.dir.Path()).string(); }
};

// Types keys one by one once the main menu is up (none for an end during
// start-up), and waits for the program's end.
int RunToEnd(PtyProgram& p, const std::string& keys) {
  if (keys.empty()) return p.WaitExit(15);
  p.WaitFor("Main Menu");
  for (char k : keys) {
    p.Type(std::string(1, k));
    p.Settle(80);
  }
  return p.WaitExit(15);
}

TEST(ErrorEndOnTheRealVx, ReportFileLineAndStatus) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  struct Case {
    const char* name;
    std::function<void(Host&, std::vector<std::string>&)> prepare;
    std::vector<std::string> args;
    std::string keys;
    std::string report;
    int status;
    std::string fileLine;  // ROOT stands for the drive's directory
  } cases[] = {
      {"quit", [](Host&, std::vector<std::string>&) {}, {"/n:Sam", "Sysop"}, "4", "", 0, ""},
      {"missing .MES",
       [](Host& h, std::vector<std::string>&) {
         fs::remove(h.host.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES"));
       },
       // In maintenance mode, as a user the message is not addressed to, the
       // reader writes neither a pointer nor a received mark.
       {"/m", "/n:Ann", "Writer"}, "11\r1", "Error# 53 ShowText", 53,
       "C:\\GT\\MSG1\\GTMSGS\\00001.MES = ROOT/GT/MSG1/GTMSGS/00001.MES: No such file or directory"},
      {"missing drive mapping",
       [](Host&, std::vector<std::string>& env) {
         env[0] = "GTPATH=D:\\GT";
         env[1] = "STPATH=D:\\GT";
       },
       {"/n:Sam", "Sysop"}, "", "Error# 76 MainProgram", 76, "D:\\GT\\user.ctl: no mapping for drive D:"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    std::vector<std::string> env = h.Env();
    c.prepare(h, env);
    const Snapshot before = Take(h.host.dir.Path());
    PtyProgram p(Session(), c.args, env);
    const int st = RunToEnd(p, c.keys);
    ASSERT_TRUE(WIFEXITED(st)) << p.Output();
    EXPECT_EQ(WEXITSTATUS(st), c.status) << p.Output();
    if (!c.report.empty()) {
      std::string expected = c.fileLine;
      for (size_t at; (at = expected.find("ROOT")) != std::string::npos;) expected.replace(at, 4, h.Root());
      EXPECT_EQ(FileLine(LinesAfter(p.Output(), c.report)), expected) << p.Output();
    }
    EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
  }
}

// A terminating signal at a key wait ends the program with 128 plus the
// signal's number, as a shell reports it, never with the 0 of a quit.
TEST(ErrorEndOnTheRealVx, ASignalEndIsNoQuit) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Host h;
    PtyProgram p(Session(), {"/n:Sam", "Sysop"}, h.Env());
    ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
    kill(p.Pid(), sig);
    const int st = p.WaitExit();
    ASSERT_TRUE(WIFEXITED(st)) << p.Output();
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
  }
}

// Regression: GTPATH=C:\..\GT resolved to the parent of VX_DRIVE_C, and vx
// started on the host tree beside the drive's directory. ".." at a drive's
// root now stays at the root: the tree outside is never reached, and the
// start ends with the path named.
TEST(HostileRegression, DotDotAtADriveRootClimbsAboveTheDriveDirectory) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  Host h;  // the whole host tree lies beside the drive's directory
  const std::string root = h.Root();
  fs::create_directories(root + "/drive");
  std::vector<std::string> env = h.Env();
  env[0] = "GTPATH=C:\\..\\GT";
  env[1] = "STPATH=C:\\..\\GT";
  env[2] = "VX_DRIVE_C=" + root + "/drive";
  const Snapshot before = Take(h.host.dir.Path());
  PtyProgram p(Session(), {"/n:Sam", "Sysop"}, env);
  const int st = p.WaitExit(15);
  ASSERT_TRUE(WIFEXITED(st)) << p.Output();
  EXPECT_EQ(WEXITSTATUS(st), 76);
  EXPECT_EQ(p.Output().find("Main Menu"), std::string::npos);
  EXPECT_EQ(FileLine(LinesAfter(p.Output(), "Error# 76 MainProgram")),
            "C:\\..\\GT\\user.ctl = " + root + "/drive/GT/user.ctl: No such file or directory")
      << p.Output();
  EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
}

// A file the board holds: "held by another program" under the report, exit
// status 70, and not a byte of the host changed.
TEST(ErrorEndOnTheRealVx, AFileHeldByTheBoard) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  Host h;
  Env hostEnv = h.host.tree.MakeEnv();
  const Snapshot before = Take(h.host.dir.Path());
  HostFile board = HostFile::Open("C:\\GT\\MSG1\\message.ctl", Access::BinaryReadWriteExclusive, hostEnv);
  std::vector<std::string> env = h.Env();
  env.push_back(std::string("VX_LOCK_WAIT=") + test::kShortLockWait);
  PtyProgram p(Session(), {"/n:Sam", "Sysop"}, env);
  const int st = RunToEnd(p, "11\r1");
  ASSERT_TRUE(WIFEXITED(st)) << p.Output();
  EXPECT_EQ(WEXITSTATUS(st), 70);
  EXPECT_EQ(FileLine(LinesAfter(p.Output(), "Error# 70 RDmessageCtl")),
            "C:\\GT\\MSG1\\message.ctl = " + board.NativePath() + ": held by another program")
      << p.Output();
  board.Close();
  EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
}

}  // namespace
}  // namespace vx::hostile
