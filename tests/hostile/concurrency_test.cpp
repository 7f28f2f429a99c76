// Several programs and the board on one area at once: one program saves new
// messages and replies, three others kill, toggle sticky flags and read (the
// received marks and last-read pointers written as they go), while the board
// appends messages and marks records with the same locks. Afterwards the
// area is whole and nothing anyone saved is lost. A lock the board holds
// gives the system's report and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "area_files.h"
#include "console/keys.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "hostile_host.h"
#include "platform/dirops.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include "util_run.h"
#include "util/util.h"

// A seam for one regression case: rename, held back by gRenameDelayMicros
// when a test sets it (only ever in a child process), else the C library's.
namespace {
std::atomic<int> gRenameDelayMicros{0};
}  // namespace

extern "C" int rename(const char* from, const char* to) {
  if (int d = gRenameDelayMicros.load()) usleep(useconds_t(d));
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;
using namespace vx::keys;

constexpr int16_t kBase = 100;
const std::string kArea = "C:\\GT\\MSG1";

// One area, NumberBase 100, messages 101-130, each with its text.
struct BusyHost {
  BusyHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("1", kArea, "Busy area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
    tree.CreateArea(kArea, kBase);
    for (int n = kBase + 1; n <= kBase + 30; ++n)
      tree.AddMessage(kArea,
                      mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Old " + std::to_string(n)),
                      {"Old text of " + std::to_string(n)});
    tree.AddPointer(kArea, mkhost::MakePointer(1001, kBase + 1));
    tree.AddPointer(kArea, mkhost::MakePointer(1000, kBase + 1));
  }
  fs::path AreaDir() const { return tree.Native(kArea); }
  fs::path Ctl() const { return AreaDir() / "message.ctl"; }

  test::TempDir dir;
  mkhost::HostTree tree;
};

// A new message or a reply, with the token as its topic; the editor writes
// the token as the text.
void Entry(test::TestProgram& p, bool reply, const std::string& token) {
  if (reply) {
    p.Key("R").Enter().Text(token).Enter().Enter().Enter().Text("s").Enter();
  } else {
    p.Key("E").Text("joe user").Enter().Text(token).Enter().Enter().Enter().Text("y").Enter();
  }
  p.Key("s");
}

// Moves, sticky toggles and kills in a random order.
void FlagWork(test::TestProgram& p, unsigned seed, int actions) {
  std::mt19937 rng(seed);
  for (int i = 0; i < actions; ++i) {
    switch (rng() % 8) {
      case 0:
        p.Special(kUp);
        break;
      case 1:
        p.Special(kDown);
        break;
      case 2:
        p.Special(kHome);
        break;
      case 3:
        p.Special(kEnd);
        break;
      case 4:
        p.Key("T");
        break;
      case 5:
        p.Key("K").Key(" ");
        break;
      case 6:
        p.Text(std::to_string(kBase + 1 + rng() % 60)).Enter();
        break;
      default:
        p.Enter();
        break;
    }
  }
}

std::string Token(int i) { return "V" + std::to_string(i); }

// The record whose topic is token, and how many there are.
int RecordsWithTopic(const std::string& ctl, const std::string& token, MsgHeader& found) {
  int n = 0;
  const std::vector<MsgHeader> recs = test::RecordsOf(ctl);
  for (size_t i = 1; i < recs.size(); ++i) {
    const MsgHeader& h = recs[i];
    if (FieldText(h.Topic) == token) {
      found = h;
      ++n;
    }
  }
  return n;
}

// A saved message is there once, and its text with it unless it was killed.
std::string Lost(const BusyHost& host, const std::string& token, const std::string& textLine) {
  std::ifstream f(host.Ctl(), std::ios::binary);
  const std::string ctl((std::istreambuf_iterator<char>(f)), {});
  MsgHeader h;
  const int n = RecordsWithTopic(ctl, token, h);
  if (n != 1) return token + ": " + std::to_string(n) + " records\n";
  if (h.Deleted == 1) return "";
  const std::vector<std::string> lines = BlockLines(host.AreaDir(), h.MsgNum);
  if (std::count(lines.begin(), lines.end(), textLine) != 1)
    return token + ": its text is not in the block of message " + std::to_string(h.MsgNum) + "\n";
  return "";
}

// Records, killed, sticky, received and replies in the area, for the log.
std::string AreaStats(const BusyHost& host) {
  std::ifstream f(host.Ctl(), std::ios::binary);
  const std::string ctl((std::istreambuf_iterator<char>(f)), {});
  int records = 0, killed = 0, sticky = 0, received = 0, replies = 0;
  const std::vector<MsgHeader> recs = test::RecordsOf(ctl);
  for (size_t i = 1; i < recs.size(); ++i, ++records) {
    const MsgHeader& h = recs[i];
    killed += h.Deleted == 1;
    sticky += h.MsgFlags == 1;
    received += h.Rcvd == 33;
    replies += h.OrigMsg != 0;
  }
  return "area after the run: " + std::to_string(records) + " messages, " + std::to_string(killed) +
         " killed, " + std::to_string(sticky) + " sticky, " + std::to_string(received) +
         " received, " + std::to_string(replies) + " replies";
}

TEST(Concurrency, ProgramsAndTheBoardOnOneAreaLoseNothing) {
  BusyHost host;
  const Env env = host.tree.MakeEnv();
  constexpr int kEntries = 30, kFlagActions = 80, kBoardOps = 100;

  VisitOptions writerOpt;
  writerOpt.timeoutSeconds = 60;
  writerOpt.keyPauseMicros = 3000;
  writerOpt.editorText = [](int call) { return Token(call) + "\r\n"; };
  std::vector<RunningVisit> running;
  running.push_back(StartVisit(
      env, "/n:Sam Sysop",
      [](test::TestProgram& p) {
        OpenReader(p);
        for (int i = 0; i < kEntries; ++i) {
          Entry(p, i % 2 == 1, Token(i));
          p.Special(i % 3 ? kUp : kDown);
        }
        p.Esc().Key("q");
      },
      writerOpt));
  for (unsigned k = 1; k <= 3; ++k) {
    VisitOptions opt;
    opt.timeoutSeconds = 60;
    opt.keyPauseMicros = 4000;
    opt.seed = k;
    running.push_back(StartVisit(
        env, "/n:Sam Sysop",
        [k](test::TestProgram& p) {
          OpenReader(p);
          FlagWork(p, k, kFlagActions);
          p.Esc().Key("q");
        },
        opt));
  }
  const pid_t board = fork();
  if (board == 0) SimulatedBoard(host.AreaDir(), kBoardOps, 7, "Sam Sysop");

  std::vector<Outcome> outcomes;
  for (RunningVisit& v : running) outcomes.push_back(FinishVisit(v));
  int boardStatus = 0;
  waitpid(board, &boardStatus, 0);
  ASSERT_TRUE(WIFEXITED(boardStatus) && WEXITSTATUS(boardStatus) == 0) << "the board gave up";

  for (const Outcome& o : outcomes) ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
  // Each program either went through its keys to the end, or stopped at a
  // lock the others held a moment too long: the system's report, error 70.
  for (const Outcome& o : outcomes) {
    if (!o.cleared) {
      EXPECT_NE(ReportLine(o.screen).find("Error# 70"), std::string::npos) << o.Describe();
    }
  }

  EXPECT_EQ(AreaDamage(host.AreaDir()), "");
  std::printf("%s\n", AreaStats(host).c_str());
  const Outcome& writer = outcomes[0];
  std::string lost;
  for (size_t i = 0; i < writer.edits.size(); ++i) {
    // A program stopped by a report may have edited its last text unsaved.
    if (!writer.cleared && i + 1 == writer.edits.size()) break;
    lost += Lost(host, Token(int(i)), Token(int(i)));
  }
  for (int i = 0; i < kBoardOps; ++i)
    lost += Lost(host, "B" + std::to_string(i), "Board text B" + std::to_string(i));
  EXPECT_EQ(lost, "");
  EXPECT_EQ(writer.edits.size(), size_t(kEntries)) << writer.Describe();
  EXPECT_EQ(fs::file_size(host.AreaDir() / "user_msg.ctl"), 32u);
}

// The board holds message.ctl, or a text file, exclusively while a program
// wants it: the program waits for the lock wait (a tenth of a second here),
// then gives the system's report with error 70, and no host byte changes.
// (Maintenance mode and a user no message is addressed to, so that nothing
// else writes.)
TEST(Concurrency, ALockHeldByTheBoardGivesErrorSeventyAndNoDamage) {
  struct Case {
    std::string name, held, report;
    bool holdAtKill;  // taken just before K, once the message is on screen
  };
  const Case cases[] = {
      {"reader", "message.ctl", "Error# 70 RDmessageCtl", false},
      {"text", "GTMSGS/00011.MES", "Error# 70", false},
      {"kill", "GTMSGS/00011.MES", "Error# 70 KillMsg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusyHost host;
    const std::string held = (host.AreaDir() / c.held).string();
    const Snapshot before = Take(host.dir.Path());
    auto keys = [&](test::TestProgram& p) {
      OpenReader(p);
      p.Key("K").Key(" ").Esc().Key("q");
      if (!c.holdAtKill) return;
      // Another open of the file: its lock conflicts like another process's.
      auto lock = std::make_shared<HostFile>();
      p.backend.onKey = [lock, held](const Screen&, const std::string& key) {
        if (key == "K" && !lock->IsOpen())
          *lock = HostFile::OpenNative(held, Access::BinaryReadWriteExclusive);
      };
    };
    VisitOptions opt;
    opt.timeoutSeconds = 20;
    Outcome o;
    const Env env = test::ShortLockWait(host.tree.MakeEnv());
    if (c.holdAtKill) {
      o = RunVisit(env, "/m /n:Ann Writer", keys, opt);
    } else {
      HostFile board = HostFile::OpenNative(held, Access::BinaryReadWriteExclusive);
      o = RunVisit(env, "/m /n:Ann Writer", keys, opt);
    }
    if (std::getenv("VX_HOSTILE_SHOW"))
      std::printf("%s: %s\n", c.name.c_str(), ReportLine(o.screen).c_str());
    ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
    EXPECT_NE(ReportLine(o.screen).find(c.report), std::string::npos) << o.Describe();
    EXPECT_EQ(ReadOnlyViolations(before, Take(host.dir.Path())), "") << o.Describe();
    EXPECT_EQ(AreaDamage(host.AreaDir()), "");
  }
}

// Two programs entering messages in the same area at the same time.
// Regression: the temporary text was named after the number fixed when the
// entry began and stripped through the one per-area "tempfile.vx", with no
// claim held between the capture and the save, so two entries at once wrote,
// stripped and renamed the same files: one program ended with "StripHdr 53"
// and the other saved a message whose block held the first program's text.
// Each entry now claims its temporary name for the whole entry, and an open
// that waited for its lock while the file was renamed away opens afresh.
// The strip still goes through the one per-area tempfile.vx; see
// ReplacementsThroughOneCopyNameCross below for how that stays safe.
TEST(Concurrency, TwoEntriesInOneAreaKeepTheirOwnTemporaryFiles) {
  BusyHost host;
  const Env env = host.tree.MakeEnv();
  constexpr int kEntries = 20;
  std::vector<RunningVisit> running;
  for (int w = 0; w < 2; ++w) {
    VisitOptions opt;
    opt.timeoutSeconds = 60;
    opt.keyPauseMicros = 3000;
    opt.seed = unsigned(w + 10);
    opt.editorMicros = 20000;
    opt.editorText = [w](int call) { return "W" + std::to_string(w) + Token(call) + "\r\n"; };
    running.push_back(StartVisit(
        env, "/n:Sam Sysop",
        [w](test::TestProgram& p) {
          OpenReader(p);
          for (int i = 0; i < kEntries; ++i)
            Entry(p, i % 2 == 1, "W" + std::to_string(w) + Token(i));
          p.Esc().Key("q");
        },
        opt));
  }
  std::vector<Outcome> outcomes;
  for (RunningVisit& v : running) outcomes.push_back(FinishVisit(v));
  for (const Outcome& o : outcomes) ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
  EXPECT_EQ(AreaDamage(host.AreaDir()), "");
  std::string lost;
  for (int w = 0; w < 2; ++w) {
    for (size_t i = 0; i < outcomes[w].edits.size(); ++i) {
      if (!outcomes[w].cleared && i + 1 == outcomes[w].edits.size()) break;
      const std::string t = "W" + std::to_string(w) + Token(int(i));
      lost += Lost(host, t, t);
    }
  }
  EXPECT_EQ(lost, "") << outcomes[0].Describe() << outcomes[1].Describe();
  EXPECT_EQ(outcomes[0].edits.size() + outcomes[1].edits.size(), size_t(2 * kEntries))
      << outcomes[0].Describe() << outcomes[1].Describe();
  std::printf("%s\n", AreaStats(host).c_str());
}

// Regression: ReplaceThroughCopy closed the copy, which let go of its
// exclusive lock, before it renamed the copy over its target.
// Two programs replacing their own files through the same copy name (the
// header strip of two entries in one area, both through that area's
// "tempfile.vx") cross in between: the second takes the copy's lock as soon
// as the first closes it, empties it and writes its own text; then either
// the first renames that over its own file (its message saved with the
// other's text) or the second renames it first and the first's rename finds
// no copy (error 53, "StripHdr 53" on the screen). Here the first program's
// rename is held back 100 ms (see rename below) so the crossing happens every
// time. The copy is now renamed while its lock is held.
TEST(Concurrency, ReplacementsThroughOneCopyNameCross) {
  test::TempDir dir;
  const Env env;
  const std::string copy = (dir.Path() / "tempfile.vx").string();
  const fs::path targetA = dir.Path() / "00001.TMP", targetB = dir.Path() / "00002.TMP";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t first = fork();
  if (first == 0) {
    gRenameDelayMicros = 100000;
    int status = 0;
    try {
      ReplaceThroughCopy(targetA.string(), copy, env, [&](TextWriter& w) {
        w.WriteLine("A's text");
        (void)!write(ready[1], "x", 1);  // the copy is written and locked
      });
      std::ifstream f(targetA, std::ios::binary);
      status = std::string((std::istreambuf_iterator<char>(f)), {}) == "A's text\r\n" ? 0 : 1;
    } catch (const RuntimeError& e) {
      status = 2;
    }
    _exit(status);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string error;
  try {
    ReplaceThroughCopy(targetB.string(), copy, env, [](TextWriter& w) { w.WriteLine("B's text"); });
  } catch (const RuntimeError& e) {
    error = e.what();
  }
  int status = 0;
  waitpid(first, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the first file holds the other's text; 2: its replacement failed";
  EXPECT_EQ(error, "");
  std::ifstream f(targetB, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "B's text\r\n");
}

// vx-util post and purge beside the board: three scripts post ten messages
// each and one purges the area twice (all but the newest 40 live messages)
// while the board appends and marks with its own locks. Afterwards every
// number is there once and in order, every live message has its text once,
// every post that reported success and every board message is there (or
// was purged), and vx-util check finds no error.
TEST(Concurrency, PostsAndAPurgeBesideTheBoardLoseNothing) {
  BusyHost host;
  const Env env = host.tree.MakeEnv();
  constexpr int kPosters = 3, kPosts = 10, kBoardOps = 60;
  const fs::path done = host.dir.Path() / "posted";  // outside the host tree
  fs::create_directories(done);
  std::vector<pid_t> children;
  for (int k = 0; k < kPosters; ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::mt19937 rng(unsigned(k + 11));
      for (int i = 0; i < kPosts; ++i) {
        const std::string token = "P" + std::to_string(k) + "-" + std::to_string(i);
        if (test::RunUtilHere(env, {"post", "1", "--to", "sam sysop", "--subject", token},
                              "Post text " + token + "\n")
                .status == 0)
          std::ofstream(done / token) << "";
        usleep(rng() % 4000);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  const pid_t purger = fork();
  if (purger == 0) {
    for (int round = 0; round < 2; ++round) {
      usleep(20000);
      const int status = test::RunUtilHere(env, {"purge", "1", "--keep", "40"}).status;
      if (status != 0 && status != err::kPermission) _exit(1);
    }
    _exit(0);
  }
  const pid_t board = fork();
  if (board == 0) SimulatedBoard(host.AreaDir(), kBoardOps, 5, "Sam Sysop");
  for (pid_t c : children) {
    int status = 0;
    waitpid(c, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int status = 0;
  waitpid(purger, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "purge failed";
  waitpid(board, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the board gave up";

  EXPECT_EQ(AreaDamage(host.AreaDir()), "");
  EXPECT_EQ(CheckErrors(env, {"1"}), "");
  std::printf("%s\n", AreaStats(host).c_str());
  std::string lost;
  int posted = 0;
  for (const auto& e : fs::directory_iterator(done)) {
    const std::string token = e.path().filename().string();
    lost += Lost(host, token, "Post text " + token);
    ++posted;
  }
  for (int i = 0; i < kBoardOps; ++i)
    lost += Lost(host, "B" + std::to_string(i), "Board text B" + std::to_string(i));
  EXPECT_EQ(lost, "");
  EXPECT_GT(posted, kPosters * kPosts / 2) << "most posts get through";
}

}  // namespace
}  // namespace vx::hostile
