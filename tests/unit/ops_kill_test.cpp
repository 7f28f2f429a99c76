// The operations layer's kill: many messages of an area in one call, each
// text file rewritten once for its group, sticky and spared messages left
// alone, the screen's one-message kill as its one-message case, a missing
// text file, a group whose text file the board holds, a rewrite the disk
// cannot hold, and the count of newer live messages a purge asks under the
// lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "mesfiles.h"
#include "hostfiles/mestext.h"
#include "ops/kill.h"
#include "platform/file.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\message.ctl";

// 40 messages over four text files; 13 is sticky, 14 no-kill (PermPvt 2).
struct KillArea {
  KillArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 40; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic");
      if (n == 13) h.MsgFlags = 1;
      if (n == 14) h.PermPvt = 2;
      tree.AddMessage(kArea, h, {"Text of " + std::to_string(n), "more"});
    }
  }
  std::string Read(const fs::path& p) const {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  fs::path Mes(int file) const {
    return tree.Native(kArea + "\\GTMSGS\\" + MesFileName((file - 1) * 10 + 1));
  }
  MsgHeader Record(int n) const { return test::ReadRecord(tree, kArea, size_t(n)); }
  // Message number -> its text lines, over every text file.
  std::map<int, std::vector<std::string>> Texts() const {
    std::map<int, std::vector<std::string>> t;
    for (int f = 1; f <= 4; ++f)
      for (const test::TextBlock& b : test::ScanMesBytes(Read(Mes(f)), f).blocks)
        t[b.number] = b.lines;
    return t;
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

TEST(OpsKill, ManyMessagesEachTextFileRewrittenOnce) {
  KillArea a;
  const auto textsBefore = a.Texts();
  const std::string file3 = a.Read(a.Mes(3));
  ops::KillOptions opt;
  opt.spare = [](const MsgHeader& h, int64_t, ops::HeldArea&) { return h.PermPvt == 2; };
  std::vector<int> decided;
  opt.decided = [&](const ops::KillOutcome& o) { decided.push_back(o.number); };
  const ops::KillReport r =
      ops::KillMessages(kCtl, {12, 13, 14, 15, 31, 2, 99, 0, 12}, a.tree.MakeEnv(), opt);
  std::map<int, ops::KillStatus> status;
  for (const ops::KillOutcome& o : r.outcomes) status[o.number] = o.status;
  const std::map<int, ops::KillStatus> want = {
      {0, ops::KillStatus::NotFound},  {2, ops::KillStatus::Killed},   {12, ops::KillStatus::Killed},
      {13, ops::KillStatus::Sticky},   {14, ops::KillStatus::Spared},  {15, ops::KillStatus::Killed},
      {31, ops::KillStatus::Killed},   {99, ops::KillStatus::NotFound}};
  EXPECT_EQ(status, want);
  EXPECT_EQ(r.filesRewritten, 3) << "files 1, 2 and 4";
  EXPECT_EQ(a.Read(a.Mes(3)), file3);
  EXPECT_EQ(decided.size(), 7u) << "each number in 1-32767 decided once";

  const auto texts = a.Texts();
  for (int n = 1; n <= 40; ++n) {
    const bool killed = n == 2 || n == 12 || n == 15 || n == 31;
    EXPECT_EQ(a.Record(n).Deleted, killed ? 1 : 0) << n;
    if (killed)
      EXPECT_EQ(texts.count(n), 0u) << n;
    else
      EXPECT_EQ(texts.at(n), textsBefore.at(n)) << n;
  }
}

TEST(OpsKill, OneMessageKillIsTheBatchOfOne) {
  KillArea a, b;
  const ops::KillOutcome one = ops::KillMessage(kCtl, 12, a.tree.MakeEnv());
  const ops::KillReport batch = ops::KillMessages(kCtl, {12}, b.tree.MakeEnv());
  EXPECT_EQ(one.status, ops::KillStatus::Killed);
  EXPECT_EQ(one.offset, 12 * 128);
  EXPECT_EQ(one.record.Deleted, 1);
  ASSERT_EQ(batch.outcomes.size(), 1u);
  EXPECT_EQ(batch.outcomes[0].status, ops::KillStatus::Killed);
  EXPECT_EQ(a.Read(a.tree.Native(kCtl)), b.Read(b.tree.Native(kCtl)));
  for (int f = 1; f <= 4; ++f) EXPECT_EQ(a.Read(a.Mes(f)), b.Read(b.Mes(f))) << f;
  EXPECT_FALSE(fs::exists(a.tree.Native(kArea + "\\GTMSGS\\mesfil.tmp")));
}

TEST(OpsKill, MissingTextFileStillMarksAndHeldOneStopsThePurgeThere) {
  {  // a missing text file: marked, reported, the later groups done
    KillArea a;
    fs::remove(a.Mes(2));
    const ops::KillReport r = ops::KillMessages(kCtl, {12, 31}, a.tree.MakeEnv());
    ASSERT_EQ(r.outcomes.size(), 2u);
    EXPECT_EQ(r.outcomes[0].status, ops::KillStatus::TextFileGone);
    ASSERT_TRUE(r.outcomes[0].textError.has_value());
    EXPECT_EQ(r.outcomes[0].textError->code, 53);
    EXPECT_EQ(r.outcomes[1].status, ops::KillStatus::Killed);
    EXPECT_EQ(a.Record(12).Deleted, 1);
    try {
      ops::KillMessage(kCtl, 11, a.tree.MakeEnv());
      ADD_FAILURE() << "the screen's kill reports the missing file";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 53);
    }
    EXPECT_EQ(a.Record(11).Deleted, 1);
  }
  {  // the board holds 00002.MES: group 1 done, group 2 unchanged, group 4 not reached
    KillArea a;
    const std::string mes2 = a.Read(a.Mes(2));
    HostFile held = HostFile::OpenNative(a.Mes(2).string(), Access::BinaryReadWriteExclusive);
    try {
      ops::KillMessages(kCtl, {2, 12, 31}, test::ShortLockWait(a.tree.MakeEnv()));
      ADD_FAILURE() << "a held text file is reported";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 70);
    }
    held.Close();
    EXPECT_EQ(a.Record(2).Deleted, 1);
    EXPECT_EQ(a.Record(12).Deleted, 0);
    EXPECT_EQ(a.Read(a.Mes(2)), mes2);
    EXPECT_EQ(a.Record(31).Deleted, 0);
  }
}

// Fault: the kill marked and flushed its records before it wrote the copy,
// so a copy the disk could not hold left them killed while their texts
// stayed, and the screen's kill ended with the message gone from the
// reader. The copy is now written first: a kill that cannot rewrite the
// file changes nothing. (A file size limit in a child stands for the full
// disk; message.ctl is written in place and never grows.)
TEST(OpsKill, RewriteTheDiskCannotHoldLeftTheRecordKilled) {
  KillArea a;
  const fs::path mes2 = a.Mes(2);
  {  // message 15's text: 64 KiB, so the copy of file 2 outgrows the limit
    std::ofstream f(mes2, std::ios::binary | std::ios::app);
    f << StartMarker(15) << "\r\n" << std::string(64 * 1024, 'y') << "\r\n";
  }
  const std::string ctl = a.Read(a.tree.Native(kCtl)), file2 = a.Read(mes2);
  const Env env = a.tree.MakeEnv();
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{32 * 1024, 32 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      ops::KillMessage(kCtl, 12, env);
    } catch (const RuntimeError& e) {
      code = e.code;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(a.Read(a.tree.Native(kCtl)), ctl) << "message 12 stays live";
  EXPECT_EQ(a.Read(mes2), file2);
  EXPECT_FALSE(fs::exists(a.tree.Native(kArea + "\\GTMSGS\\mesfil.tmp")));
}

// The live messages after a record, counted from the end of message.ctl
// under the lock, against a count over every record: 600 records, every
// third killed, record 500 numbered 0 (no text file, so not counted). The
// questions go to one HeldArea in turn (what it read before serves the next)
// and each to a fresh one.
TEST(OpsKill, HeldAreaCountsTheLiveMessagesAfterARecord) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.CreateArea(kArea, 0);
  std::vector<MsgHeader> recs(1);
  for (int n = 1; n <= 600; ++n) {
    MsgHeader h = mkhost::MakeMsg(n == 500 ? 0 : n, "Ann Writer", "All", "T");
    h.Deleted = n % 3 == 0;
    tree.AddMessage(kArea, h, {}, false);
    recs.push_back(h);
  }
  auto counted = [&](int record, int limit) {
    int live = 0;
    for (size_t i = size_t(record) + 1; i < recs.size(); ++i)
      live += recs[i].Deleted != 1 && HasTextFile(recs[i].MsgNum);
    return std::min(live, limit);
  };
  const std::vector<std::pair<int, int>> questions = {
      {599, 5}, {600, 5}, {450, 50}, {100, 300}, {100, 399}, {0, 10}, {0, 1000}, {590, 1000}, {300, 0}};
  const HostFile ctl = HostFile::OpenNative(tree.Native(kCtl).string(), Access::BinaryReadDenyWrite);
  ops::HeldArea shared(ctl);
  for (const auto& [record, limit] : questions) {
    SCOPED_TRACE("after record " + std::to_string(record) + ", up to " + std::to_string(limit));
    ops::HeldArea fresh(ctl);
    const int64_t offset = int64_t(record) * int64_t(MsgHeader::kSize);
    EXPECT_EQ(fresh.LiveMessagesAfter(offset, limit), counted(record, limit));
    EXPECT_EQ(shared.LiveMessagesAfter(offset, limit), counted(record, limit));
  }
}

}  // namespace
}  // namespace vx
