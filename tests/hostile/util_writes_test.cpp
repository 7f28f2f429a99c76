// The real vx-util post and purge beside the board. Several posts and one
// purge run as processes of their own on one area while the simulated board
// appends messages and marks records with its own locks; afterwards every
// number is there once and in order, every live message has its text, no
// text is doubled or torn, and vx-util check finds no error. Then SIGKILL at
// random moments of posts and purges, with the same checks after each;
// purges keeping the newest messages beside a board that renumbers the
// area, run to their end and killed at random moments, never kill one of
// the newest; and a purge whose rewrite of a text file fails lists exactly
// what stays killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "area_files.h"
#include "board_pack.h"
#include "child.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "hostile_host.h"
#include "hostile_pty.h"
#include "ops/text.h"
#include "platform/error.h"
#include "platform/file.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

constexpr int16_t kBase = 100;
const std::string kArea = "C:\\GT\\MSG1";

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<MsgHeader> Records(const fs::path& areaDir) {
  return test::RecordsOf(ReadAll(areaDir / "message.ctl"));
}

// An area of NumberBase 100 with `count` old messages (01-01-20), each with
// its text, the first `killed` of them killed long ago (no text); the sysop
// and one caller.
void BuildArea(mkhost::HostTree& tree, int count, int killed = 0) {
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("1", kArea, "Busy area");
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
  tree.CreateArea(kArea, kBase);
  for (int n = kBase + 1; n <= kBase + count; ++n) {
    MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "All", "Old " + std::to_string(n), "01-01-20");
    h.Deleted = n <= kBase + killed;
    tree.AddMessage(kArea, h, {"Old text of " + std::to_string(n)}, h.Deleted != 1);
  }
}

// The real vx-util, started with the tree's environment, its standard input
// from a file and its output to files beside it.
struct UtilProcess {
  pid_t pid = -1;
  fs::path out, err;
};
UtilProcess StartUtil(const Env& env, const std::vector<std::string>& args, const fs::path& input,
                      const fs::path& outBase) {
  const std::string program = BuildDir() + "/vx-util";
  UtilProcess p;
  p.out = outBase.string() + ".out";
  p.err = outBase.string() + ".err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env.Entries()) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (posix_spawn(&p.pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return p;
}

// The exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The record with the topic, and how many records carry it.
int WithTopic(const std::vector<MsgHeader>& recs, const std::string& topic, MsgHeader& found) {
  int n = 0;
  for (size_t i = 1; i < recs.size(); ++i)
    if (FieldText(recs[i].Topic) == topic) found = recs[i], ++n;
  return n;
}

// A message saved once, and, while live, its block exactly the text given.
std::string Whole(const fs::path& areaDir, const std::vector<MsgHeader>& recs, const std::string& topic,
                  const std::vector<std::string>& block) {
  MsgHeader h;
  const int n = WithTopic(recs, topic, h);
  if (n != 1) return topic + ": " + std::to_string(n) + " records\n";
  if (h.Deleted == 1) return "";
  if (BlockLines(areaDir, h.MsgNum) != block)
    return topic + ": the block of message " + std::to_string(h.MsgNum) + " is not its text\n";
  return "";
}

TEST(UtilWrites, PostsAndAPurgeBesideTheBoardLoseNothing) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  BuildArea(tree, 200);
  const fs::path areaDir = tree.Native(kArea);
  const Env env = tree.MakeEnv();
  constexpr int kPosters = 4, kPosts = 12, kBoardOps = 80;

  const pid_t board = fork();
  if (board == 0) SimulatedBoard(areaDir, kBoardOps, 7, "All", "01-01-20");
  // Each poster is a child that runs the real vx-util post kPosts times.
  std::vector<pid_t> posters;
  for (int k = 0; k < kPosters; ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kPosts; ++i) {
        const std::string token = "P" + std::to_string(k) + "-" + std::to_string(i);
        const fs::path base = dir.Path() / token;
        std::ofstream(base.string() + ".txt", std::ios::binary) << "Post text " << token << "\nsecond line\n";
        const UtilProcess p = StartUtil(env, {"post", "1", "--to", "all", "--subject", token, "--from", "Poster"},
                                        base.string() + ".txt", base);
        const int status = Wait(p.pid);
        std::ofstream(base.string() + ".status") << status;
        bad += status != 0 && status != 70;
      }
      _exit(bad ? 1 : 0);
    }
    posters.push_back(pid);
  }
  const fs::path none = dir.Path() / "empty";
  std::ofstream(none).flush();
  const UtilProcess purge = StartUtil(env, {"purge", "1", "--older-than", "1"}, none, dir.Path() / "purge");
  const int purgeStatus = Wait(purge.pid);
  for (pid_t p : posters) EXPECT_EQ(Wait(p), 0) << "a post ended with neither 0 nor 70";
  ASSERT_EQ(Wait(board), 0) << "the board gave up";

  EXPECT_TRUE(purgeStatus == 0 || purgeStatus == 70) << ReadAll(purge.err);
  EXPECT_EQ(AreaDamage(areaDir), "");
  const std::vector<MsgHeader> recs = Records(areaDir);
  std::string lost;
  int posted = 0, refused = 0;
  for (int k = 0; k < kPosters; ++k) {
    for (int i = 0; i < kPosts; ++i) {
      const std::string token = "P" + std::to_string(k) + "-" + std::to_string(i);
      const fs::path base = dir.Path() / token;
      const int status = std::stoi(ReadAll(base.string() + ".status"));
      MsgHeader h;
      if (status == 70) {
        ++refused;
        if (WithTopic(recs, token, h) != 0) lost += token + ": refused, yet written\n";
        continue;
      }
      ++posted;
      lost += Whole(areaDir, recs, token,
                    ops::SavedTextLines({"Post text " + token, "second line"}, ops::kTitleLine));
      // The number it printed is the message's.
      if (WithTopic(recs, token, h) == 1 && ReadAll(base.string() + ".out") != std::to_string(h.MsgNum) + "\n")
        lost += token + ": printed " + ReadAll(base.string() + ".out") + " for " + std::to_string(h.MsgNum) + "\n";
    }
  }
  for (int i = 0; i < kBoardOps; ++i)
    lost += Whole(areaDir, recs, "B" + std::to_string(i), {"Board text B" + std::to_string(i)});
  // Every message the purge says it killed is killed; the posts' new ones live.
  std::istringstream lines(ReadAll(purge.out));
  int killed = 0;
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("killed\t", 0) != 0) continue;
    const int n = std::stoi(l.substr(7));
    ++killed;
    if (n - kBase < 1 || n - kBase >= int(recs.size()) || recs[size_t(n - kBase)].Deleted != 1)
      lost += "purge listed " + std::to_string(n) + " as killed, but it is not\n";
  }
  EXPECT_EQ(lost, "");
  EXPECT_EQ(CheckErrors(env, {"1"}), "");
  EXPECT_GT(posted, 0);
  EXPECT_GT(killed, 0) << ReadAll(purge.out) << ReadAll(purge.err);
  std::printf("%d posts saved, %d refused by a lock (70); the purge killed %d and ended with %d; "
              "%zu messages in the area\n",
              posted, refused, killed, purgeStatus, recs.size() - 1);
}

// One post or one purge run by the real vx-util, first to its end on a copy
// of the area (how long it takes), then on the area, killed at a random
// moment within that time. After each: the area reads correctly (every
// number once and in order, a live message has exactly one block, no block
// without its record), a live post has its whole text, and vx-util check
// finds no error.
TEST(UtilWrites, SigkillDuringPostsAndPurgesLeavesTheAreaReadable) {
  test::TempDir work;
  mkhost::HostTree tree(work.Path() / "host");
  fs::create_directories(tree.Root());
  BuildArea(tree, 200);
  const fs::path areaDir = tree.Native(kArea);
  std::mt19937 rng(20261224);
  const fs::path input = work.Path() / "text";
  std::ofstream(input, std::ios::binary) << "Fault text\n" << std::string(3000, 'f') << "\nend\n";
  const std::vector<std::string> postedBlock =
      ops::SavedTextLines({"Fault text", std::string(3000, 'f'), "end"}, ops::kTitleLine);
  constexpr int kRuns = 40;
  int killedDuring = 0;
  std::string damage;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<std::string> args;
    if (run % 2 == 0) {
      args = {"post", "1", "--to", "all", "--subject", "F" + std::to_string(run)};
    } else {
      int live = 0;
      for (const MsgHeader& h : Records(areaDir)) live += h.Deleted != 1;
      args = {"purge", "1", "--keep", std::to_string(std::max(0, live - 1 - 10))};
    }
    const fs::path copyRoot = work.Path() / "copy";
    fs::remove_all(copyRoot);
    fs::copy(tree.Root(), copyRoot, fs::copy_options::recursive);
    const mkhost::HostTree copy(copyRoot);
    const auto t0 = std::chrono::steady_clock::now();
    const UtilProcess ref = StartUtil(copy.MakeEnv(), args, input, work.Path() / "ref");
    ASSERT_EQ(Wait(ref.pid), 0) << ReadAll(ref.err);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - t0).count();

    const UtilProcess p = StartUtil(tree.MakeEnv(), args, input, work.Path() / "run");
    usleep(useconds_t(rng() % uint64_t(took + 1)));
    kill(p.pid, SIGKILL);
    killedDuring += Wait(p.pid) == 128 + SIGKILL;
    const std::string d = CrashDamage(areaDir, "", false);
    if (!d.empty()) damage += "run " + std::to_string(run) + " (" + args[0] + "): " + d;
    // A post that got as far as a live record has its whole text, never part of it.
    MsgHeader posted;
    const std::vector<MsgHeader> recs = Records(areaDir);
    if (args[0] == "post" && WithTopic(recs, args[5], posted) == 1 && posted.Deleted != 1 &&
        BlockLines(areaDir, posted.MsgNum) != postedBlock)
      damage += "run " + std::to_string(run) + ": message " + std::to_string(posted.MsgNum) +
                " is live with a text cut short\n";
    const std::string e = CheckErrors(tree.MakeEnv(), {"1"});
    if (!e.empty()) damage += "run " + std::to_string(run) + " (" + args[0] + ") check: " + e;
    // What a killed purge may leave: its copy. The next run starts without it.
    fs::remove(areaDir / "GTMSGS" / "mesfil.tmp");
  }
  EXPECT_EQ(damage, "");
  EXPECT_GT(killedDuring, kRuns / 4) << "the kills came too late to test anything";
  std::printf("%d runs, %d killed before vx-util ended\n", kRuns, killedDuring);
}

// ---- purge --keep beside a board that renumbers the area ----

// The topics of the area's messages in the order they were written, from
// its first live one.
std::vector<std::string> Written(int firstLive, int old) {
  std::vector<std::string> v;
  for (int n = kBase + firstLive; n <= kBase + old; ++n) v.push_back("Old " + std::to_string(n));
  return v;
}

// Only the purges kill here, and a purge kills a message only when at least
// keep live messages follow it at that moment; a later kill of a newer one
// leaves keep after that one. So every message not live at the end still
// has keep live ones written after it, whatever the renumberings did.
std::string KilledAmongTheNewest(const fs::path& areaDir, const std::vector<std::string>& written,
                                 int keep) {
  std::set<std::string> live;
  const std::vector<MsgHeader> recs = Records(areaDir);
  for (size_t i = 1; i < recs.size(); ++i)
    if (recs[i].Deleted != 1) live.insert(FieldText(recs[i].Topic));
  std::string out;
  int newer = 0;
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (live.erase(*it)) ++newer;
    else if (newer < keep)
      out += *it + " was killed with " + std::to_string(newer) + " newer live messages\n";
  }
  for (const std::string& t : live) out += t + ": a live record no one wrote\n";
  return out;
}

// The board renumbering the area: a child that waits until a program that
// read message.ctl (a purge's listing) has closed it and packs the area at
// once, before that program's kill can take the file (the killed records
// removed, the rest renumbered with their texts), so the numbers the purge
// listed name newer messages; from then on it packs again every few
// milliseconds and after every later listing, each pack under the
// exclusive open of message.ctl, until the pipe's other end is closed.
// Exits 0 when every pack got through. It appends nothing: a message
// appended after a wrong kill would make that kill look right at the end.
pid_t StartRenumberingBoard(const fs::path& areaDir, unsigned seed, int& stop) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid != 0) {
    close(fds[0]);
    stop = fds[1];
    return pid;
  }
  close(fds[1]);
  std::mt19937 rng(seed);
  const std::string ctl = (areaDir / "message.ctl").string();
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, ctl.c_str(), IN_CLOSE_NOWRITE);
  auto drain = [&] {
    char buf[4096];
    while (read(watch, buf, sizeof buf) > 0) {
    }
  };
  int failures = 0;
  bool listed = false;
  for (;;) {
    pollfd p[2] = {{watch, POLLIN, 0}, {fds[0], POLLIN, 0}};
    const int ready = poll(p, 2, listed ? int(1 + rng() % 3) : -1);
    if (ready < 0) continue;
    if (p[1].revents) _exit(failures ? 1 : 0);
    if (ready == 0 || (p[0].revents & POLLIN)) {
      drain();
      listed = true;
      try {
        HostFile held = HostFile::OpenNative(ctl, Access::BinaryReadWriteExclusive);
        test::PackArea(areaDir);
        held.Close();
      } catch (const RuntimeError&) {
        ++failures;
      }
      drain();  // the pack's own read of message.ctl
    }
  }
}

// The real vx-util purge --keep 40, twice in a row, on an area whose first
// 60 messages were killed long ago, beside the renumbering board, so the
// numbers a purge listed name newer messages by the time it kills.
// Afterwards no message is missing that was among the newest 40 at its
// kill, every text is its message's, and vx-util check finds no error.
TEST(UtilWrites, PurgesKeepingTheNewestBesideARenumberingBoardKeepThem) {
  // At least four repetitions, and more (up to twelve) until a purge has met
  // a renumbering: on a loaded machine the board's packs may miss the first.
  constexpr int kRepetitions = 4, kMostRepetitions = 12, kOld = 200, kKilled = 60, kKeep = 40,
                kPurges = 2;
  int killed = 0, refused = 0, gone = 0, rep = 0;
  std::string broken;
  for (; rep < kRepetitions || (gone == 0 && rep < kMostRepetitions); ++rep) {
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    BuildArea(tree, kOld, kKilled);
    const fs::path areaDir = tree.Native(kArea);
    const Env env = tree.MakeEnv();
    const fs::path none = dir.Path() / "empty";
    std::ofstream(none).flush();
    int stop = -1;
    const pid_t board = StartRenumberingBoard(areaDir, 11 + unsigned(rep), stop);
    ASSERT_GT(board, 0);
    for (int k = 0; k < kPurges; ++k) {
      const UtilProcess p = StartUtil(env, {"purge", "1", "--keep", std::to_string(kKeep)}, none,
                                      dir.Path() / ("purge" + std::to_string(k)));
      const int status = Wait(p.pid);
      if (status == 70) ++refused;
      else EXPECT_EQ(status, 0) << ReadAll(p.err);
      std::istringstream lines(ReadAll(p.out));
      for (std::string l; std::getline(lines, l);) {
        killed += l.rfind("killed\t", 0) == 0;
        gone += l.rfind("area ", 0) == 0 && l.find(" gone meanwhile") != std::string::npos;
      }
    }
    close(stop);
    EXPECT_EQ(Wait(board), 0) << "a pack was locked out";
    const std::string b = KilledAmongTheNewest(areaDir, Written(kKilled + 1, kOld), kKeep);
    if (!b.empty()) broken += "repetition " + std::to_string(rep) + ":\n" + b;
    EXPECT_EQ(AreaDamage(areaDir), "") << "repetition " << rep;
    EXPECT_EQ(CheckErrors(env, {"1"}), "") << "repetition " << rep;
  }
  EXPECT_EQ(broken, "");
  EXPECT_GT(killed, 0);
  EXPECT_GT(gone, 0) << "no purge met a renumbered area";
  std::printf("%d repetitions: the purges killed %d, %d refused by a lock (70), %d met numbers "
              "gone by a renumbering\n",
              rep, killed, refused, gone);
}

// The same beside the renumbering board, with each purge killed (SIGKILL)
// at a random moment within the time a whole purge takes there: after each run
// the area reads correctly, vx-util check finds no error, and no message
// that was among the newest 30 at its kill is gone.
TEST(UtilWrites, SigkillDuringPurgesBesideARenumberingBoardLeavesTheNewest) {
  constexpr int kRuns = 30, kOld = 120, kKilled = 30, kKeep = 30;
  std::mt19937 rng(20261225);
  const std::vector<std::string> args = {"purge", "1", "--keep", std::to_string(kKeep)};
  int64_t took = 0;  // a whole purge beside the board, its lock waits included
  {
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    BuildArea(tree, kOld, kKilled);
    const fs::path none = dir.Path() / "empty";
    std::ofstream(none).flush();
    int stop = -1;
    const pid_t board = StartRenumberingBoard(tree.Native(kArea), 99, stop);
    const auto t0 = std::chrono::steady_clock::now();
    const UtilProcess ref = StartUtil(tree.MakeEnv(), args, none, dir.Path() / "ref");
    ASSERT_EQ(Wait(ref.pid), 0) << ReadAll(ref.err);
    took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
               .count();
    close(stop);
    ASSERT_EQ(Wait(board), 0);
  }
  int killedDuring = 0;
  std::string damage;
  for (int run = 0; run < kRuns; ++run) {
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    BuildArea(tree, kOld, kKilled);
    const fs::path areaDir = tree.Native(kArea);
    const fs::path none = dir.Path() / "empty";
    std::ofstream(none).flush();
    int stop = -1;
    const pid_t board = StartRenumberingBoard(areaDir, 100 + unsigned(run), stop);
    ASSERT_GT(board, 0);
    const UtilProcess p = StartUtil(tree.MakeEnv(), args, none, dir.Path() / "run");
    usleep(useconds_t(rng() % uint64_t(took + 1)));
    kill(p.pid, SIGKILL);
    const bool killedInTime = Wait(p.pid) == 128 + SIGKILL;
    killedDuring += killedInTime;
    // A purge that ended before its kill shows the reference took longer than
    // purges do now (a loaded machine): the next kills come sooner.
    if (!killedInTime) took = std::max<int64_t>(1000, took * 2 / 3);
    close(stop);
    EXPECT_EQ(Wait(board), 0) << "a pack was locked out";
    const std::string tag = "run " + std::to_string(run) + ": ";
    const std::string d = CrashDamage(areaDir, "", false);
    if (!d.empty()) damage += tag + d;
    const std::string e = CheckErrors(tree.MakeEnv(), {"1"});
    if (!e.empty()) damage += tag + "check: " + e;
    const std::string k = KilledAmongTheNewest(areaDir, Written(kKilled + 1, kOld), kKeep);
    if (!k.empty()) damage += tag + k;
  }
  EXPECT_EQ(damage, "");
  EXPECT_GT(killedDuring, kRuns / 4) << "the kills came too late to test anything";
  std::printf("%d runs beside the renumbering board (a whole purge took %lld us), %d killed before "
              "vx-util ended\n",
              kRuns, (long long)took, killedDuring);
}

// ---- a purge whose rewrite of a text file fails ----

// 30 messages 101-130 from 2020 over three text files, but 115, from 2079,
// holds 40,000 bytes: purge --older-than 30 kills all but 115, and the copy
// of the second file (111-120) is the only one larger than a few bytes.
void BuildFaultArea(mkhost::HostTree& tree) {
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("1", kArea, "Fault area");
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.CreateArea(kArea, kBase);
  for (int n = kBase + 1; n <= kBase + 30; ++n) {
    std::vector<std::string> text = {"Old text of " + std::to_string(n)};
    if (n == 115) text.push_back(std::string(40000, 'x'));
    tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "All", "Old " + std::to_string(n),
                                           n == 115 ? "06-01-79" : "01-01-20"),
                    text);
  }
}

// Fault: on a full disk the copy of the second text file failed after its
// records had been marked and flushed; they stayed killed, none of them
// listed, and the exit status said only the failure. The copy is now
// written before the marks, a failure after the marks takes them back
// under the same locks, and what stays killed (the copy already in place,
// or marks that could not be taken back) is listed before the failure.
// Each case fails one step of the second file's rewrite (a file size
// limit, or the tracer failing one system call with EIO).
TEST(UtilWrites, FailedRewriteLeftRecordsKilledButUnlisted) {
  struct Case {
    std::string name;
    long fileSizeLimit;  // bytes, 0: none
    // The tracer's filter and faults for the area directory; empty: no tracer.
    std::function<std::vector<std::string>(const fs::path& area)> faults;
    int status;
    bool secondKilled;     // 111-120 but 115 killed and listed
    bool secondRewritten;  // 00012.MES replaced by its copy
  };
  auto path = [](const fs::path& p) { return fs::weakly_canonical(p).string(); };
  // The tree's environment for a run under the tracer: a sanitizer build's
  // leak checker cannot work under one, so it is off there.
  auto traced = [](const mkhost::HostTree& tree) {
    std::vector<std::string> env = tree.MakeEnv().Entries();
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return env;
  };
  const std::vector<std::string> purge = {"purge", "1", "--older-than", "30"};
  const bool haveStrace = access("/usr/bin/strace", X_OK) == 0;
  // The writes to message.ctl and to the copy before the second file's
  // rename, counted by the tracer on a clean purge of the same area: from
  // the next one on, every write fails (the takeback's).
  int writesBefore = 0;
  if (haveStrace) {
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    BuildFaultArea(tree);
    const fs::path a = tree.Native(kArea), log = dir.Path() / "trace";
    std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", log.string(), "-P",
                                     path(a / "GTMSGS" / "mesfil.tmp"), "-P", path(a / "message.ctl"),
                                     "-e", "trace=pwrite64,rename", BuildDir() + "/vx-util"};
    argv.insert(argv.end(), purge.begin(), purge.end());
    ASSERT_EQ(test::RunChild(argv, traced(tree)).status, 0);
    std::istringstream lines(ReadAll(log));
    int renames = 0;
    for (std::string l; std::getline(lines, l) && renames < 2;) {
      renames += l.find(" rename(") != std::string::npos;
      writesBefore += renames < 2 && l.find(" pwrite64(") != std::string::npos;
    }
    ASSERT_EQ(renames, 2) << ReadAll(log);
  }
  const std::vector<Case> cases = {
      {"the copy runs into a file size limit", 20000, {}, 61, false, false},
      {"the rename of the copy fails", 0,
       [&](const fs::path& a) {
         return std::vector<std::string>{"-P", path(a / "GTMSGS" / "mesfil.tmp"), "-e",
                                         "inject=rename:error=EIO:when=2"};
       },
       57, false, false},
      {"the second mark cannot be written", 0,
       [&](const fs::path& a) {
         return std::vector<std::string>{"-P", path(a / "message.ctl"), "-e",
                                         "inject=pwrite64:error=EIO:when=12"};
       },
       57, false, false},
      {"the directory cannot be flushed after the rename", 0,
       [&](const fs::path& a) {
         return std::vector<std::string>{"-P", path(a / "GTMSGS"), "-e", "inject=fsync:error=EIO:when=2"};
       },
       57, true, true},
      {"the rename fails and the marks cannot be taken back", 0,
       [&](const fs::path& a) {
         return std::vector<std::string>{"-P", path(a / "GTMSGS" / "mesfil.tmp"), "-P",
                                         path(a / "message.ctl"), "-e", "inject=rename:error=EIO:when=2",
                                         "-e",
                                         "inject=pwrite64:error=EIO:when=" + std::to_string(writesBefore + 1) +
                                             "+"};
       },
       57, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.faults && !haveStrace) {
      std::printf("skipped without strace: %s\n", c.name.c_str());
      continue;
    }
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    BuildFaultArea(tree);
    const fs::path areaDir = tree.Native(kArea);
    const std::string file12 = ReadAll(areaDir / "GTMSGS" / "00012.MES");
    const std::string file13 = ReadAll(areaDir / "GTMSGS" / "00013.MES");
    std::vector<std::string> argv;
    if (c.faults) {
      argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
      for (const std::string& a : c.faults(areaDir)) argv.push_back(a);
    }
    argv.push_back(BuildDir() + "/vx-util");
    argv.insert(argv.end(), purge.begin(), purge.end());
    test::ChildOptions opt;
    if (c.fileSizeLimit)
      opt.inChild = [limit = rlim_t(c.fileSizeLimit)] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
      };
    const test::ChildResult r =
        test::RunChild(argv, c.faults ? traced(tree) : tree.MakeEnv().Entries(), opt);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.status, c.status) << r.Describe();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.Describe();

    std::set<int> want, listed, marked;
    for (int n = kBase + 1; n <= kBase + 10; ++n) want.insert(n);
    if (c.secondKilled)
      for (int n = kBase + 11; n <= kBase + 20; ++n)
        if (n != 115) want.insert(n);
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("killed\t", 0) == 0) listed.insert(std::stoi(l.substr(7)));
    const std::vector<MsgHeader> recs = Records(areaDir);
    for (size_t i = 1; i < recs.size(); ++i)
      if (recs[i].Deleted == 1) marked.insert(recs[i].MsgNum);
    EXPECT_EQ(marked, want) << r.Describe();
    EXPECT_EQ(listed, marked) << "the output lists exactly what is killed\n" << r.Describe();
    for (int n = kBase + 1; n <= kBase + 30; ++n) {
      if (marked.count(n)) continue;
      const std::vector<std::string> block = BlockLines(areaDir, n);
      EXPECT_TRUE(!block.empty() && block[0] == "Old text of " + std::to_string(n)) << n;
    }
    const std::string after12 = ReadAll(areaDir / "GTMSGS" / "00012.MES");
    if (c.secondRewritten)
      EXPECT_TRUE(after12 == TextBlockBytes(115, {"Old text of 115", std::string(40000, 'x')}, false))
          << "00012.MES is not 115's block alone";
    else
      EXPECT_TRUE(after12 == file12) << "00012.MES changed";
    EXPECT_TRUE(ReadAll(areaDir / "GTMSGS" / "00013.MES") == file13) << "the third file is not reached";
    EXPECT_FALSE(fs::exists(areaDir / "GTMSGS" / "mesfil.tmp"));
    EXPECT_EQ(CheckErrors(tree.MakeEnv(), {"1"}), "");
  }
}

}  // namespace
}  // namespace vx::hostile

namespace vx::hostile {
namespace {

// vx-util import of 120 messages (every other one a reply to the one before)
// run by the real program, killed at a random moment of its run as above.
// After each: the area reads correctly, each imported message is there at
// most once and, when live, with its whole text, and vx-util check finds no
// error (a reply not yet linked is no error).
TEST(UtilWrites, SigkillDuringImportsLeavesTheAreaReadable) {
  test::TempDir work;
  mkhost::HostTree tree(work.Path() / "host");
  fs::create_directories(tree.Root());
  BuildArea(tree, 25);
  const fs::path areaDir = tree.Native(kArea);
  std::mt19937 rng(20261226);
  constexpr int kRuns = 16, kMessages = 120;
  const std::string longLine(3000, 'i');
  int killedDuring = 0;
  std::string damage;
  for (int run = 0; run < kRuns; ++run) {
    const fs::path mbox = work.Path() / "in.mbox";
    {
      std::ofstream o(mbox, std::ios::binary);
      for (int k = 0; k < kMessages; ++k) {
        o << "From importer\nFrom: Importer <i@example.org>\nSubject: I" << run << "-" << k
          << "\nMessage-ID: <" << run << "." << k << "@example.org>\n";
        if (k % 2 == 1) o << "In-Reply-To: <" << run << "." << k - 1 << "@example.org>\n";
        o << "\nText of " << k << "\n" << longLine << "\nend\n\n";
      }
    }
    const std::vector<std::string> args = {"import", "1", mbox.string()};
    const fs::path copyRoot = work.Path() / "copy";
    fs::remove_all(copyRoot);
    fs::copy(tree.Root(), copyRoot, fs::copy_options::recursive);
    const mkhost::HostTree copy(copyRoot);
    const auto t0 = std::chrono::steady_clock::now();
    const UtilProcess ref = StartUtil(copy.MakeEnv(), args, mbox, work.Path() / "ref");
    ASSERT_EQ(Wait(ref.pid), 0) << ReadAll(ref.err);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - t0).count();

    const UtilProcess p = StartUtil(tree.MakeEnv(), args, mbox, work.Path() / "run");
    usleep(useconds_t(rng() % uint64_t(took + 1)));
    kill(p.pid, SIGKILL);
    killedDuring += Wait(p.pid) == 128 + SIGKILL;
    const std::string d = CrashDamage(areaDir, "", false);
    if (!d.empty()) damage += "run " + std::to_string(run) + ": " + d;
    const std::vector<MsgHeader> recs = Records(areaDir);
    for (int k = 0; k < kMessages; ++k) {
      const std::string topic = "I" + std::to_string(run) + "-" + std::to_string(k);
      MsgHeader h;
      const int copies = WithTopic(recs, topic, h);
      if (copies > 1) damage += topic + ": " + std::to_string(copies) + " records\n";
      if (copies == 1 && h.Deleted != 1 &&
          BlockLines(areaDir, h.MsgNum) != std::vector<std::string>{"Text of " + std::to_string(k), longLine, "end"})
        damage += topic + ": message " + std::to_string(h.MsgNum) + " is live without its whole text\n";
    }
    const std::string e = CheckErrors(tree.MakeEnv(), {"1"});
    if (!e.empty()) damage += "run " + std::to_string(run) + " check: " + e;
  }
  EXPECT_EQ(damage, "");
  EXPECT_GT(killedDuring, kRuns / 4) << "the kills came too late to test anything";
  std::printf("%d imports, %d killed before vx-util ended\n", kRuns, killedDuring);
}

}  // namespace
}  // namespace vx::hostile
