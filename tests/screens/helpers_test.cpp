// Screen helpers: the frame box with its argument checks, name
// capitalisation, the timed wait and the key pause.
#include <gtest/gtest.h>

#include "frame/helpers.h"
#include "harness.h"

namespace vx::test {
namespace {

TEST(MenuboxTest, MainMenuFrameSpansRowsAndColumns) {
  // Row and column are the box's top left corner, and width and height count the border. So 60
  // columns from 10 end at 69, and 14 rows from 3 end at 16.
  TestProgram p{Env()};
  p.Call([](Session& vx) { MENUBOX(vx, 3, 10, 60, 14, 15, 14, "Main Menu"); });
  // The two corners leave 58 columns for the top edge. The bracketed title takes 11, and the odd
  // column of the remaining 47 goes to the right: 23 bars, title, 24 bars.
  EXPECT_EQ(p.Row(3), std::string(9, ' ') + "╔" + [] {
    std::string s;
    for (int i = 0; i < 23; ++i) s += "═";
    return s;
  }() + "[Main Menu]" + [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "═";
    return s;
  }() + "╗");
  EXPECT_EQ(p.Slice(3, 34, 11), "[Main Menu]");
  // CharAt gives the code stored in the cell, while Row gives the text as UTF-8, so the same frame
  // is compared in two forms.
  EXPECT_EQ(p.con.screen.CharAt(16, 10), 200);
  EXPECT_EQ(p.con.screen.CharAt(16, 69), 188);
  EXPECT_EQ(p.con.screen.CharAt(10, 10), 186);
  EXPECT_EQ(p.con.screen.CharAt(10, 69), 186);
  EXPECT_EQ(p.con.screen.CharAt(10, 11), ' ');  // inside untouched
  EXPECT_EQ(p.Fg(3, 10), 15);
  EXPECT_EQ(p.Bg(3, 10), 14);
  EXPECT_EQ(p.con.screen.Fg(), 15);  // colours stay set
  EXPECT_EQ(p.con.screen.Row(), 4);  // after the title's line break
}

struct BadBox {
  int row, col, width, height;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// BadBox. It labels a failing case with its four numbers.
void PrintTo(const BadBox& b, std::ostream* os) {
  *os << b.row << "," << b.col << "," << b.width << "," << b.height;
}

class MenuboxArgsTest : public ::testing::TestWithParam<BadBox> {};

TEST_P(MenuboxArgsTest, FirstFailingCheckPrintsAndDrawsNothing) {
  TestProgram p{Env()};
  const BadBox& b = GetParam();
  p.Call([&](Session& vx) { MENUBOX(vx, b.row, b.col, b.width, b.height, 15, 14, "X"); });
  EXPECT_EQ(p.Row(1), b.message);
  // With row 1 holding exactly one message, blank rows below prove that the checks run before any
  // part of the frame is drawn.
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(p.Row(r), "") << r;
}

// The order of the checks matters: 0, 0, 100, 100 breaks several limits but must report sl.
// Likewise 3, 79, 1 is reported for sc, although 79 + 1 exceeds the sum 20 + 59 = 79 that is
// already too wide.
INSTANTIATE_TEST_SUITE_P(
    Checks, MenuboxArgsTest,
    ::testing::Values(BadBox{0, 10, 10, 5, "sl must be in range of 1 to 23"},
                      BadBox{24, 10, 10, 1, "sl must be in range of 1 to 23"},
                      BadBox{0, 0, 100, 100, "sl must be in range of 1 to 23"},
                      BadBox{3, 0, 10, 5, "sc must be in range of 1 to 78"},
                      BadBox{3, 79, 1, 5, "sc must be in range of 1 to 78"},
                      BadBox{7, 20, 59, 14, "box too wide (sl+w)"},
                      BadBox{12, 1, 10, 14, "box too long (sl+h)"}));

struct ProperCase {
  const char* in;
  const char* out;
};

void PrintTo(const ProperCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class ProperTest : public ::testing::TestWithParam<ProperCase> {};

TEST_P(ProperTest, Capitalises) { EXPECT_EQ(PROPER(GetParam().in), GetParam().out); }

// A comma ends a word and gains a blank, so "DOE, JOHN" comes out with two, while a hyphen or
// apostrophe does not start a new word. In new cases, a \x escape swallows following hex digits,
// so split the literal before a letter A to F.
INSTANTIATE_TEST_SUITE_P(
    Names, ProperTest,
    ::testing::Values(ProperCase{"", ""}, ProperCase{"NO NAME", "No Name"},
                      ProperCase{"J\x9ARGEN M\x9ALLER", "J\x81rgen M\x81ller"},
                      ProperCase{"\x81\x9A\x81,\xE4\xE5", "\x9A\x81\x81, \xE4\xE5"},
                      ProperCase{"JOHN Q. PUBLIC", "John Q. Public"},
                      ProperCase{"DOE,JOHN", "Doe, John"},
                      ProperCase{"DOE, JOHN", "Doe,  John"},
                      ProperCase{" JOHN", " John"},
                      ProperCase{"MARY-ANN O'NEIL", "Mary-ann O'neil"},
                      ProperCase{"MCDONALD", "Mcdonald"},
                      ProperCase{"a b c d", "A B C D"},
                      // More than four words: each treated like the first four.
                      ProperCase{"a b c d e", "A B C D E"},
                      ProperCase{"anne marie de la cruz", "Anne Marie De La Cruz"},
                      // A word of 31 letters keeps 30 and runs into the next.
                      ProperCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE SMITH",
                                 "AbcdefghijklmnopqrstuvwxyzabcdSmith"}));

TEST(TimeitTest, WaitsTheSecondsAlsoAcrossMidnight) {
  TestProgram p{Env()};
  // Two seconds from 23:59:59.5 end at 00:00:01.5, where the seconds of the day have started again
  // from zero. The fake clock counts the sleep, and the upper bound leaves room for less than half
  // a second of overshoot.
  p.clock.now.hour = 23;
  p.clock.now.minute = 59;
  p.clock.now.second = 59.5;
  p.Call([](Session& vx) { TIMEIT(vx, 2); });
  EXPECT_GE(p.clock.slept, 2.0);
  EXPECT_LT(p.clock.slept, 2.5);
  EXPECT_EQ(p.clock.now.hour, 0);
}

TEST(PressAnyKeyTest, PromptsWaitsAndClears) {
  TestProgram p{Env()};
  p.Call([](Session& vx) { vx.scr.Print("before"); });
  // No key is queued, so the call does not return normally and the prompt stays visible. The
  // second call has a key, here an extended one, and reaches the clearing step.
  EXPECT_FALSE(p.Call([](Session& vx) { PressAnyKey(vx); }));
  EXPECT_EQ(p.Row(1), "beforePress any key to continue...");
  p.Special(keys::kUp);
  EXPECT_TRUE(p.Call([](Session& vx) { PressAnyKey(vx); }));
  EXPECT_EQ(p.Row(1), "");
}

TEST(DowTest, ReadsTheClock) {
  TestProgram p{Env()};
  // The closing 3 is the weekday. It also fits this date when Sunday counts as 0, so keep the two
  // consistent if the date changes.
  p.clock.now = DateTime{2026, 12, 23, 8, 0, 0, 3};
  DowResult d{};
  p.Call([&](Session& vx) { d = DOW(vx); });
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 23);
  EXPECT_EQ(d.dayOfWeek, 3);
}

TEST(RamFreeTest, FitsRowOneFromColumn45AndKeepsTheCursor) {
  TestProgram p{Env()};
  p.Call([](Session& vx) {
    // The cursor is parked away from row 1, so the last two checks fail unless RamFree puts it
    // back after printing.
    vx.scr.Locate(10, 7);
    RamFree(vx);
  });
  EXPECT_EQ(p.Slice(1, 45, 8), " Stack =");
  EXPECT_NE(p.Row(1).find("RamFree ="), std::string::npos);
  EXPECT_EQ(p.Row(2), "");  // nothing wrapped
  EXPECT_EQ(p.con.screen.Row(), 10);
  EXPECT_EQ(p.con.screen.Col(), 7);
}

}  // namespace
}  // namespace vx::test
