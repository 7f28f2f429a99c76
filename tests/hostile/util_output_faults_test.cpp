// Regression cases on the real vx-util for what it writes and what ends it:
// a file size limit (SIGXFSZ), an export whose run fails or is killed, a
// standard output that cannot be written, stored bytes read raw on a
// terminal, memory running out, and a help word given as an option's value.
// Each case is named after the fault it caught. The child sets SIGXFSZ and
// SIGPIPE back to their defaults before it starts vx-util, so only
// vx-util's own main can ignore them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "area_files.h"
#include "hostfiles/mestext.h"
#include "hostile_pty.h"
#include "hostile_support.h"
#include "platform/file.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG1";

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

struct RealOptions {
  std::string input;
  std::string stdoutPath;   // "" : a file of the run's own, read back into out
  bool closedPipe = false;  // standard output a pipe whose reader has gone
  rlim_t fileSize = 0;      // RLIMIT_FSIZE (0: none)
  rlim_t addressSpace = 0;  // RLIMIT_AS (0: none)
};

struct RealRun {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;
  std::string out, err;
  std::string Describe() const {
    return "status " + std::to_string(status) + ", signal " + std::to_string(signal) +
           "\n---- stderr ----\n" + err;
  }
};

// Starts the real vx-util with the environment's entries only.
pid_t StartReal(const Env& env, const std::vector<std::string>& args, const fs::path& work,
                const RealOptions& o) {
  const std::string program = BuildDir() + "/vx-util";
  WriteAll(work / "run.in", o.input);
  const std::string in = (work / "run.in").string(), err = (work / "run.err").string();
  const std::string out = o.stdoutPath.empty() ? (work / "run.out").string() : o.stdoutPath;
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> entries = env.Entries();
  for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (o.closedPipe && pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    const int i = open(in.c_str(), O_RDONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int w = o.closedPipe ? pipeFds[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || e < 0 || w < 0) _exit(125);
    dup2(i, 0), dup2(w, 1), dup2(e, 2);
    if (o.closedPipe) close(pipeFds[0]);
    if (o.fileSize) {
      const rlimit lim{o.fileSize, o.fileSize};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (o.addressSpace) {
      const rlimit lim{o.addressSpace, o.addressSpace};
      setrlimit(RLIMIT_AS, &lim);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(126);
  }
  if (o.closedPipe) close(pipeFds[0]), close(pipeFds[1]);
  return pid;
}

RealRun WaitReal(pid_t pid, const fs::path& work, const RealOptions& o) {
  RealRun r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  }
  if (o.stdoutPath.empty() && !o.closedPipe) r.out = ReadAll(work / "run.out");
  r.err = ReadAll(work / "run.err");
  return r;
}

RealRun RunReal(const Env& env, const std::vector<std::string>& args, const fs::path& work,
                const RealOptions& o = {}) {
  return WaitReal(StartReal(env, args, work, o), work, o);
}

// One area of 15 messages with texts of about 1 KB (message.ctl 2,048 bytes,
// each .MES file past 2,100 bytes), the sysop, and a directory "out" beside
// the host for the command's own files.
struct LimitHost {
  explicit LimitHost(int messages = 15, int textLines = 10) : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("GN", kArea, "General");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= messages; ++n) {
      std::vector<std::string> text;
      for (int l = 0; l < textLines; ++l)
        text.push_back("Line " + std::to_string(l) + " of message " + std::to_string(n) + " " +
                       std::string(70, 'a' + char(l)));
      tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "All", "Topic " + std::to_string(n)), text);
    }
    fs::create_directories(Out());
    env = tree.MakeEnv();
  }
  fs::path Out() const { return dir.Path() / "out"; }
  fs::path Area() const { return tree.Native(kArea); }
  fs::path Mes(int n) const { return Area() / "GTMSGS" / MesFileName(n); }
  // The names in "out".
  std::vector<std::string> OutNames() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(Out())) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  test::TempDir dir;
  mkhost::HostTree tree;
  Env env;
};

const std::string kOldBackup = "From the last good backup\n";

struct LimitCase {
  std::string name;
  std::vector<std::string> args;
  bool stdoutToOut;  // standard output to out/stdout.txt, under the limit too
  int status;
  std::string says;  // in the one line on standard error
};

// Fault: a write past a file size limit raised SIGXFSZ, which ended vx-util
// in the middle of its work (status 153): post left a partial record in
// message.ctl, purge left mesfil.tmp and records killed, export a partial
// mbox. vx-util ignores the signal as vx does: the limit is a full disk,
// with its takeback and error 61.
TEST(UtilRealOutput, FileSizeLimitKillsVxUtilMidWrite) {
  const std::vector<LimitCase> cases = {
      {"PostRecordPastTheLimit",
       {"post", "1", "--to", "all", "--subject", "Limit", "--from", "Cron"}, false, 61,
       "error 61: C:\\GT\\MSG1\\message.ctl"},
      {"PurgeCopyPastTheLimit", {"purge", "1", "--keep", "12"}, false, 61, "error 61"},
      {"ExportFilePastTheLimit", {"export", "1", "-o", "OUT/gn.mbox"}, false, 61, "error 61"},
      {"ExportToStandardOutputPastTheLimit", {"export", "1"}, true, 74,
       "vx-util export: standard output could not be written (File too large)"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    LimitHost h;
    WriteAll(h.Out() / "gn.mbox", kOldBackup);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.rfind("OUT/", 0) == 0) a = (h.Out() / a.substr(4)).string();
    const Snapshot before = Take(h.Area());
    RealOptions o;
    o.input = "A line of the cron job's text\n";
    o.fileSize = 2100;
    if (c.stdoutToOut) o.stdoutPath = (h.Out() / "stdout.txt").string();
    const RealRun r = RunReal(h.env, args, h.dir.Path(), o);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.status, c.status) << r.Describe();
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    const Snapshot after = Take(h.Area());
    if (c.args[0] == "purge") {
      // The text files are as they were and the copy is gone; the records
      // may be marked or taken back, as the kill's takeback leaves them.
      EXPECT_FALSE(fs::exists(h.Area() / "GTMSGS" / "mesfil.tmp"));
      EXPECT_EQ(ReadAll(h.Mes(1)), before.at("GTMSGS/00001.MES"));
      EXPECT_EQ(ReadAll(h.Mes(11)), before.at("GTMSGS/00002.MES"));
    } else {
      EXPECT_TRUE(after == before) << ReadOnlyViolations(before, after) << "files now: " << after.size();
    }
    EXPECT_EQ(ReadAll(h.Out() / "gn.mbox"), kOldBackup);
    EXPECT_EQ(CheckErrors(h.env, {"1"}), "");
  }
}

// Fault: export -o emptied its file and wrote into it as it went, so a
// failed nightly export (a text file the board held, a full disk) replaced
// the last good backup by a damaged one. The file is replaced only when the
// whole export is there; a held text file leaves it as it was, and nothing
// is left beside it.
TEST(UtilRealOutput, FailedExportReplacesTheLastGoodBackup) {
  LimitHost h;
  const fs::path mbox = h.Out() / "gn.mbox";
  WriteAll(mbox, kOldBackup);
  {
    HostFile held = HostFile::Open(kArea + "\\GTMSGS\\00002.MES", Access::BinaryReadWriteExclusive, h.env);
    const RealRun r = RunReal(test::ShortLockWait(h.env), {"export", "1", "-o", mbox.string()}, h.dir.Path());
    EXPECT_EQ(r.status, 70) << r.Describe();
    EXPECT_NE(r.err.find("00002.MES"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadAll(mbox), kOldBackup);
  EXPECT_EQ(h.OutNames(), (std::vector<std::string>{"gn.mbox"}));
  // Once the file is free, the export replaces the backup whole, with the
  // backup's permission bits.
  ASSERT_EQ(chmod(mbox.c_str(), 0600), 0);
  const RealRun ok = RunReal(h.env, {"export", "1", "-o", mbox.string()}, h.dir.Path());
  EXPECT_EQ(ok.status, 0) << ok.Describe();
  EXPECT_EQ(ReadAll(mbox), RunReal(h.env, {"export", "1"}, h.dir.Path()).out);
  EXPECT_EQ(fs::status(mbox).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(h.OutNames(), (std::vector<std::string>{"gn.mbox"}));
}

// The same fault under a signal: SIGKILL at random moments of an export of
// 3,000 messages leaves the old backup or the whole new one, never a part.
TEST(UtilRealOutput, SignalDuringAnExportLeavesAPartialBackup) {
  LimitHost h(3000, 3);
  const fs::path mbox = h.Out() / "gn.mbox";
  const RealRun whole = RunReal(h.env, {"export", "1"}, h.dir.Path());
  ASSERT_EQ(whole.status, 0) << whole.Describe();
  const auto start = std::chrono::steady_clock::now();
  RunReal(h.env, {"export", "1", "-o", (h.Out() / "timed.mbox").string()}, h.dir.Path());
  const long micros = long(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start).count());
  fs::remove(h.Out() / "timed.mbox");
  std::mt19937 rng(24);
  int killed = 0;
  for (int run = 0; run < 20; ++run) {
    WriteAll(mbox, kOldBackup);
    const pid_t pid = StartReal(h.env, {"export", "1", "-o", mbox.string()}, h.dir.Path(), {});
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % std::max(1L, micros)));
    kill(pid, SIGKILL);
    const RealRun r = WaitReal(pid, h.dir.Path(), {});
    killed += r.signal == SIGKILL;
    const std::string now = ReadAll(mbox);
    EXPECT_TRUE(now == kOldBackup || now == whole.out) << "run " << run << ": " << now.size() << " bytes";
  }
  EXPECT_GT(killed, 0);
  // The new files the killed runs left beside it never stand in the way.
  const RealRun after = RunReal(h.env, {"export", "1", "-o", mbox.string()}, h.dir.Path());
  EXPECT_EQ(after.status, 0) << after.Describe();
  EXPECT_EQ(ReadAll(mbox), whole.out);
}

struct LostCase {
  std::string name;
  std::vector<std::string> args;
  bool closedPipe;
  std::string line;  // the one line on standard error
};

// Fault: a write to standard output that failed ended vx-util with 74 and
// nothing on standard error; post had saved its message, so a cron job
// that retries on failure posted it twice. Every command names the failure
// in one line that says what was done, and post's message is there once.
TEST(UtilRealOutput, LostStandardOutputIsSilent) {
  const std::string full = "standard output could not be written (No space left on device); ";
  const std::vector<LostCase> cases = {
      {"Areas", {"areas"}, false, "vx-util areas: " + full + "the list is incomplete"},
      {"List", {"list", "1"}, false, "vx-util list: " + full + "the list is incomplete"},
      {"Read", {"read", "1", "3"}, false, "vx-util read: " + full + "the message is not shown whole"},
      {"Check", {"check"}, false, "vx-util check: " + full + "the report is incomplete"},
      {"Export", {"export", "1"}, false, "vx-util export: " + full + "the mbox is incomplete"},
      {"Post", {"post", "1", "--to", "all", "--subject", "Once", "--from", "Cron"}, false,
       "vx-util post: " + full + "the message was posted"},
      {"PostToAClosedPipe", {"post", "1", "--to", "all", "--subject", "Once", "--from", "Cron"}, true,
       "vx-util post: standard output could not be written (Broken pipe); the message was posted"},
      {"Purge", {"purge", "1", "--keep", "10"}, false,
       "vx-util purge: " + full + "the purge was done; its list is incomplete"},
  };
  for (const LostCase& c : cases) {
    SCOPED_TRACE(c.name);
    LimitHost h;
    RealOptions o;
    o.input = "Posted once\n";
    o.stdoutPath = "/dev/full";
    o.closedPipe = c.closedPipe;
    const RealRun r = RunReal(h.env, c.args, h.dir.Path(), o);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.status, 74) << r.Describe();
    EXPECT_EQ(r.err, c.line + "\n");
    const std::string list = RunReal(h.env, {"list", "1", "--killed"}, h.dir.Path()).out;
    if (c.args[0] == "post") {
      EXPECT_EQ(list.find("\tOnce\t"), list.rfind("\tOnce\t")) << list;  // there once
      EXPECT_NE(list.find("\tOnce\t"), std::string::npos) << list;
    }
    if (c.args[0] == "purge") {
      EXPECT_EQ(list.rfind("1\tK\t", 0), 0u) << list;
    }
  }
}

// Fault: read --raw on a terminal passed a board user's OSC 52 (clipboard),
// OSC 0 (title), a screen clear and a DECRQSS to the sysop's terminal. On a
// terminal the bytes are shown as stand-ins; to a file they are as stored.
TEST(UtilRealOutput, RawReadPassesEscapesToTheTerminal) {
  LimitHost h(1, 0);
  const std::string stored =
      "Hi \x1b]52;c;cHduZWQ=\x07\x1b]0;owned\x07\x1b[2J\x1bP$q m\x1b\\ \x9b" "6n bye\r\n";
  std::string mes = ReadAll(h.Mes(1));
  mes += stored;
  WriteAll(h.Mes(1), mes);
  PtyProgram p(BuildDir() + "/vx-util", {"read", "1", "1", "--raw"}, h.env.Entries());
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.Output();
  std::string found;
  for (const std::string& f : UnsafeSequences(p.Output())) found += f + "\n";
  EXPECT_EQ(found, "") << p.Output();
  EXPECT_NE(p.Output().find("Hi ^[]52;c;cHduZWQ=^G^[]0;owned^G^[[2J^[P$q m^[\\ M-^[6n bye^M"),
            std::string::npos)
      << p.Output();
  const RealRun file = RunReal(h.env, {"read", "1", "1", "--raw"}, h.dir.Path());
  EXPECT_EQ(file.status, 0) << file.Describe();
  EXPECT_EQ(file.out.substr(file.out.find("\n\n") + 2), stored);
}

// Fault: memory running out ended vx-util with std::bad_alloc (status 134,
// a core dump) where vx reports error 7. A post of a 15 MB text under a
// 48 MiB address space now ends with one line and 7, the area unchanged.
TEST(UtilRealOutput, OutOfMemoryAbortsVxUtil) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  LimitHost h;
  const Snapshot before = Take(h.Area());
  RealOptions o;
  o.input = std::string(15 << 20, 'a');
  o.addressSpace = rlim_t(48) << 20;
  const RealRun r = RunReal(h.env, {"post", "1", "--to", "all", "--subject", "Big", "--from", "x"},
                            h.dir.Path(), o);
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_EQ(r.status, 7) << r.Describe();
  EXPECT_EQ(r.err, "vx-util post: error 7: out of memory\n");
  const Snapshot after = Take(h.Area());
  EXPECT_TRUE(after == before) << ReadOnlyViolations(before, after) << "files now: " << after.size();
}

// Fault: every argument was scanned for -h, so `post GN --to all --subject
// -h` printed the usage, exited 0 and posted nothing. The real program posts
// the topic "-h".
TEST(UtilRealOutput, HelpWordAsAnOptionValuePostsNothing) {
  LimitHost h(1, 1);
  RealOptions o;
  o.input = "text\n";
  const RealRun r = RunReal(h.env, {"post", "GN", "--to", "all", "--subject", "-h", "--from", "x"},
                            h.dir.Path(), o);
  EXPECT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out, "2\n");
  const std::string list = RunReal(h.env, {"list", "GN"}, h.dir.Path()).out;
  EXPECT_NE(list.find("\tAll\t-h\t0\n"), std::string::npos) << list;
}

}  // namespace
}  // namespace vx::hostile
