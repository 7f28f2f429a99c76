// The grid: print with deferred wrap, line breaks and scrolling, print zones,
// colours, clear and cursor placement.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/screen.h"

namespace vx {
namespace {

// A row as text with trailing blanks cut.
std::string Row(const Screen& s, int row) {
  // For a blank row npos + 1 wraps to 0 and the result is "".
  std::string t = s.RowText(row);
  return t.erase(t.find_last_not_of(' ') + 1);
}

// Writes "row N" on every row, row 25 included.
void Label(Screen& s) {
  // Each row is placed with Locate and written without a line break, because a break on row 24 or
  // 25 would scroll the labels already written.
  for (int r = 1; r <= Screen::kRows; ++r) {
    s.Locate(r, 1);
    s.Print("row " + std::to_string(r));
  }
}

TEST(ConsoleScreen, PrintWrapsPastColumn80) {
  Screen s;
  s.Print(std::string(85, 'a'));
  EXPECT_EQ(Row(s, 1), std::string(80, 'a'));
  EXPECT_EQ(Row(s, 2), "aaaaa");
  EXPECT_EQ(s.Row(), 2);
  EXPECT_EQ(s.Col(), 6);
}

TEST(ConsoleScreen, EightyCharactersThenLineBreakLeavesNoEmptyRow) {
  Screen s;
  s.Print(std::string(80, 'a'));
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 80);  // the wrap is pending
  // The pending wrap and this line break must count as one move down; if both took effect, "b"
  // would land on row 3.
  s.PrintLn();
  s.Print("b");
  EXPECT_EQ(Row(s, 2), "b");
  // Placing the cursor cancels a pending wrap.
  s.Locate(5, 1);
  s.Print(std::string(80, 'c'));
  // The cursor already stands on column 80, so this call changes nothing but the pending wrap.
  // Without that, "d" would go to row 6 instead of overwriting the last "c".
  s.Locate(std::nullopt, 80);
  s.Print("d");
  EXPECT_EQ(s.CharAt(5, 80), 'd');
  EXPECT_EQ(s.Row(), 5);
}

TEST(ConsoleScreen, LineBreakOnRow24ScrollsRows1To24Only) {
  Screen s;
  Label(s);
  s.Locate(24, 1);
  // The text is longer than the label "row 24" and covers it fully. The scroll then carries it to
  // row 23, while row 25 lies outside the scrolled area.
  s.PrintLn("new row");
  EXPECT_EQ(Row(s, 1), "row 2");
  EXPECT_EQ(Row(s, 22), "row 23");
  EXPECT_EQ(Row(s, 23), "new row");
  EXPECT_EQ(Row(s, 24), "");
  EXPECT_EQ(Row(s, 25), "row 25");
  EXPECT_EQ(s.Row(), 24);
  EXPECT_EQ(s.Col(), 1);
}

TEST(ConsoleScreen, WrapOnRow24ScrollsAndKeepsRow25) {
  Screen s;
  Label(s);
  s.Locate(24, 79);
  // "x" and "y" fill columns 79 and 80, and "z" forces the wrap that scrolls them up to row 23.
  // Offset 78 in the string is column 79.
  s.Print("xyz");
  EXPECT_EQ(Row(s, 23).substr(78), "xy");
  EXPECT_EQ(Row(s, 24), "z");
  EXPECT_EQ(Row(s, 25), "row 25");
}

TEST(ConsoleScreen, LineBreakOnRow25ScrollsTheWholeScreen) {
  Screen s;
  Label(s);
  s.Locate(25, 1);
  s.PrintLn("last row");
  EXPECT_EQ(Row(s, 1), "row 2");
  EXPECT_EQ(Row(s, 23), "row 24");
  EXPECT_EQ(Row(s, 24), "last row");
  EXPECT_EQ(Row(s, 25), "");
  EXPECT_EQ(s.Row(), 25);
}

TEST(ConsoleScreen, ScrolledInRowTakesTheCurrentBackground) {
  Screen s;
  s.SetColor(15, 1);
  s.Locate(24, 1);
  s.PrintLn();
  // Only the row that scrolls in is filled with the new background. Row 23 holds the former row
  // 24, and SetColor doesn't repaint existing cells.
  EXPECT_EQ(s.At(24, 40).bg, 1);
  EXPECT_EQ(s.At(23, 40).bg, 0);
}

TEST(ConsoleScreen, ColoursApplyToLaterOutputOnly) {
  Screen s;
  s.Print("a");
  s.SetColor(14, 6);
  s.Print("b");
  EXPECT_EQ(s.At(1, 1).fg, 7);
  EXPECT_EQ(s.At(1, 1).bg, 0);
  EXPECT_EQ(s.At(1, 2).fg, 14);
  EXPECT_EQ(s.At(1, 2).bg, 6);
  // Both values fold to 15: 31 is 16 + 15, and -1 counts back from 16.
  s.SetColor(31, -1);  // out of range values fold into the palette
  EXPECT_EQ(s.Fg(), 15);
  EXPECT_EQ(s.Bg(), 15);
}

TEST(ConsoleScreen, ClearBlanksAllRowsInTheBackground) {
  Screen s;
  Label(s);
  s.SetColor(15, 1);
  s.Clear();
  for (int r = 1; r <= Screen::kRows; ++r) {
    EXPECT_EQ(Row(s, r), "") << r;
    EXPECT_EQ(s.At(r, 80).bg, 1) << r;
  }
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1);
}

TEST(ConsoleScreen, LocateKeepsOmittedCoordinatesAndClamps) {
  Screen s;
  s.Locate(10, 20);
  s.Locate(std::nullopt, 5);
  EXPECT_EQ(s.Row(), 10);
  EXPECT_EQ(s.Col(), 5);
  // Passing false hides the cursor but sets no shape; ShapeSet turns true only once a shape has
  // been given.
  s.Locate(3, std::nullopt, false);
  EXPECT_EQ(s.Row(), 3);
  EXPECT_EQ(s.Col(), 5);
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_FALSE(s.ShapeSet());
  s.Locate(std::nullopt, std::nullopt, true, CursorShape{6, 7});
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.ShapeSet());
  EXPECT_EQ(s.Shape(), (CursorShape{6, 7}));
  s.Locate(0, 99);
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 80);
  s.Locate(-5, -5);
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Col(), 1);
  s.ShowCursor(false);
  EXPECT_EQ(s.Row(), 1);
  EXPECT_FALSE(s.CursorVisible());
}

TEST(ConsoleScreen, PrintZones) {
  // Zones are 14 columns wide and start at 1, 15, 29, 43, 57 and 71. A cursor on the first column
  // of a zone still moves on to the next one, so 15 leads to 29. The last zone runs from 71 to 80,
  // and from there the move goes to the next row.
  struct { int from; int row; int col; } cases[] = {
      {1, 1, 15}, {2, 1, 15}, {14, 1, 15}, {15, 1, 29}, {28, 1, 29},
      {29, 1, 43}, {43, 1, 57}, {57, 1, 71}, {70, 1, 71}, {71, 2, 1}, {80, 2, 1},
  };
  for (const auto& c : cases) {
    Screen s;
    s.Locate(1, c.from);
    s.NextZone();
    EXPECT_EQ(s.Row(), c.row) << "from column " << c.from;
    EXPECT_EQ(s.Col(), c.col) << "from column " << c.from;
  }
  // A pending wrap at column 80 moves to column 1 of the next row, not two down.
  Screen s;
  s.Print(std::string(80, 'x'));
  s.NextZone();
  EXPECT_EQ(s.Row(), 2);
  EXPECT_EQ(s.Col(), 1);
}

TEST(ConsoleScreen, ZoneBlanksTakeTheCurrentColours) {
  Screen s;
  s.SetColor(15, 1);
  s.Print("ab");
  // The move writes blanks into columns 3 to 14 instead of only shifting the cursor, which is why
  // column 10 takes the background.
  s.NextZone();
  s.Print("c");
  EXPECT_EQ(Row(s, 1), "ab            c");
  EXPECT_EQ(s.At(1, 10).bg, 1);
}

TEST(ConsoleScreen, NumbersAtTheCursor) {
  Screen s;
  s.Print("End of Msg#");
  // The blanks around the number come from the plain form " 12 ". After 57 its trailing blank
  // meets the one in the mask, which makes two before "007".
  s.PrintNum(12);
  s.Print("of");
  s.PrintNum(57);
  s.PrintUsing(" 00#", 7);
  EXPECT_EQ(Row(s, 1), "End of Msg# 12 of 57  007");
}

TEST(ConsoleScreen, CharAtAndClampedCellAccess) {
  Screen s;
  s.Locate(25, 80);
  // Filling the last cell of the grid must not scroll by itself; the cursor stays there until more
  // output comes.
  s.PutChar(205);
  EXPECT_EQ(s.CharAt(25, 80), 205);
  EXPECT_EQ(s.CharAt(99, 99), 205);  // clamped, never off the grid
  EXPECT_EQ(s.Row(), 25);
  EXPECT_EQ(s.Col(), 80);
}

TEST(ConsoleScreen, DeviceLineFeedFromRow25ScrollsTheWholeScreen) {
  Screen s;
  Label(s);
  s.Locate(24, 3);
  // Unlike PrintLn on row 24, a device line feed steps down into row 25 without scrolling and
  // keeps the column. Only the second one, given on row 25, scrolls, and it takes all 25 rows
  // along.
  s.DeviceLineFeed();
  EXPECT_EQ(s.Row(), 25);
  EXPECT_EQ(s.Col(), 3);
  EXPECT_EQ(Row(s, 1), "row 1");
  s.DeviceLineFeed();
  EXPECT_EQ(Row(s, 1), "row 2");
  EXPECT_EQ(Row(s, 24), "row 25");
  EXPECT_EQ(Row(s, 25), "");
}

TEST(ConsoleScreen, DumpShowsGlyphsAndCutsTrailingBlanks) {
  Screen s;
  s.Print("\xc9\xcd\xbb ok");
  s.Locate(2, 1);
  // Code 0 is dumped as a blank and code 24 as an up arrow, so control codes placed in cells can't
  // break the lines of the dump.
  s.PutChar(0);
  s.PutChar(24);
  const std::string dump = s.Dump();
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "\u2554\u2550\u2557 ok");
  EXPECT_EQ(dump.substr(dump.find('\n') + 1, dump.find('\n', dump.find('\n') + 1) - dump.find('\n') - 1),
            " \u2191");
  // Every row ends with a newline, blank ones and the last included.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

TEST(ConsoleScreen, GenerationMovesOnEveryChange) {
  Screen s;
  // The counter must also move when only the cursor moves or is hidden, with no cell changed.
  uint64_t g = s.Generation();
  s.Print("a");
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.Locate(5, 5);
  EXPECT_GT(s.Generation(), g);
  g = s.Generation();
  s.ShowCursor(false);
  EXPECT_GT(s.Generation(), g);
}

// A run of characters (Print, and the device's DevicePutText) lands exactly
// as the same characters one at a time would: same cells, same cursor, same
// pending wrap (the character after the run shows it), from every kind of
// start, row 25 and column 80 included.
TEST(ConsoleScreen, TextRunsMatchCharacterByCharacter) {
  // The fixed seed repeats the same rounds on every run, so the round number in a failure is
  // enough to find the case again.
  std::mt19937 rng(77);
  for (int round = 0; round < 800; ++round) {
    const bool device = round % 2 == 0;
    Screen run, single;
    Label(run);
    Label(single);
    const int row = 1 + int(rng() % Screen::kRows);
    // Every fifth round starts on column 80, where wrapping is decided. Texts of up to 249
    // characters can span more than three rows, so runs starting low on the screen also scroll.
    const int col = round % 5 == 0 ? Screen::kCols : 1 + int(rng() % Screen::kCols);
    const int fg = int(rng() % 16), bg = int(rng() % 8);
    std::string text(rng() % 250, ' ');
    // The codes run from 32 to 231, so no control code such as a line feed or a bell gets into the
    // text.
    for (char& c : text) c = char(32 + rng() % 200);
    for (Screen* s : {&run, &single}) {
      s->Locate(row, col);
      s->SetColor(fg, bg);
      // This has to follow Locate, which would cancel the pending wrap. The wrap arises only when
      // the start column is 80.
      if (round % 7 == 0) s->DevicePutChar('w');  // some runs start with a wrap pending
    }
    if (device) {
      run.DevicePutText(text);
      // The cast keeps codes above 127 positive where char is signed.
      for (char c : text) single.DevicePutChar(uint8_t(c));
      run.DevicePutChar('Z');
      single.DevicePutChar('Z');
    } else {
      run.Print(text);
      for (char c : text) single.PutChar(uint8_t(c));
      run.PutChar('Z');
      single.PutChar('Z');
    }
    ASSERT_EQ(run.Row(), single.Row()) << "round " << round;
    ASSERT_EQ(run.Col(), single.Col()) << "round " << round;
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int c = 1; c <= Screen::kCols; ++c)
        ASSERT_EQ(run.At(r, c), single.At(r, c)) << "round " << round << " at " << r << "," << c;
  }
}

}  // namespace
}  // namespace vx
