// The header scan (S): its rows, moving record by record, the killed line,
// the ends of the scan and message.ctl held deny-write while it pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "area_files.h"
#include "console/keys.h"
#include "harness.h"
#include "platform/error.h"
#include "platform/file.h"
#include "reader/reader.h"

namespace vx {
namespace {

// Messages 1..count at C:\GT\MSG1, NumberBase 0; killed ones marked Deleted.
struct ScanArea {
  explicit ScanArea(int count, std::vector<int> killed = {}) : tree(dir.Path()) {
    tree.CreateArea(area, 0);
    for (int n = 1; n <= count; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Message " + std::to_string(n));
      for (int k : killed) h.Deleted = (k == n) ? 1 : h.Deleted;
      tree.AddMessage(area, h, {"text"});
    }
  }
  test::TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctl = "C:\\GT\\MSG1\\message.ctl";
};

using test::RowOf;

// The header number shown on row 4 (columns 11 to 15) of a screen.
std::string NumberOn(const Screen& s) { return s.RowText(4).substr(10, 5); }

// Captures the screen each time the scan waits at its "more" question.
struct ScanRun {
  explicit ScanRun(const ScanArea& a) : p(a.tree.MakeEnv()) {
    p.backend.onKey = [this](const Screen& s, const std::string&) {
      if (RowOf(s, 10).starts_with("more (")) seen.push_back(s);
    };
  }
  test::TestProgram p;
  std::vector<Screen> seen;
};

TEST(ScanHeaders, From55UpToTheEndOfA57MessageArea) {
  ScanArea a(57);
  ScanRun r(a);
  r.p.Text("55").Enter().Special(keys::kUp).Special(keys::kUp).Special(keys::kUp);
  ASSERT_TRUE(r.p.Call([&](Session& vx) { ScanHeaders(vx, a.ctl); }));
  EXPECT_FALSE(r.p.ended);
  ASSERT_EQ(r.seen.size(), 3u);
  const Screen& s = r.seen[0];
  EXPECT_EQ(RowOf(s, 1), "Scan Headers");
  EXPECT_EQ(RowOf(s, 2), "------------");
  EXPECT_EQ(RowOf(s, 3), "Messages numbered:  1 To 57  Start Msg#: ? 55");
  EXPECT_EQ(NumberOn(r.seen[0]), "   55");
  EXPECT_EQ(NumberOn(r.seen[1]), "   56");
  EXPECT_EQ(NumberOn(r.seen[2]), "   57");
  EXPECT_EQ(RowOf(s, 9), "");
  EXPECT_EQ(RowOf(s, 10), "more ( \x18 \x19 n)?");
  EXPECT_EQ(s.Row(), 10);
  EXPECT_EQ(s.Col(), 16);
  EXPECT_TRUE(s.CursorVisible());
  const char* params[] = {"Scan Parameters",
                          "---------------",
                          "-->  Simple Scan:",
                          "          Sender: Not yet implemented",
                          "       Addressee: Not yet implemented",
                          "      Subj-Topic: Not yet implemented",
                          "            Text: Not yet implemented",
                          ""};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RowOf(r.seen[2], 15 + i), params[i]) << 15 + i;
}

TEST(ScanHeaders, StartOneThenDownEndsOnTheAreaHeaderRecord) {
  ScanArea a(10);
  ScanRun r(a);
  r.p.Text("1").Enter().Special(keys::kDown);
  ASSERT_TRUE(r.p.Call([&](Session& vx) { ScanHeaders(vx, a.ctl); }));
  ASSERT_EQ(r.seen.size(), 1u);
  EXPECT_EQ(NumberOn(r.seen[0]), "    1");
}

// A killed message is shown with its line on row 11; the next step erases it.
// Keys other than N and the arrows show the same header again.
TEST(ScanHeaders, KilledMessageShowsDeletedMessageLine) {
  ScanArea a(30, {20});
  ScanRun r(a);
  r.p.Text("20").Enter().Esc().Enter().Special(keys::kUp).Special(keys::kPgUp).Key("n");
  ASSERT_TRUE(r.p.Call([&](Session& vx) { ScanHeaders(vx, a.ctl); }));
  ASSERT_EQ(r.seen.size(), 5u);  // at Esc, Enter, Up, PgUp and n
  for (int i : {0, 1, 2}) {  // Esc and Enter show the same record again
    EXPECT_EQ(RowOf(r.seen[i], 11), " 20 Deleted Message") << i;
    EXPECT_EQ(NumberOn(r.seen[i]), "   20") << i;
  }
  EXPECT_EQ(RowOf(r.seen[3], 11), "");
  EXPECT_EQ(NumberOn(r.seen[3]), "   21");
  EXPECT_EQ(NumberOn(r.seen[4]), "   21");  // PgUp does nothing
}

// A start outside first..last scans nothing: the parameter block is never
// drawn. A fraction is rounded, halves to even, so records are read whole.
TEST(ScanHeaders, StartNumberOutsideTheAreaOrWithAFraction) {
  struct Case {
    const char* typed;
    const char* shown;  // "" when the scan ends at once
  };
  for (Case c : {Case{"0", ""}, Case{"58", ""}, Case{"-3", ""}, Case{"2.5", "    2"},
                 Case{"3.5", "    4"}, Case{"7.49", "    7"}, Case{"57.5", ""}, Case{"0.5", ""}}) {
    SCOPED_TRACE(c.typed);
    ScanArea a(57);
    ScanRun r(a);
    r.p.Text(c.typed).Enter();
    if (*c.shown) r.p.Key("N");
    ASSERT_TRUE(r.p.Call([&](Session& vx) { ScanHeaders(vx, a.ctl); }));
    if (*c.shown) {
      ASSERT_EQ(r.seen.size(), 1u);
      EXPECT_EQ(NumberOn(r.seen[0]), c.shown);
    } else {
      EXPECT_TRUE(r.seen.empty());
      EXPECT_EQ(r.p.Row(15), "");
      EXPECT_TRUE(r.p.Row(3).starts_with("Messages numbered:  1 To 57  Start Msg#: ? "));
    }
  }
}

// While the user pages, the board cannot open message.ctl to write; once the
// scan has ended (by N or past the last record) it can.
TEST(ScanHeaders, HoldsTheControlFileDenyWriteUntilTheScanEnds) {
  for (const std::string& leave : {std::string("n"), keys::Special(keys::kUp)}) {
    ScanArea a(5);
    Env env = a.tree.MakeEnv();
    env.Set("VX_LOCK_WAIT", "0.1");  // the refusal, not the wait, is under test
    test::TestProgram p(env);
    int refused = 0;
    p.backend.onKey = [&](const Screen&, const std::string& key) {
      if (key != leave) return;
      try {
        HostFile::Open(a.ctl, Access::BinaryReadWriteExclusive, env);
      } catch (const RuntimeError& e) {
        refused = e.code;
      }
    };
    p.Text("5").Enter().Key(leave);
    ASSERT_TRUE(p.Call([&](Session& vx) { ScanHeaders(vx, a.ctl); }));
    EXPECT_EQ(refused, 70);
    EXPECT_NO_THROW(HostFile::Open(a.ctl, Access::BinaryReadWriteExclusive, env));
  }
}

}  // namespace
}  // namespace vx
