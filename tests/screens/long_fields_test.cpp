// Lines built from file data keep the screen's layout: an area description of
// the full 57 characters with five-digit message numbers, on every screen
// that shows it (the reader's status and end lines, the reply heading, the
// area and file menus, the user view's box), never runs on into the next row
// nor scrolls the screen.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "harness.h"
#include "platform/cp437.h"

namespace vx::test {
namespace {

using mkhost::MakeMsg;
using mkhost::MakePointer;
using mkhost::MakeUser;

// 57 characters, the whole description field, ending in "|57".
const std::string kDescription = std::string(54, 'D') + "|57";

// Area 1 with messages 12341 to 12343 (NumberBase 12340) under the long
// description, the sysop's pointer on 12342.
struct LongHost {
  LongHost() {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.AddUser(MakeUser("Sam Sysop", 1001, '0'));
    tree.AddAreaLine("1", "C:\\GT\\MSG1", kDescription);
    tree.CreateArea("C:\\GT\\MSG1", 12340);
    for (int n = 12341; n <= 12343; ++n)
      tree.AddMessage("C:\\GT\\MSG1", MakeMsg(n, "Ann Writer", "All", "Topic"), {"Text of the message"});
    tree.AddPointer("C:\\GT\\MSG1", MakePointer(1001, 12342));
  }
  TempDir dir;
  mkhost::HostTree tree{dir.Path()};
};

// Runs the program on the keys (typed text, or one special key each) and
// leaves it waiting for the next key.
void RunTo(TestProgram& p, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (keys::IsSpecial(k)) p.Key(k);
    else p.Text(k);
  }
  EXPECT_FALSE(p.Run("/n:Sam Sysop")) << p.Dump();
}

TEST(LongFields, TheReaderKeepsItsRowsWithAFullDescriptionAndFiveDigitNumbers) {
  LongHost host;
  TestProgram p(host.tree.MakeEnv());
  RunTo(p, {"11\r1"});
  EXPECT_EQ(p.Row(1).substr(0, 35), "Messages:  12341  to  12343   LastR");
  EXPECT_EQ(p.Row(2), "    Area: " + kDescription);
  EXPECT_EQ(p.Slice(4, 3, 13), "Number: 12342");
  EXPECT_EQ(p.Row(9), "Text of the message");
  // The end line stops at column 80; row 25 holds the command line alone.
  const std::string end = "End of Msg#  12342 of 12343  Area: " + kDescription;
  EXPECT_EQ(p.Slice(24, 1, 80), end.substr(0, 80));
  EXPECT_EQ(p.Slice(25, 1, 46), "T)ack S)can E)nt R)ply K)ill P)rt Cursor keys ");
  EXPECT_EQ(p.Fg(24, 80), 10);  // still the end line's colour
}

TEST(LongFields, EveryScreenShowingTheDescriptionKeepsItsLayout) {
  struct Case {
    const char* screen;
    std::vector<std::string> keys;
    std::function<void(const TestProgram&)> check;
  } cases[] = {
      {"reader after a step", {"11\r1", keys::Special(keys::kUp)},
       [](const TestProgram& p) {
         EXPECT_EQ(p.Slice(4, 3, 13), "Number: 12343");
         EXPECT_EQ(p.Row(2), "    Area: " + kDescription);
         EXPECT_EQ(p.Slice(24, 1, 14), "End of Msg#  1");
         EXPECT_EQ(p.Slice(25, 1, 8), "T)ack S)");
       }},
      {"reply heading", {"11\r1r"},
       [](const TestProgram& p) {
         // The heading always holds the whole 57-character field, so it always
         // ends on row 2 and the second heading line is on row 3, whatever
         // the description says.
         const std::string heading = "Reply to message sub-program  " + kDescription;
         EXPECT_EQ(p.Slice(1, 1, 80), heading.substr(0, 80));
         EXPECT_EQ(p.Row(2), heading.substr(80));
         EXPECT_EQ(p.Slice(3, 1, 10), "Orig Msg# ");
         EXPECT_EQ(p.Slice(4, 3, 13), "Number: 12344");
         EXPECT_EQ(p.Slice(6, 3, 7), "   To: ");
       }},
      {"area menu", {"1"},
       [](const TestProgram& p) {
         EXPECT_EQ(p.Slice(8, 13, 1), "\xBA");  // the frame's left side
         EXPECT_EQ(p.Slice(9, 17, 10), "  MORE (#'");
         EXPECT_EQ(p.Slice(18, 13, 1), "\xC8");
       }},
      {"file menu", {"11\r"},
       [](const TestProgram& p) {
         EXPECT_EQ(p.Slice(9, 17, 1), "\xBA");
         EXPECT_EQ(p.Slice(9, 75, 1), "\xBA");
         EXPECT_EQ(p.Slice(11, 18, 19), "  1.  Read messages");
         EXPECT_EQ(p.Slice(20, 17, 1), "\xC8");
       }},
      {"user view", {"2", keys::Special(keys::kRight)},
       [](const TestProgram& p) {
         EXPECT_EQ(p.Slice(14, 2, 1), "\xC9");
         EXPECT_EQ(p.Slice(14, 76, 1), "\xBB");
         EXPECT_NE(p.Row(14).find("[" + kDescription + "]"), std::string::npos);
         EXPECT_EQ(p.Slice(23, 2, 1), "\xC8");
         EXPECT_EQ(p.Slice(25, 2, 5), "user ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    LongHost host;
    TestProgram p(host.tree.MakeEnv());
    RunTo(p, c.keys);
    c.check(p);
  }
}

}  // namespace
}  // namespace vx::test
