// Directory operations: delete by DOS pattern, DOS rename, replacing a file
// through a flushed copy, and holding signals off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "harness.h"
#include "testfiles.h"
#include "platform/dirops.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

namespace fs = std::filesystem;

// Runs the DOS-style file operations against real host files. The fixture points drive C at a
// fresh temporary directory through VX_DRIVE_C, so a test hands DOS paths to the code under test
// while it creates and inspects the same files by native path. GoogleTest builds a new fixture for
// each test, so no file carries over. The last two tests fork a child and judge it from the
// parent, by the file contents or by how the child ended.
class PlatformDirOps : public ::testing::Test {
 protected:
  PlatformDirOps() : root(dir.Path().string()) {
    fs::create_directories(root + "/Msg1/GTMSGS");
    env.Set("VX_DRIVE_C", root);
  }
  std::string Native(const std::string& rel) const { return root + "/" + rel; }
  // The test:: qualifier is needed: this member hides the imported function, and an unqualified
  // call would recurse.
  void Spit(const std::string& rel, const std::string& bytes) { test::Spit(Native(rel), bytes); }
  std::string Slurp(const std::string& rel) { return test::Slurp(Native(rel)); }
  // The names left in a directory.
  std::set<std::string> Names(const std::string& rel) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Native(rel))) names.insert(e.path().filename());
    return names;
  }
  // Must stay declared before root, whose initializer reads dir.Path(); members are initialized in
  // declaration order.
  test::TempDir dir;
  std::string root;
  Env env;
};

TEST_F(PlatformDirOps, KillPatternMatchesDosWildcardsWithoutCase) {
  const std::set<std::string> files = {"00001.MES", "00001.~ME", "tempfile.~1", "a.~", "x~.txt",
                                       "00002.mes", "ab.tmp",   "abc.tmp"};
  struct Case {
    const char* pattern;
    std::set<std::string> left;
  } cases[] = {
      {"C:\\MSG1\\GTMSGS\\*.~*", {"00001.MES", "x~.txt", "00002.mes", "ab.tmp", "abc.tmp"}},
      {"c:\\msg1\\gtmsgs\\*.mes", {"00001.~ME", "tempfile.~1", "a.~", "x~.txt", "ab.tmp", "abc.tmp"}},
      {"C:\\MSG1\\GTMSGS\\??.TMP", {"00001.MES", "00001.~ME", "tempfile.~1", "a.~", "x~.txt", "00002.mes", "abc.tmp"}},
      {"C:\\MSG1\\GTMSGS\\00001.MES", {"00001.~ME", "tempfile.~1", "a.~", "x~.txt", "00002.mes", "ab.tmp", "abc.tmp"}},
      {"C:\\MSG1\\GTMSGS\\*", {}},
  };
  for (const Case& c : cases) {
    for (const std::string& f : files) Spit("Msg1/GTMSGS/" + f, "x");
    KillPattern(c.pattern, env);
    EXPECT_EQ(Names("Msg1/GTMSGS"), c.left) << c.pattern;
  }
}

TEST_F(PlatformDirOps, KillPatternErrors) {
  fs::create_directories(Native("Msg1/GTMSGS/dir.~1"));
  Spit("Msg1/GTMSGS/00001.MES", "x");
  // A directory matching the pattern is neither deleted nor counted.
  EXPECT_EQ(ErrorOf([&] { KillPattern("C:\\MSG1\\GTMSGS\\*.~*", env); }), err::kFileNotFound);
  EXPECT_TRUE(fs::exists(Native("Msg1/GTMSGS/dir.~1")));
  EXPECT_EQ(ErrorOf([&] { KillPattern("C:\\MSG1\\NOPE\\*.~*", env); }), err::kPathNotFound);
  // The fixture maps only drive C, and an unmapped drive reports the same error as a missing
  // directory.
  EXPECT_EQ(ErrorOf([&] { KillPattern("Z:\\*.~*", env); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { KillFile("C:\\MSG1\\GTMSGS\\00009.MES", env); }), err::kFileNotFound);
  KillFile("C:\\MSG1\\GTMSGS\\00001.mes", env);
  EXPECT_FALSE(fs::exists(Native("Msg1/GTMSGS/00001.MES")));
}

TEST_F(PlatformDirOps, RenameNeverReplacesAFile) {
  Spit("Msg1/a.tmp", "A");
  Spit("Msg1/b.mes", "B");
  // The target exists as b.mes, so the collision has to be found without regard to case. A plain
  // POSIX rename would replace a file of the same name silently.
  EXPECT_EQ(ErrorOf([&] { RenameFile("C:\\MSG1\\A.TMP", "C:\\MSG1\\B.MES", env); }), err::kFileExists);
  EXPECT_EQ(Slurp("Msg1/b.mes"), "B");
  EXPECT_EQ(Slurp("Msg1/a.tmp"), "A");
  EXPECT_EQ(ErrorOf([&] { RenameFile("C:\\MSG1\\NONE.TMP", "C:\\MSG1\\C.MES", env); }), err::kFileNotFound);
  RenameFile("C:\\MSG1\\A.TMP", "C:\\MSG1\\C.MES", env);
  EXPECT_EQ(Slurp("Msg1/C.MES"), "A");
  EXPECT_FALSE(fs::exists(Native("Msg1/a.tmp")));
}

TEST_F(PlatformDirOps, ReplaceThroughCopy) {
  Spit("Msg1/GTMSGS/00001.MES", "old\r\n");
  ReplaceThroughCopy("C:\\MSG1\\GTMSGS\\00001.MES", "C:\\MSG1\\GTMSGS\\mesfil.tmp", env,
                     [](TextWriter& w) { w.WriteLine("new"); });
  EXPECT_EQ(Slurp("Msg1/GTMSGS/00001.MES"), "new\r\n");
  EXPECT_EQ(Names("Msg1/GTMSGS"), std::set<std::string>{"00001.MES"});

  // A failure while the copy is written leaves the original and no copy.
  EXPECT_EQ(ErrorOf([&] {
              ReplaceThroughCopy("C:\\MSG1\\GTMSGS\\00001.MES", "C:\\MSG1\\GTMSGS\\mesfil.tmp", env,
                                 [](TextWriter& w) {
                                   w.WriteLine("half");
                                   // Thrown after a line was already written, so a partial copy
                                   // has to be discarded and the error has to reach the caller
                                   // unchanged.
                                   throw RuntimeError(err::kDiskFull);
                                 });
            }),
            err::kDiskFull);
  EXPECT_EQ(Slurp("Msg1/GTMSGS/00001.MES"), "new\r\n");
  EXPECT_EQ(Names("Msg1/GTMSGS"), std::set<std::string>{"00001.MES"});
}

TEST_F(PlatformDirOps, ReplacedFileIsAlwaysTheOldOrTheNew) {
  // A writer replaces the file over and over and is killed at some moment;
  // every read meanwhile, and the file left behind, is one whole version.
  const std::string a(100000, 'a'), b(150000, 'b');
  Spit("Msg1/GTMSGS/00001.MES", a);
  pid_t pid = fork();
  if (pid == 0) {
    try {
      for (int i = 0;; ++i) {
        ReplaceThroughCopy("C:\\MSG1\\GTMSGS\\00001.MES", "C:\\MSG1\\GTMSGS\\mesfil.tmp", env,
                           [&](TextWriter& w) { w.Write(i % 2 ? a : b); });
      }
    } catch (...) {
    }
    // Leaves without running destructors, so the child's copy of the fixture is never torn down
    // under the parent.
    _exit(1);
  }
  for (int i = 0; i < 200; ++i) {
    std::string now = Slurp("Msg1/GTMSGS/00001.MES");
    ASSERT_TRUE(now == a || now == b) << "read " << now.size() << " bytes";
  }
  kill(pid, SIGKILL);
  // Reaping the child first ensures that no replacement is still running when the file is read for
  // the last time.
  waitpid(pid, nullptr, 0);
  std::string left = Slurp("Msg1/GTMSGS/00001.MES");
  EXPECT_TRUE(left == a || left == b) << left.size();
}

TEST_F(PlatformDirOps, SignalHoldDefersTermination) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    {
      SignalHold hold;
      // Without the hold, the default action would end the child here and the parent would read 0
      // bytes instead of 4.
      raise(SIGTERM);
      raise(SIGHUP);
      if (write(ready[1], "held", 4) != 4) _exit(1);
    }
    _exit(0);  // not reached: the held signal ends the process here
  }
  // With the parent's write end closed, a child that dies early gives end of file rather than a
  // read that blocks forever.
  close(ready[1]);
  char buf[8] = {};
  EXPECT_EQ(read(ready[0], buf, sizeof buf), 4);
  close(ready[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Both signals are pending when the hold ends, and either may be the one that kills the child.
  EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP);
}

}  // namespace
}  // namespace vx
