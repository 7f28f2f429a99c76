// The sticky toggle (T) and the received mark: one byte of the record on
// disk changes, re-read under the exclusive open so the board's changes to
// the rest of the record survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "area_files.h"
#include "harness.h"
#include "hostfiles/records.h"
#include "reader/reader.h"

namespace vx {
namespace {

// An area of five messages to "Joe User" at C:\GT\MSG1.
struct FlagArea {
  FlagArea() : tree(dir.Path()) {
    tree.CreateArea(area, 0);
    for (int n = 1; n <= 5; ++n)
      tree.AddMessage(area, mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic"), {"text"});
  }
  MsgHeader Record(int i) const { return test::ReadRecord(tree, area, size_t(i)); }
  // Rewrites record i as the board would.
  void PutRecord(int i, const MsgHeader& h) { test::WriteRecord(tree, area, size_t(i), h); }

  test::TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctl = "C:\\GT\\MSG1\\message.ctl";
};

TEST(FlagsSticky, TogglesZeroAndOneAndKeepsOtherValues) {
  struct Case {
    uint8_t before, after;
  };
  for (Case c : {Case{0, 1}, Case{1, 0}, Case{5, 5}, Case{255, 255}}) {
    SCOPED_TRACE(int(c.before));
    FlagArea a;
    MsgHeader rec = a.Record(3);
    rec.MsgFlags = c.before;
    a.PutRecord(3, rec);
    const std::string before = a.tree.ReadBytes(a.ctl);
    test::TestProgram p(a.tree.MakeEnv());
    p.vx.CurrentHeader = rec;
    ASSERT_TRUE(p.Call([&](Session& vx) { Sticky(vx, a.ctl, 384, 3, vx.CurrentHeader.MsgFlags); }));
    EXPECT_FALSE(p.ended);
    MsgHeader expect = rec;
    expect.MsgFlags = c.after;
    EXPECT_EQ(a.Record(3), expect);
    EXPECT_EQ(p.vx.CurrentHeader.MsgFlags, c.after);
    // The other records and the file length stay as they were.
    const std::string after = a.tree.ReadBytes(a.ctl);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 384), before.substr(0, 384));
    EXPECT_EQ(after.substr(512), before.substr(512));
  }
}

TEST(FlagsSticky, TwiceWritesOneThenZero) {
  FlagArea a;
  test::TestProgram p(a.tree.MakeEnv());
  p.vx.CurrentHeader = a.Record(2);
  const std::string before = a.tree.ReadBytes(a.ctl);
  ASSERT_TRUE(p.Call([&](Session& vx) { Sticky(vx, a.ctl, 256, 2, vx.CurrentHeader.MsgFlags); }));
  EXPECT_EQ(a.Record(2).MsgFlags, 1);
  ASSERT_TRUE(p.Call([&](Session& vx) { Sticky(vx, a.ctl, 256, 2, vx.CurrentHeader.MsgFlags); }));
  EXPECT_EQ(a.Record(2).MsgFlags, 0);
  EXPECT_EQ(a.tree.ReadBytes(a.ctl), before);
}

// The reader read record 2; the board then changed its topic and reply link
// and the received mark. T changes MsgFlags only: the board's fields stay.
TEST(FlagsSticky, BoardChangeBetweenViewAndToggleSurvives) {
  FlagArea a;
  test::TestProgram p(a.tree.MakeEnv());
  p.vx.CurrentHeader = a.Record(2);
  MsgHeader board = a.Record(2);
  SetField(board.Topic, "Changed by the board");
  board.Reply1 = 5;
  board.Rcvd = 33;
  a.PutRecord(2, board);
  ASSERT_TRUE(p.Call([&](Session& vx) { Sticky(vx, a.ctl, 256, 2, vx.CurrentHeader.MsgFlags); }));
  MsgHeader expect = board;
  expect.MsgFlags = 1;
  EXPECT_EQ(a.Record(2), expect);
}

TEST(FlagsRcvd, MarksOnlyWhenTheUserNameStandsInTheAddressee) {
  struct Case {
    const char* user;
    std::string addressee;  // raw 31-byte field content (NUL-padded by SetField)
    bool marked;
  };
  const std::string full31 = "The Honourable Mr Joe User Esq.";
  ASSERT_EQ(full31.size(), 31u);
  const Case cases[] = {
      {"JOE USER", "Joe User", true},
      {"Joe User", "JOE USERS", true},      // a plain substring test
      {"Joe User   ", "Joe User", true},    // trailing blanks of the name go
      {"Joe User", full31, true},           // a field without NUL is read whole
      {"Joe User", "Sam Sysop", false},
      {"Joe User", "", false},              // an empty addressee matches nothing
      {"", "Sam Sysop", true},              // an empty name matches any addressee
      {"Joe User", std::string("Bob\0Joe User", 12), false},  // only up to the NUL
      {"J\x81rgen M\x81ller", "J\x9ARGEN M\x9ALLER", true},  // accented capitals too
      {"M\x81ller", "Hans M\x9Aller", true},
      {"Jos\xA0", "JOSA", false},  // \xA0 has no capital: it never matches A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.addressee);
    FlagArea a;
    MsgHeader rec = a.Record(4);
    rec.Addressee.fill(' ');
    std::copy(c.addressee.begin(), c.addressee.end(), rec.Addressee.begin());
    if (c.addressee.size() < 31) rec.Addressee[c.addressee.size()] = '\0';
    rec.Rcvd = 16;  // {Mailed}
    a.PutRecord(4, rec);
    const std::string before = a.tree.ReadBytes(a.ctl);
    test::TestProgram p(a.tree.MakeEnv());
    p.vx.UserName = c.user;
    p.vx.CurrentHeader = rec;
    ASSERT_TRUE(p.Call([&](Session& vx) { RcvdProcess(vx, a.ctl, 512, 4); }));
    EXPECT_FALSE(p.ended);
    if (c.marked) {
      MsgHeader expect = rec;
      expect.Rcvd = 33;
      EXPECT_EQ(a.Record(4), expect);
      EXPECT_EQ(p.vx.CurrentHeader.Rcvd, 33);
    } else {
      EXPECT_EQ(a.tree.ReadBytes(a.ctl), before);
      EXPECT_EQ(p.vx.CurrentHeader.Rcvd, 16);
    }
  }
}

// The board made message 4 sticky after the view; the received mark keeps it.
TEST(FlagsRcvd, BoardChangeBetweenViewAndMarkSurvives) {
  FlagArea a;
  test::TestProgram p(a.tree.MakeEnv());
  p.vx.UserName = "JOE USER";
  p.vx.CurrentHeader = a.Record(4);
  MsgHeader board = a.Record(4);
  board.MsgFlags = 1;
  board.Reply2 = 7;
  a.PutRecord(4, board);
  ASSERT_TRUE(p.Call([&](Session& vx) { RcvdProcess(vx, a.ctl, 512, 4); }));
  MsgHeader expect = board;
  expect.Rcvd = 33;
  EXPECT_EQ(a.Record(4), expect);
}

}  // namespace
}  // namespace vx
