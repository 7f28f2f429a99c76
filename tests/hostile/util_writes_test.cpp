// The real vx-util post and purge beside the board. Several posts and one
// purge run as processes of their own on one area while the simulated board
// appends messages and marks records with its own locks; afterwards every
// number is there once and in order, every live message has its text, no
// text is doubled or torn, and vx-util check finds no error. Then SIGKILL at
// random moments of posts and purges, with the same checks after each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
  const std::string ctl = ReadAll(areaDir / "message.ctl");
  std::vector<MsgHeader> v;
  for (size_t at = 0; at + 128 <= ctl.size(); at += 128) {
    std::array<uint8_t, MsgHeader::kSize> b{};
    std::copy_n(ctl.begin() + long(at), 128, b.begin());
    v.push_back(DecodeMsgHeader(b));
  }
  return v;
}

// An area of NumberBase 100 with `count` old messages (01-01-20), each with
// its text; the sysop and one caller.
void BuildArea(mkhost::HostTree& tree, int count) {
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("1", kArea, "Busy area");
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
  tree.CreateArea(kArea, kBase);
  for (int n = kBase + 1; n <= kBase + count; ++n)
    tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "All", "Old " + std::to_string(n), "01-01-20"),
                    {"Old text of " + std::to_string(n)});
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
