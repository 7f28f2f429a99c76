// Typed fields and lines through the scripted backend: echo, Backspace,
// "? ", "Redo from start", the cursor after Enter; and the backend itself.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/input.h"
#include "console/keys.h"

namespace vx {
namespace {

// A console over a scripted backend.
struct Fixture {
  // The declaration order matters: members are constructed in order, so keys exists before con is
  // built on it, and it is destroyed after con. Keys pushed later through keys still reach con.
  HeadlessBackend keys;
  Console con{keys};
  std::string Row(int row) const {
    std::string t = con.screen.RowText(row);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so erase empties the
    // string and the row reads as "".
    return t.erase(t.find_last_not_of(' ') + 1);
  }
};

// Trimming affects the returned value only, not the echo. On screen "Name", the mark "? " and the
// two typed blanks add up to three blanks before "ab c".
TEST(ConsoleInput, FieldShowsPromptMarkAndEchoAndTrims) {
  Fixture f;
  f.keys.PushText("  ab c  \r");
  FieldOptions opt;
  opt.prompt = "Name";
  opt.questionMark = true;
  EXPECT_EQ(ReadField(f.con, opt), "ab c");
  EXPECT_EQ(f.Row(1), "Name?   ab c");
  EXPECT_EQ(f.con.screen.Row(), 2);
  EXPECT_EQ(f.con.screen.Col(), 1);
}

TEST(ConsoleInput, EchoUsesTheCurrentColours) {
  Fixture f;
  f.con.screen.SetColor(15, 1);
  f.keys.PushText("x\r");
  ReadField(f.con);
  EXPECT_EQ(f.con.screen.At(1, 1).ch, 'x');
  EXPECT_EQ(f.con.screen.At(1, 1).fg, 15);
  EXPECT_EQ(f.con.screen.At(1, 1).bg, 1);
}

// PushKeys takes one key text per element, which lets special keys sit between letters. In the
// prompt case three backspaces follow one letter: the first removes "a", the others do nothing,
// and the row reads ">" because Row cuts the prompt's own trailing blank.
TEST(ConsoleInput, BackspaceCorrects) {
  struct { const char* name; std::vector<std::string> keys; std::string text; std::string row; } cases[] = {
      {"two backspaces", {"a", "b", "c", "\b", "\b", "x", "\r"}, "ax", "> ax"},
      {"DEL works as backspace", {"a", "b", "\x7f", "\r"}, "a", "> a"},
      {"backspace on empty field", {"\b", "\b", "a", "\r"}, "a", "> a"},
      {"the prompt is never erased", {"a", "\b", "\b", "\b", "\r"}, "", ">"},
      {"special keys and controls ignored",
       {keys::Special(keys::kLeft), "q", keys::Special(keys::kDel), "\t", "\x1b", "\r"}, "q", "> q"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.keys.PushKeys(c.keys);
    EXPECT_EQ(ReadLine(f.con, "> "), c.text) << c.name;
    EXPECT_EQ(f.Row(1), c.row) << c.name;
  }
}

TEST(ConsoleInput, BackspaceAcrossTheRowBoundary) {
  Fixture f;
  // Typing starts at column 79, so "a" lands on 79, "b" on 80 and "c" wraps to row 4, column 1.
  // The two backspaces then have to step back over the row boundary, blank both cells and leave
  // the cursor at row 3, column 80.
  f.con.screen.Locate(3, 79);
  f.keys.PushKeys({"a", "b", "c", "\b", "\b", "\r"});
  EXPECT_EQ(ReadLine(f.con, {}, true), "a");
  EXPECT_EQ(f.con.screen.CharAt(3, 79), 'a');
  EXPECT_EQ(f.con.screen.CharAt(3, 80), ' ');
  EXPECT_EQ(f.con.screen.CharAt(4, 1), ' ');
  EXPECT_EQ(f.con.screen.Row(), 3);
  EXPECT_EQ(f.con.screen.Col(), 80);
}

TEST(ConsoleInput, FieldTakesAtMost255Characters) {
  Fixture f;
  // The last 45 characters are dropped, yet the Enter behind them still ends the line.
  f.keys.PushText(std::string(300, 'z') + "\r");
  EXPECT_EQ(ReadLine(f.con).size(), 255u);
}

TEST(ConsoleInput, StayOnRowKeepsTheCursorAfterTheText) {
  Fixture f;
  // Row 25 is the case where staying matters, since a line break there scrolls the whole screen.
  // The prompt takes five columns and "12" two, so the cursor rests on column 8.
  f.con.screen.Locate(25, 1);
  f.keys.PushText("12\r");
  FieldOptions opt;
  opt.prompt = "Msg #";
  opt.stayOnRow = true;
  EXPECT_EQ(ReadField(f.con, opt), "12");
  EXPECT_EQ(f.con.screen.Row(), 25);
  EXPECT_EQ(f.con.screen.Col(), 8);
  EXPECT_EQ(f.Row(25), "Msg #12");
}

TEST(ConsoleInput, LineKeepsBlanksAndShowsNoMark) {
  Fixture f;
  f.keys.PushText("  to all  \r");
  EXPECT_EQ(ReadLine(f.con, "Subj: "), "  to all  ");
  EXPECT_EQ(f.Row(1), "Subj:   to all");
}

TEST(ConsoleInput, NumericFieldRedoesFromStart) {
  Fixture f;
  // Each rejected entry uses two rows, one for the prompt with its echo and one for the message.
  // Two rejections therefore put the accepted entry on row 5 and the cursor on row 6 after Enter.
  f.keys.PushText("abc\r1x\r-12.5\r");
  EXPECT_EQ(ReadNumber(f.con, "Area"), -12.5);
  EXPECT_EQ(f.Row(1), "Area? abc");
  EXPECT_EQ(f.Row(2), "Redo from start");
  EXPECT_EQ(f.Row(3), "Area? 1x");
  EXPECT_EQ(f.Row(4), "Redo from start");
  EXPECT_EQ(f.Row(5), "Area? -12.5");
  EXPECT_EQ(f.con.screen.Row(), 6);
}

TEST(ConsoleInput, NumericFieldAcceptsNumberForms) {
  // An empty or all-blank entry counts as 0 instead of causing a redo.
  struct { const char* typed; double value; } cases[] = {
      {"\r", 0}, {"   \r", 0}, {" 42 \r", 42}, {"+7\r", 7}, {".5\r", 0.5}, {"5.\r", 5},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.keys.PushText(c.typed);
    EXPECT_EQ(ReadNumber(f.con, "N", false), c.value) << c.typed;
    EXPECT_EQ(f.Row(2), "") << c.typed;  // no "Redo from start"
  }
}

TEST(ConsoleInput, NumericRedoOnTheSameRowStartsAFreshRow) {
  Fixture f;
  // A sign without digits is rejected here, although TextToNumber turns "-" into 0. With stayOnRow
  // the cursor still stands behind "N-" at that moment, so the message has to move to row 2 first,
  // and the new prompt to row 3.
  f.keys.PushText("-\r3\r");
  FieldOptions opt;
  opt.prompt = "N";
  opt.numeric = true;
  opt.stayOnRow = true;
  EXPECT_EQ(ReadField(f.con, opt), "3");
  EXPECT_EQ(f.Row(1), "N-");
  EXPECT_EQ(f.Row(2), "Redo from start");
  EXPECT_EQ(f.Row(3), "N3");
  EXPECT_EQ(f.con.screen.Row(), 3);
}

TEST(ConsoleHeadless, RunningOutOfKeysFailsWithTheScreen) {
  Fixture f;
  f.con.screen.Print("Waiting here");
  try {
    f.con.WaitKey();
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("Waiting here"), std::string::npos);
  }
  // The failed wait is counted as well.
  EXPECT_EQ(f.keys.waits, 1);
}

TEST(ConsoleHeadless, PollsNeverWait) {
  Fixture f;
  EXPECT_EQ(f.con.InKey(), "");
  // The two empty polls apply before each key, not once for the script: "a" comes on the third
  // poll, and "b" would again need two empty ones. Only the blocking read raises waits; the six
  // polls leave it alone.
  f.keys.emptyPolls = 2;
  f.keys.Push("a");
  f.keys.Push("b");
  EXPECT_EQ(f.con.InKey(), "");
  EXPECT_EQ(f.con.InKey(), "");
  EXPECT_EQ(f.con.InKey(), "a");
  EXPECT_EQ(f.con.InKey(), "");
  EXPECT_EQ(f.con.InKey(), "");
  EXPECT_EQ(f.con.WaitKey(), "b");  // a blocking read does not skip
  EXPECT_EQ(f.keys.waits, 1);
}

TEST(ConsoleHeadless, OnKeySeesTheScreenBeforeEachKey) {
  Fixture f;
  std::vector<std::string> seen;
  // The hook runs before the key is echoed, so it sees column 1 for "a" and column 2 for Enter. A
  // key pushed from inside it joins the end of the queue: "late" comes after Enter and is left for
  // the next read.
  f.keys.onKey = [&](const Screen& s, const std::string& k) {
    seen.push_back(std::to_string(s.Col()) + ":" + k);
    if (k == "a") f.keys.Push("late");
  };
  f.keys.PushText("a\r");
  EXPECT_EQ(ReadLine(f.con), "a");
  EXPECT_EQ(f.con.WaitKey(), "late");
  EXPECT_EQ(seen, (std::vector<std::string>{"1:a", "2:\r", "1:late"}));
}

TEST(ConsoleHeadless, DeviceBellsSoundTheBackend) {
  Fixture f;
  // The literal is split because a hex escape takes every hex digit that follows, and "\x07b"
  // would be read as one character. Bells sound without taking a cell, so only "ab" shows.
  f.con.DeviceWrite("a\x07" "b\x07\x07");
  EXPECT_EQ(f.keys.beeps, 3);
  EXPECT_EQ(f.Row(1), "ab");
  f.con.Beep();
  EXPECT_EQ(f.keys.beeps, 4);
}

}  // namespace
}  // namespace vx
