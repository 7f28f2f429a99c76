// Host files: creation rules of each mode, positioned reads and writes,
// errors, and sharing between two processes through the share-byte locks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "testfiles.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The retry of a test that checks a refusal, not the wait (the sharing
// modes' test below times the default second).
constexpr double kShortWait = 0.1;

// Runs body in a child process and returns its exit code (255 when it threw
// something other than a RuntimeError, 254 when it died).
template <typename F>
int InChild(F&& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 255;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// Leaves root for an ordinary user, so file permissions count.
void DropPrivileges() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(253);
}

// Another process holding a file open with one mode until destroyed, as the
// running board would.
class Holder {
 public:
  Holder(const std::string& path, Access access, bool unprivileged = false) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);  // else the release never reads as end of file
      if (unprivileged) DropPrivileges();
      char ok = '0';
      try {
        HostFile f = HostFile::OpenNative(path, access);
        ok = '1';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        char c;
        if (read(release[0], &c, 1) < 0) _exit(1);
      } catch (...) {
        if (write(ready[1], &ok, 1) != 1) _exit(1);
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = '0';
    if (read(ready[0], &c, 1) != 1) c = '0';
    close(ready[0]);
    opened_ = c == '1';
  }
  ~Holder() {
    close(release_);
    waitpid(pid_, nullptr, 0);
  }
  bool Opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

class PlatformFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir.Path() / name).string(); }
  test::TempDir dir;
};

TEST_F(PlatformFile, MissingFileIsCreatedForBinaryButNotForLineInput) {
  const Access creating[] = {Access::BinaryReadDenyWrite, Access::RecordReadDenyWrite,
                             Access::BinaryReadWriteExclusive, Access::BinaryWriteExclusive,
                             Access::BinaryReadCompat, Access::TextOutputExclusive,
                             Access::TextAppend};
  int n = 0;
  for (Access a : creating) {
    std::string p = Path("new" + std::to_string(n++));
    HostFile f = HostFile::OpenNative(p, a);
    EXPECT_EQ(f.Length(), 0);
    EXPECT_TRUE(fs::exists(p));
  }
  for (Access a : {Access::TextInputDenyWrite, Access::TextInputExclusive, Access::TextInputCompat}) {
    EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("absent.txt"), a); }), err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("nodir/absent.txt"), a); }), err::kPathNotFound);
  }
  EXPECT_FALSE(fs::exists(Path("absent.txt")));
  EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("nodir/x"), Access::BinaryReadDenyWrite); }),
            err::kPathNotFound);
}

TEST_F(PlatformFile, DirectoryOrFifoOpenedAsFileIs75) {
  fs::create_directory(Path("sub"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  for (Access a : {Access::BinaryReadDenyWrite, Access::BinaryReadWriteExclusive, Access::TextInputCompat}) {
    EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("sub"), a); }), err::kAccess);
    // Without O_NONBLOCK this open would wait for a writer forever.
    EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("fifo"), a); }), err::kAccess);
  }
}

TEST_F(PlatformFile, RecordReadPastEndFillsZerosAndNegativeOffsetIs63) {
  Spit(Path("m.ctl"), "0123456789");
  HostFile f = HostFile::OpenNative(Path("m.ctl"), Access::BinaryReadDenyWrite);
  std::vector<uint8_t> buf(16, 0xAA);
  f.ReadAt(6, buf);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "6789");
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 4, buf.end()), std::vector<uint8_t>(12, 0));
  std::fill(buf.begin(), buf.end(), 0xAA);
  f.ReadAt(1000, buf);
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(f.ReadSome(8, buf), 2u);
  EXPECT_EQ(ErrorOf([&] { f.ReadAt(-1, buf); }), err::kBadRecord);

  HostFile w = HostFile::OpenNative(Path("w.ctl"), Access::BinaryReadWriteExclusive);
  const uint8_t rec[] = {1, 2, 3};
  EXPECT_EQ(ErrorOf([&] { w.WriteAt(-128, rec); }), err::kBadRecord);
  w.WriteAt(4, rec);  // the gap before a record written past the end reads as zeros
  w.Append(rec);
  EXPECT_EQ(Slurp(Path("w.ctl")), std::string("\0\0\0\0\1\2\3\1\2\3", 10));
  EXPECT_EQ(w.Length(), 10);
}

TEST_F(PlatformFile, ClosedFileIs52) {
  HostFile f;
  std::vector<uint8_t> buf(4);
  EXPECT_EQ(ErrorOf([&] { f.ReadAt(0, buf); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { f.Length(); }), err::kBadFileName);
}

TEST_F(PlatformFile, FileSizeLimitReportsDiskFull) {
  // A file size limit makes the kernel refuse the write the way a full disk
  // does; the child ignores SIGXFSZ so the write fails instead of killing it.
  std::string p = Path("big.ctl");
  int code = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    HostFile f = HostFile::OpenNative(p, Access::BinaryWriteExclusive);
    std::vector<uint8_t> rec(128, 'x');
    int first = ErrorOf([&] { f.WriteAt(4096, rec); });
    TextWriter w = TextWriter::OpenNative(p + ".txt", Access::TextOutputExclusive);
    int second = ErrorOf([&] {
      for (int i = 0; i < 1000; ++i) w.WriteLine(std::string(100, 'y'));
      w.Close();
    });
    return first == err::kDiskFull && second == err::kDiskFull ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

struct SharePair {
  const char* name;
  Access held;
  Access tried;
  bool conflict;
};

TEST_F(PlatformFile, SharingModesBetweenTwoProcesses) {
  const SharePair pairs[] = {
      {"deny write vs exclusive", Access::BinaryReadDenyWrite, Access::BinaryReadWriteExclusive, true},
      {"exclusive vs exclusive", Access::BinaryReadWriteExclusive, Access::BinaryWriteExclusive, true},
      {"exclusive vs deny write", Access::BinaryWriteExclusive, Access::RecordReadDenyWrite, true},
      {"append vs line input deny write", Access::TextAppend, Access::TextInputDenyWrite, true},
      {"deny write vs deny write", Access::RecordReadDenyWrite, Access::TextInputDenyWrite, false},
      {"compatibility vs exclusive", Access::BinaryReadCompat, Access::BinaryReadWriteExclusive, false},
      {"exclusive vs compatibility", Access::BinaryReadWriteExclusive, Access::BinaryReadCompat, false},
      {"exclusive vs line input compatibility", Access::TextInputExclusive, Access::TextInputCompat, false},
  };
  Spit(Path("shared.ctl"), "data");
  bool firstConflict = true;
  for (const SharePair& p : pairs) {
    Holder other(Path("shared.ctl"), p.held);
    ASSERT_TRUE(other.Opened()) << p.name;
    // The first conflict waits the default second; the others a tenth of it.
    const double wait = firstConflict || !p.conflict ? kDefaultLockWait : 0.1;
    auto start = Clock::now();
    int code = ErrorOf([&] { HostFile::OpenNative(Path("shared.ctl"), p.tried, wait); });
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    if (p.conflict) {
      firstConflict = false;
      EXPECT_EQ(code, err::kPermission) << p.name;
      EXPECT_GT(waited, 0.8 * wait) << p.name;  // retried for about the wait given
      EXPECT_LT(waited, 3.0 * wait) << p.name;
    } else {
      EXPECT_EQ(code, 0) << p.name;
      EXPECT_LT(waited, 0.5) << p.name;
    }
  }
}

// VX_LOCK_WAIT sets the retry of a held file in seconds; anything that is not
// a number from 0 to 3600 keeps the default second.
TEST(PlatformEnv, LockWaitFromTheEnvironment) {
  const struct {
    const char* value;
    double wait;
  } cases[] = {{"0.25", 0.25}, {"0", 0.0}, {"30", 30.0}, {"", 1.0},
               {"abc", 1.0}, {"-1", 1.0}, {"5s", 1.0}, {"3601", 1.0}};
  for (const auto& c : cases) {
    Env env({std::string("VX_LOCK_WAIT=") + c.value});
    EXPECT_DOUBLE_EQ(env.LockWait(), c.wait) << c.value;
    Env set;
    set.Set("VX_LOCK_WAIT", c.value);
    EXPECT_DOUBLE_EQ(set.LockWait(), c.wait) << c.value;
  }
  EXPECT_DOUBLE_EQ(Env().LockWait(), kDefaultLockWait);
}

TEST_F(PlatformFile, RefusedTextOutputLeavesTheFileIntact) {
  // The emptying happens only once the lock is held.
  Spit(Path("mesfil.tmp"), "someone else's text\r\n");
  Holder other(Path("mesfil.tmp"), Access::TextInputDenyWrite);
  ASSERT_TRUE(other.Opened());
  EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("mesfil.tmp"), Access::TextOutputExclusive, kShortWait); }),
            err::kPermission);
  EXPECT_EQ(Slurp(Path("mesfil.tmp")), "someone else's text\r\n");
}

TEST_F(PlatformFile, LockIsReleasedWithTheFile) {
  Spit(Path("m.ctl"), "x");
  {
    Holder other(Path("m.ctl"), Access::BinaryReadWriteExclusive);
    ASSERT_TRUE(other.Opened());
  }
  EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("m.ctl"), Access::BinaryReadWriteExclusive); }), 0);
}

TEST_F(PlatformFile, ReadOnlyFileOpenedExclusively) {
  Spit(Path("ro.bbs"), "line\r\n");
  chmod(Path("ro.bbs").c_str(), 0444);
  chmod(dir.Path().c_str(), 0755);
  // Read and write access is refused outright by the file's permissions.
  int code = InChild([&] {
    DropPrivileges();
    return ErrorOf([&] { HostFile::OpenNative(Path("ro.bbs"), Access::BinaryReadWriteExclusive); });
  });
  EXPECT_EQ(code, err::kPermission);
  // Line input, exclusive, falls back to a read lock: readers that deny write
  // still share it, writers are kept out.
  Holder other(Path("ro.bbs"), Access::TextInputExclusive, /*unprivileged=*/true);
  ASSERT_TRUE(other.Opened());
  chmod(Path("ro.bbs").c_str(), 0644);
  EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("ro.bbs"), Access::RecordReadDenyWrite); }), 0);
  auto start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { HostFile::OpenNative(Path("ro.bbs"), Access::BinaryWriteExclusive, kShortWait); }),
            err::kPermission);
  EXPECT_GT(std::chrono::duration<double>(Clock::now() - start).count(), 0.8 * kShortWait);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST_F(PlatformFile, WorkClaimsExcludeEachOtherButNotTheFilesOpens) {
  Spit(Path("message.ctl"), std::string(256, '\0'));
  auto mine = WorkFileClaim::TryClaim(Path("message.ctl"), 42);
  ASSERT_TRUE(mine.has_value());
  // Another process: the same claim is refused at once, another slot is
  // free, and the file itself still opens exclusively (the board is not
  // kept out of it).
  EXPECT_EQ(InChild([&] { return WorkFileClaim::TryClaim(Path("message.ctl"), 42) ? 1 : 0; }), 0);
  EXPECT_EQ(InChild([&] { return WorkFileClaim::TryClaim(Path("message.ctl"), 43) ? 1 : 0; }), 1);
  EXPECT_EQ(InChild([&] {
              HostFile::OpenNative(Path("message.ctl"), Access::BinaryReadWriteExclusive);
              return 1;
            }),
            1);
  mine.reset();
  EXPECT_EQ(InChild([&] { return WorkFileClaim::TryClaim(Path("message.ctl"), 42) ? 1 : 0; }), 1);
}

TEST_F(PlatformFile, AnOpenThatWaitedWhileTheFileWasReplacedOpensTheNewFile) {
  // A copy is held exclusively, then renamed over its target while another
  // process waits for the copy's lock: that process must get a fresh copy
  // at the path, not the renamed file.
  Spit(Path("tempfile.vx"), "held copy");
  Spit(Path("00042.TMP"), "old text");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    HostFile held = HostFile::OpenNative(Path("tempfile.vx"), Access::TextOutputExclusive);
    if (write(ready[1], "1", 1) != 1) _exit(1);
    usleep(300000);
    rename(Path("tempfile.vx").c_str(), Path("00042.TMP").c_str());
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  {
    HostFile mine = HostFile::OpenNative(Path("tempfile.vx"), Access::TextOutputExclusive);
    const std::string text = "my copy";
    mine.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(Slurp(Path("tempfile.vx")), "my copy");
  EXPECT_EQ(Slurp(Path("00042.TMP")), "");  // the other's copy, emptied by it and renamed
}

}  // namespace
}  // namespace vx
