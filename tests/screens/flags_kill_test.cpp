// The kill (K): the listing, the record mark, the text removal and the
// refusals (sticky, the text file held by the board, no file name).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "area_files.h"
#include "harness.h"
#include "hostfiles/records.h"
#include "platform/file.h"
#include "reader/reader.h"

namespace vx {
namespace {

// An area at C:\GT\MSG1 (NumberBase 0) of count messages, two text lines
// each; tweak may change a header before it is written.
struct KillArea {
  explicit KillArea(int count, const std::function<void(MsgHeader&)>& tweak = nullptr)
      : tree(dir.Path()) {
    tree.CreateArea(area, 0);
    for (int n = 1; n <= count; ++n) {
      std::string num = std::to_string(n);
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Message " + num);
      if (tweak) tweak(h);
      tree.AddMessage(area, h, {"Text of " + num, "Second line of " + num});
    }
  }
  MsgHeader Record(int i) const { return test::ReadRecord(tree, area, size_t(i)); }
  std::string Mes2() const { return tree.ReadBytes(area + "\\GTMSGS\\00002.MES"); }

  test::TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctl = "C:\\GT\\MSG1\\message.ctl";
};

using test::RowOf;

// The file's bytes without the block that starts with the marker of slot
// digit d (up to the next marker line).
std::string WithoutBlock(const std::string& mes, char d) {
  std::string marker = std::string("\x18SOM") + d + "\r\n";
  size_t from = mes.find(marker);
  size_t to = mes.find("\x18SOM", from + marker.size());
  return mes.substr(0, from) + (to == std::string::npos ? "" : mes.substr(to));
}

TEST(FlagsKill, KillsMessage12ListingRecordAndText) {
  KillArea a(20);
  const std::string ctlBefore = a.tree.ReadBytes(a.ctl);
  const std::string mesBefore = a.Mes2();
  test::TestProgram p(a.tree.MakeEnv());
  Screen atPause;
  p.backend.onKey = [&](const Screen& s, const std::string&) { atPause = s; };
  p.Key(" ");
  ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, " 1", 12); }));
  EXPECT_FALSE(p.ended);

  EXPECT_EQ(RowOf(atPause, 1), "Parameters");
  EXPECT_EQ(RowOf(atPause, 2), "----------");
  EXPECT_EQ(RowOf(atPause, 3), "    File$: C:\\GT\\MSG1\\message.ctl");
  EXPECT_EQ(RowOf(atPause, 4), "Selected$:  1");
  EXPECT_EQ(RowOf(atPause, 5), " Message#:  12");
  EXPECT_EQ(RowOf(atPause, 6), " FilePth$: C:\\GT\\MSG1\\GTMSGS\\");
  EXPECT_EQ(RowOf(atPause, 7), "Function not yet implemented!");
  EXPECT_EQ(atPause.RowText(9).substr(0, 17), std::string("00002.MES     ") + " 1 ");
  EXPECT_EQ(RowOf(atPause, 10), "OK to delete");
  // The pause overwrites the "Message#: ... Deleted" line on row 11.
  EXPECT_EQ(RowOf(atPause, 11), "Press any key to continue...");
  EXPECT_EQ(p.Row(1), "");  // the pause clears the screen

  // Only the Deleted byte of record 12 changes; the file keeps its length.
  std::string expectCtl = ctlBefore;
  expectCtl[128 * 12] = 1;
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), expectCtl);
  EXPECT_EQ(a.Record(12).Deleted, 1);
  EXPECT_EQ(a.Record(13).Deleted, 0);

  // The block of 12 (marker digit 1) leaves 00002.MES; 11 and 13 stay.
  const std::string mesAfter = a.Mes2();
  EXPECT_EQ(mesAfter, WithoutBlock(mesBefore, '1'));
  EXPECT_EQ(mesAfter.find("Text of 12"), std::string::npos);
  EXPECT_NE(mesAfter.find("Text of 11"), std::string::npos);
  EXPECT_NE(mesAfter.find("\x18SOM2\r\nText of 13"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(a.tree.Native(a.area + "\\GTMSGS\\mesfil.tmp")));
}

TEST(FlagsKill, ReaderShowsTheNextMessageAfterTheKill) {
  test::SmallHost h(20, 12);
  test::TestProgram p(h.tree.MakeEnv());
  p.vx.UserName = "Sam Sysop";
  p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
  p.vx.areas = {AreaEntry{"1 ", "C:\\GT\\MSG1          ", std::string(57, ' ')}};
  p.Key("K").Key(" ");
  std::string ctl = h.ctlFile, index = "1";
  EXPECT_FALSE(p.Call([&](Session& vx) { RDmessageCtl(vx, ctl, index); }));
  EXPECT_EQ(p.Slice(4, 3, 13), "Number:    13") << p.Dump();
}

// Only the value 1 protects a message; every other MsgFlags value is killed
// like 0, record and text together.
TEST(FlagsKill, OnlyStickyValueOneRefusesTheKill) {
  struct Case {
    uint8_t flags;
    bool killed;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{5, true}, Case{255, true}}) {
    SCOPED_TRACE(int(c.flags));
    KillArea a(20, [&](MsgHeader& h) { if (h.MsgNum == 12) h.MsgFlags = c.flags; });
    const std::string ctlBefore = a.tree.ReadBytes(a.ctl);
    const std::string mesBefore = a.Mes2();
    test::TestProgram p(a.tree.MakeEnv());
    Screen atPause;
    p.backend.onKey = [&](const Screen& s, const std::string&) { atPause = s; };
    p.Key(" ");
    ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, "1", 12); }));
    if (c.killed) {
      EXPECT_EQ(RowOf(atPause, 10), "OK to delete");
      EXPECT_EQ(a.Record(12).Deleted, 1);
      EXPECT_EQ(a.Record(12).MsgFlags, c.flags);
      EXPECT_EQ(a.Mes2(), WithoutBlock(mesBefore, '1'));
    } else {
      EXPECT_EQ(RowOf(atPause, 10), "Can not delete `Sticky' message");
      EXPECT_EQ(RowOf(atPause, 11), "Press any key to continue...");
      EXPECT_EQ(a.tree.ReadBytes(a.ctl), ctlBefore);
      EXPECT_EQ(a.Mes2(), mesBefore);
    }
  }
}

// The board holds 00002.MES open denying write: the exclusive open of the
// text is refused, the main handler reports it, and neither the record nor
// the text has changed.
TEST(FlagsKill, TextHeldDenyWriteByAnotherProcessChangesNothing) {
  KillArea a(20);
  const std::string ctlBefore = a.tree.ReadBytes(a.ctl);
  const std::string mesBefore = a.Mes2();
  const Env env = test::ShortLockWait(a.tree.MakeEnv());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 'f';
    try {
      HostFile held = HostFile::Open(a.area + "\\GTMSGS\\00002.MES", Access::TextInputDenyWrite, env);
      c = 'r';
      (void)!write(ready[1], &c, 1);
      (void)!read(done[0], &c, 1);
    } catch (...) {
      (void)!write(ready[1], &c, 1);
    }
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'r');

  test::TestProgram p(env);
  bool returned = p.Call([&](Session& vx) { KillMsg(vx, a.ctl, "1", 12); });
  (void)!write(done[1], "d", 1);
  waitpid(pid, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  ASSERT_TRUE(returned);
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 70 KillMsg")) << p.Dump();
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), ctlBefore);
  EXPECT_EQ(a.Mes2(), mesBefore);
}

// A message whose text file is gone can still be killed: the record gets the
// mark, then the failed open is reported; no .MES file is created.
TEST(FlagsKill, MissingTextFileMarksTheRecordThenReports) {
  KillArea a(20);
  std::filesystem::remove(a.tree.Native(a.area + "\\GTMSGS\\00002.MES"));
  std::string expectCtl = a.tree.ReadBytes(a.ctl);
  expectCtl[128 * 12] = 1;
  test::TestProgram p(a.tree.MakeEnv());
  ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, "1", 12); }));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 53 KillMsg")) << p.Dump();
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), expectCtl);
  EXPECT_FALSE(std::filesystem::exists(a.tree.Native(a.area + "\\GTMSGS\\00002.MES")));
}

// Number 0 has no text file: GetMsgSom's line on row 8, the kill ends with
// the main handler's report, and a record whose MsgNum is 0 is not marked.
TEST(FlagsKill, NumberOutOfRangeEndsBeforeAnyRecordIsMarked) {
  KillArea a(3, [](MsgHeader& h) { if (h.MsgNum == 2) h.MsgNum = 0; });
  const std::string ctlBefore = a.tree.ReadBytes(a.ctl);
  test::TestProgram p(a.tree.MakeEnv());
  ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, "1", 0); }));
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.Row(8), "message number out of range");
  EXPECT_TRUE(p.ScreenHas("Error# 53 KillMsg")) << p.Dump();
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), ctlBefore);
}

// No record carries the number: the text stays, since record and text
// change only together.
TEST(FlagsKill, NumberWithoutRecordLeavesTheTextAlone) {
  KillArea a(20);
  // Message 21's text is in 00003.MES, but the area has no record 21.
  a.tree.AddMessage(a.area, mkhost::MakeMsg(21, "Ann Writer", "Sam Sysop", "Orphan"), {"Orphan text"},
                    true);
  std::string ctl = a.tree.ReadBytes(a.ctl);
  a.tree.WriteBytes(a.ctl, ctl.substr(0, 21 * 128));
  const std::string ctlBefore = a.tree.ReadBytes(a.ctl);
  const std::string mes3 = a.tree.ReadBytes(a.area + "\\GTMSGS\\00003.MES");
  test::TestProgram p(a.tree.MakeEnv());
  Screen atPause;
  p.backend.onKey = [&](const Screen& s, const std::string&) { atPause = s; };
  p.Key(" ");
  ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, "1", 21); }));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(RowOf(atPause, 10), "Message#:  21 not found");
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), ctlBefore);
  EXPECT_EQ(a.tree.ReadBytes(a.area + "\\GTMSGS\\00003.MES"), mes3);
}

}  // namespace
}  // namespace vx
