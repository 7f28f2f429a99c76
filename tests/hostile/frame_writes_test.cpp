// Frames on the real vx: every key that changes the screen reaches the
// pseudo-terminal in one write, whatever curses had to send, and a key that
// changes nothing writes nothing. Write calls are counted from the
// program's /proc/PID/io (syscw counts every write the program makes, to the
// terminal and to files alike).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "hostile_pty.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

// The program's write calls and bytes written so far.
struct WriteCount {
  long calls = -1, bytes = -1;
};
WriteCount WritesOf(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  WriteCount w;
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") w.calls = value;
    if (key == "wchar:") w.bytes = value;
  }
  return w;
}

// One area of ten-line messages from a caller to All (the reader marks
// nothing received), and the sysop's pointer at message 1.
struct StepHost {
  StepHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.WriteGtmDirLines({"1 C:\\GT\\MSG1 General"});
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.CreateArea("C:\\GT\\MSG1", 0);
    for (int n = 1; n <= 8; ++n) {
      std::vector<std::string> text;
      for (int k = 1; k <= 10; ++k)
        text.push_back("Message " + std::to_string(n) + " line " + std::to_string(k) +
                       std::string(size_t(20 + (n * k) % 30), char('a' + (n + k) % 26)));
      tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(n, "Ann Writer", "All", "Topic " + std::to_string(n)),
                      text);
    }
    tree.AddPointer("C:\\GT\\MSG1", mkhost::MakePointer(1001, 1));
  }
  std::vector<std::string> Env() const {
    return {"GTPATH=C:\\GT",        "STPATH=C:\\GT",     "VX_DRIVE_C=" + dir.Path().string(),
            "TERM=xterm-256color",  "LANG=C.UTF-8",      "LC_ALL=C.UTF-8",
            "HOME=" + dir.Path().string(), "PATH=/usr/bin:/bin"};
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

// Sends a key (or a signal) and lets the answer arrive: a frame, unless the
// key changes nothing (then the program is given time to write anyway).
// Returns the program's writes for it and the bytes the terminal received.
struct Answer {
  long calls, bytes;
  size_t received;
};
Answer Press(PtyProgram& p, const std::string& key, int signal = 0, bool frame = true) {
  p.Settle(150);
  const WriteCount before = WritesOf(p.Pid());
  const size_t seen = p.Output().size();
  p.Mark();
  if (signal) kill(p.Pid(), signal);
  else p.Type(key);
  if (frame) p.WaitFor("\x1b[", 10);  // every frame moves the cursor
  p.Settle(frame ? 150 : 400);
  const WriteCount after = WritesOf(p.Pid());
  return {after.calls - before.calls, after.bytes - before.bytes, p.Output().size() - seen};
}

TEST(FrameWrites, EveryFrameIsOneWrite) {
  const std::string vx = BuildDir() + "/vx";
  if (!fs::exists(vx)) GTEST_SKIP() << "no vx program beside the tests: " << vx;
  StepHost host;
  PtyProgram p(vx, {"/n:Sam", "Sysop"}, host.Env());
  ASSERT_TRUE(p.WaitFor("Please select")) << p.Output();
  ASSERT_GE(WritesOf(p.Pid()).calls, 0) << "no write counts in /proc";

  // The main menu redrawn whole (a window-size change repaints every cell):
  // the signal's one byte on the program's own pipe, and the repaint.
  Answer menu = Press(p, "", SIGWINCH);
  EXPECT_GT(menu.received, 1000u) << "not a full repaint";
  EXPECT_EQ(menu.calls, 2) << "menu repaint of " << menu.received << " bytes";
  EXPECT_EQ(size_t(menu.bytes), menu.received + 1);

  // A key the menu does not take: nothing at all.
  Answer noop = Press(p, "x", 0, false);
  EXPECT_EQ(noop.calls, 0);
  EXPECT_EQ(noop.received, 0u);

  // The area menu drawn over the main menu, then the file menu and the
  // reader at message 1.
  Answer areas = Press(p, "1");
  EXPECT_GT(areas.received, 100u);
  EXPECT_EQ(areas.calls, 1) << "area menu of " << areas.received << " bytes";
  for (const char* k : {"1\r", "1"}) Press(p, k);
  ASSERT_TRUE(p.Output().find("T)ack") != std::string::npos) << p.Output();
  // Reader steps: the frame, and the pointer record (16 bytes) stored.
  for (int step = 0; step < 4; ++step) {
    Answer a = Press(p, "\r");
    EXPECT_GT(a.received, 200u) << "step " << step << ": the next message was not drawn";
    EXPECT_EQ(a.calls, 2) << "step " << step << ": " << a.received << " bytes to the terminal";
    EXPECT_EQ(size_t(a.bytes), a.received + 16) << "step " << step;
  }
  Answer still = Press(p, "x", 0, false);  // the reader redraws the same message
  EXPECT_EQ(still.received, 0u);
  EXPECT_EQ(still.calls, 1) << "only the pointer record";

  Press(p, "\x1b");
  p.Type("q");
  const int status = p.WaitExit();
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
}

}  // namespace
}  // namespace vx::hostile
