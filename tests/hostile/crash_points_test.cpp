// Every write of every operation, stopped: each operation that writes the
// host's files (a save, a save through the UTF-8 round trip of the editor,
// a reply with its link, a kill, the sticky toggle, the received mark with
// the last-read pointer, a batched kill of five messages, vx-util post,
// purge and import) runs once under the tracer to count its write
// system calls, then once more for each of them with the tracer ending the
// program by SIGKILL as that call starts. After every stop the whole area
// must read correctly (CrashDamage): nothing, or the whole message, or a
// record whose text is still in the kept draft; a live message with its
// text or a killed one; never a text block that another message would
// inherit. The runs go side by side.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_host.h"
#include "hostile_pty.h"

extern char** environ;

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG1";
// The calls a stop is placed on: every way the program changes a file or a
// name.
const std::vector<std::string> kWrites = {"write",  "pwrite64", "ftruncate", "rename",
                                          "renameat2", "unlink"};
constexpr int kSideBySide = 6;

// 25 messages over three text files; message 5 is addressed to the sysop
// and not yet received; the sysop's pointer.
void BuildArea(mkhost::HostTree& tree) {
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("1", kArea, "Crash points");
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.CreateArea(kArea, 0);
  for (int n = 1; n <= 25; ++n)
    tree.AddMessage(kArea,
                    mkhost::MakeMsg(n, "Ann Writer", n == 5 ? "Sam Sysop" : "Joe User",
                                    "Topic " + std::to_string(n)),
                    {"Text of " + std::to_string(n), "second line"});
  tree.AddPointer(kArea, mkhost::MakePointer(1001, 3));
}

bool HaveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

// The suite's environment for the step program: the leak checker of a
// sanitizer build cannot work under a tracer, so it is off there.
std::vector<std::string> StepEnvironment() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
      asan = entry + ":detect_leaks=0";
    else
      env.push_back(entry);
  }
  env.push_back(asan);
  return env;
}

// Starts strace with args on the step program; returns its pid.
pid_t Spawn(const std::vector<std::string>& args) {
  static const std::vector<std::string> env = StepEnvironment();
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

struct StopRun {
  std::string op, call;
  int n = 0;  // 0: the counting run
  fs::path dir;
};

std::vector<std::string> StraceArgs(const StopRun& r, const fs::path& log) {
  const std::string step = BuildDir() + "/vx-crash-step";
  std::vector<std::string> a = {"/usr/bin/strace", "-f", "-qq", "-o", log.string()};
  if (r.n == 0) {
    std::string set;
    for (const std::string& c : kWrites) set += (set.empty() ? "" : ",") + c;
    a.insert(a.end(), {"-e", "trace=" + set});
  } else {
    a.insert(a.end(), {"-e", "trace=" + r.call, "-e",
                       "inject=" + r.call + ":signal=KILL:when=" + std::to_string(r.n)});
  }
  a.insert(a.end(), {step, r.op, (r.dir / "host").string(), (r.dir / "editor.ran").string()});
  return a;
}

// The write calls of a counting run, by name.
std::map<std::string, int> CountCalls(const fs::path& log) {
  std::map<std::string, int> counts;
  std::ifstream in(log);
  static const std::regex kCall("^(?:[0-9]+ +)?([a-z0-9_]+)\\(");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, kCall)) ++counts[m[1]];
  return counts;
}

TEST(CrashPoints, EveryWriteOfEveryOperationLeavesAReadableArea) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  if (!fs::exists(BuildDir() + "/vx-crash-step")) GTEST_SKIP() << "no vx-crash-step beside the tests";
  test::TempDir work;
  mkhost::HostTree tmpl(work.Path() / "template" / "host");
  fs::create_directories(tmpl.Root());
  BuildArea(tmpl);
  const std::vector<std::string> ops = {"save",     "save-utf8", "reply",     "kill",     "sticky",
                                        "received", "purge",     "util-post", "util-purge",
                                        "util-import"};

  // One run of each operation to its end, counting its write calls.
  std::vector<StopRun> runs;
  for (const std::string& op : ops) {
    StopRun r{op, "", 0, work.Path() / ("count-" + op)};
    fs::copy(tmpl.Root().parent_path(), r.dir, fs::copy_options::recursive);
    const fs::path log = r.dir / "strace.log";
    pid_t pid = Spawn(StraceArgs(r, log));
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op << " did not run to its end";
    ASSERT_EQ(CrashDamage(r.dir / "host" / "GT" / "MSG1", "", false), "") << op;
    const std::map<std::string, int> counts = CountCalls(log);
    int total = 0;
    for (const auto& [call, count] : counts) {
      for (int n = 1; n <= count; ++n)
        runs.push_back({op, call, n, work.Path() / (op + "-" + call + "-" + std::to_string(n))});
      total += count;
    }
    EXPECT_GT(total, 0) << op << " wrote nothing";
    fs::remove_all(r.dir);
  }

  // Each write stopped in turn, side by side.
  std::map<pid_t, size_t> running;
  std::vector<std::string> failures;
  std::map<std::string, int> stopsPerOp;
  size_t next = 0;
  auto check = [&](size_t i, int status) {
    const StopRun& r = runs[i];
    const std::string where = r.op + " stopped at " + r.call + " #" + std::to_string(r.n);
    if (!(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))) {
      failures.push_back(where + ": the program was not stopped there");
      return;
    }
    ++stopsPerOp[r.op];
    const std::string damage = CrashDamage(r.dir / "host" / "GT" / "MSG1", "Crash text",
                                           fs::exists(r.dir / "editor.ran"));
    if (!damage.empty()) failures.push_back(where + ":\n" + damage);
    else fs::remove_all(r.dir);
  };
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && running.size() < kSideBySide) {
      fs::copy(tmpl.Root().parent_path(), runs[next].dir, fs::copy_options::recursive);
      pid_t pid = Spawn(StraceArgs(runs[next], "/dev/null"));
      ASSERT_GT(pid, 0);
      running[pid] = next++;
    }
    int status = 0;
    pid_t done = waitpid(-1, &status, 0);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    check(it->second, status);
    running.erase(it);
  }
  std::string summary;
  for (const auto& [op, stops] : stopsPerOp) summary += " " + op + " " + std::to_string(stops);
  std::printf("stops:%s (%zu in all)\n", summary.c_str(), runs.size());
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " unreadable states:\n" << all;
}

// What a power cut could lose that a stop cannot show: a write still in the
// page cache. A save (and a reply, with its link) deletes the draft only
// once every write of message.ctl before it has been flushed, so the text is
// never on the disk in neither the draft nor a message that the records
// name and link. Read from the order of the calls in a trace of each.
TEST(CrashPoints, EveryRecordWriteIsOnTheDiskBeforeTheDraftGoes) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  if (!fs::exists(BuildDir() + "/vx-crash-step")) GTEST_SKIP() << "no vx-crash-step beside the tests";
  test::TempDir work;
  for (const std::string op : {"save", "reply"}) {
    SCOPED_TRACE(op);
    mkhost::HostTree tree(work.Path() / op / "host");
    fs::create_directories(tree.Root());
    BuildArea(tree);
    const fs::path log = work.Path() / op / "strace.log";
    const std::string step = BuildDir() + "/vx-crash-step";
    pid_t pid = Spawn({"/usr/bin/strace", "-f", "-qq", "-y", "-o", log.string(), "-e",
                       "trace=pwrite64,write,fsync,fdatasync,unlink,unlinkat", step, op,
                       tree.Root().string(), (work.Path() / op / "editor.ran").string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op << " did not run to its end";
    // Each call on message.ctl or the draft, in order: W a write, F a flush,
    // D the draft deleted.
    static const std::regex kCall(
        "^(?:[0-9]+ +)?([a-z0-9]+)\\((?:[0-9]+<([^>]*)>|(?:AT_FDCWD, )?\"([^\"]*)\")");
    std::ifstream in(log);
    std::string order;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_search(line, m, kCall)) continue;
      const std::string call = m[1], path = m[2].matched ? m[2].str() : m[3].str();
      if (call.rfind("unlink", 0) == 0 && path.size() > 4 && path.substr(path.size() - 4) == ".TMP")
        order += 'D';
      else if (path.size() >= 11 && path.substr(path.size() - 11) == "message.ctl")
        order += call.find("write") != std::string::npos ? 'W' : 'F';
    }
    ASSERT_EQ(std::count(order.begin(), order.end(), 'D'), 1) << order;
    const std::string before = order.substr(0, order.find('D'));
    ASSERT_NE(before.find('W'), std::string::npos) << order;
    EXPECT_GT(before.find_last_of('F'), before.find_last_of('W'))
        << "a write of message.ctl was not flushed before the draft was deleted: " << order;
  }
}

}  // namespace
}  // namespace vx::hostile
