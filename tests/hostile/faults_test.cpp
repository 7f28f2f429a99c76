// SIGKILL at random moments during kills and saves. Each run does one kill
// or one save on a persistent area: first to its end on a copy of the area
// (the new state), then on the area itself, killed at a random moment within
// the time the operation takes. Every .MES file must then be present and hold
// either its old or its new content, and message.ctl must be whole records
// holding its old or its new content (or, in a save, the new content with
// the new record still marked killed); vx-util check must also find no
// error in the area after each run. VX_FAULT_RUNS sets the number of runs
// (100 by default).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "console/keys.h"
#include "hostile_host.h"
#include "platform/command.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kArea = "C:\\GT\\MSG1";

// An area of 200 messages over twenty text files; the sysop's pointer.
void BuildArea(mkhost::HostTree& tree) {
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("1", kArea, "Faults");
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.CreateArea(kArea, 0);
  for (int n = 1; n <= 200; ++n)
    tree.AddMessage(kArea,
                    mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic " + std::to_string(n)),
                    {"Text of " + std::to_string(n), std::string(200, char('a' + n % 26))});
  tree.AddPointer(kArea, mkhost::MakePointer(1001, 1));
}

// message.ctl and every .MES file of the area, by name.
std::map<std::string, std::string> AreaFiles(const fs::path& areaDir) {
  std::map<std::string, std::string> files;
  auto read = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  files["message.ctl"] = read(areaDir / "message.ctl");
  for (const auto& e : fs::directory_iterator(areaDir / "GTMSGS"))
    if (e.path().extension() == ".MES") files[e.path().filename().string()] = read(e.path());
  return files;
}

struct Op {
  bool kill;
  int number;  // the message killed
};

// Keys for one operation: a kill of the message typed, or a new message.
void OpKeys(test::TestProgram& p, const Op& op) {
  OpenReader(p);
  if (op.kill) {
    p.Text(std::to_string(op.number)).Enter().Key("K").Key(" ");
  } else {
    p.Key("E").Text("joe user").Enter().Text("Fault").Enter().Enter().Enter().Text("y").Enter();
    p.Key("s");
  }
  p.Esc().Key("q");
}

// True when the key about to be handed out starts the operation.
bool Starts(const Op& op, const Screen& s, const std::string& key) {
  if (op.kill) return key == "K";
  return key == "s" && s.Dump().find("Hdr edit; Msg edit") != std::string::npos;
}

// Runs the operation in a child on the tree; the child writes "x" to the
// returned pipe as the operation starts and "y" at the next key wait, when it
// is over. Returns the child's pid.
pid_t StartOp(const mkhost::HostTree& tree, const Op& op, int& startedFd) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const Env env = tree.MakeEnv();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(20);
    test::TestProgram p(env);
    p.runner.action = [](const Command& c) {
      if (c.args.size() == 2) std::ofstream(c.args[1], std::ios::app) << "Fault text\r\n";
    };
    OpKeys(p, op);
    bool started = false, done = false;
    p.backend.onKey = [&](const Screen& s, const std::string& key) {
      if (started && !done) {
        done = true;  // the next key wait: the operation is over
        (void)!write(fds[1], "y", 1);
      }
      if (!started && Starts(op, s, key)) {
        started = true;
        (void)!write(fds[1], "x", 1);
      }
    };
    p.Run("/n:Sam Sysop");
    _exit(p.ended && p.endCleared ? 0 : 2);
  }
  close(fds[1]);
  startedFd = fds[0];
  return pid;
}

// Waits for the byte; false when the child ended without writing it.
bool WaitByte(int fd, char want) {
  char c;
  return read(fd, &c, 1) == 1 && c == want;
}

int Runs() {
  const char* e = std::getenv("VX_FAULT_RUNS");
  return e ? std::atoi(e) : 100;
}

TEST(Faults, SigkillDuringKillsAndSavesLeavesOldOrNewFiles) {
  test::TempDir work;
  mkhost::HostTree tree(work.Path() / "area");
  fs::create_directories(tree.Root());
  BuildArea(tree);
  const fs::path areaDir = tree.Native(kArea);
  std::mt19937 rng(20240601);
  int killedDuring = 0;
  std::map<std::string, int> leftovers;
  std::string checkErrors;
  std::set<std::string> seenErrors;
  const int runs = Runs();

  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Op op{run % 2 == 0, 1 + int(rng() % 200)};
    const auto old = AreaFiles(areaDir);

    // The new state: the operation to its end on a copy.
    const fs::path copyRoot = work.Path() / "copy";
    fs::remove_all(copyRoot);
    fs::copy(tree.Root(), copyRoot, fs::copy_options::recursive);
    mkhost::HostTree copy(copyRoot);
    int fd = -1;
    pid_t ref = StartOp(copy, op, fd);
    ASSERT_TRUE(WaitByte(fd, 'x'));
    const auto t0 = Clock::now();
    ASSERT_TRUE(WaitByte(fd, 'y'));
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    int status = 0;
    waitpid(ref, &status, 0);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the operation failed on the copy";
    const auto fresh = AreaFiles(copy.Native(kArea));

    // The same operation on the area, killed within the time it takes.
    pid_t pid = StartOp(tree, op, fd);
    ASSERT_TRUE(WaitByte(fd, 'x'));
    usleep(useconds_t(rng() % (unsigned(took) + 1)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(fd);
    killedDuring += WIFSIGNALED(status);

    const auto now = AreaFiles(areaDir);
    for (const auto& [name, bytes] : old) {
      auto it = now.find(name);
      ASSERT_NE(it, now.end()) << name << " is gone";
      auto nw = fresh.find(name);
      const bool isOld = it->second == bytes;
      const bool isNew = nw != fresh.end() && it->second == nw->second;
      // A save's record goes to the disk marked killed before its text, and
      // is made live after it: message.ctl may also hold the new record
      // still marked killed.
      bool isPending = false;
      if (!op.kill && name == "message.ctl" && nw != fresh.end() &&
          it->second.size() == nw->second.size() && it->second.size() >= 128) {
        std::string live = it->second;
        live[live.size() - 128] = nw->second[live.size() - 128];
        isPending = it->second[it->second.size() - 128] == 1 && live == nw->second;
      }
      ASSERT_TRUE(isOld || isNew || isPending) << name << " is neither its old nor its new content ("
                                  << (op.kill ? "kill of " + std::to_string(op.number) : "save")
                                  << ")";
    }
    for (const auto& [name, bytes] : now) {
      if (old.count(name)) continue;
      auto nw = fresh.find(name);
      ASSERT_TRUE(nw != fresh.end() && (bytes.empty() || bytes == nw->second))
          << name << " appeared with content of its own";
    }
    ASSERT_EQ(now.at("message.ctl").size() % 128, 0u);
    // vx-util check must find no error in the area after each run (warnings,
    // such as a killed message's text kept, are allowed). Each error is
    // counted once, in the run that made it.
    {
      std::istringstream errors(CheckErrors(tree.MakeEnv(), {"1"}));
      for (std::string line; std::getline(errors, line);)
        if (seenErrors.insert(line).second) checkErrors += "run " + std::to_string(run) + ": " + line + "\n";
    }
    // What a killed program may leave: the entry's temporary text, the kill's
    // copy or the strip file. The next operation starts without them.
    for (const auto& e : fs::directory_iterator(areaDir / "GTMSGS")) {
      if (e.path().extension() == ".MES") continue;
      const std::string ext = e.path().extension().string();
      ++leftovers[ext == ".TMP" ? "nnnnn.TMP" : e.path().filename().string()];
      fs::remove(e.path());
    }
  }
  std::string left;
  for (const auto& [name, count] : leftovers) left += " " + name + " " + std::to_string(count);
  std::printf("%d runs, %d killed before the program ended; working files left:%s\n", runs,
              killedDuring, left.empty() ? " none" : left.c_str());
  EXPECT_GT(killedDuring, runs / 4) << "the kills came too late to test anything";
  EXPECT_EQ(checkErrors, "");
}

}  // namespace
}  // namespace vx::hostile
