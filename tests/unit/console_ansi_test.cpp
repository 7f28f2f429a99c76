// The console device: rows of input bytes to the cells, colours and cursor
// they leave, and a group of malformed input that must leave a sane grid.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "area_files.h"
#include "console/ansi.h"
#include "console/screen.h"
#include "ops/text.h"
#include "platform/plaintext.h"

namespace vx {
namespace {

// Feeds byte strings to an AnsiDevice and compares the Screen behind it: cursor, chosen cells and
// row texts. The table tests hand each DeviceCase to Check, which uses a fresh screen and device,
// so no case inherits state from another. Tests about lasting state keep one device over several
// writes instead. The malformed-input tests ask that cursor and colours stay in range and that
// later text still shows. Colours are expected as PC numbers, so ANSI red 31 is 4, and bold adds
// 8.
struct CellCheck { int row, col; uint8_t ch; int fg, bg; bool blink = false; };

// The cursor is where the next character goes, so "hello" leaves column 6; after a character in
// column 80 it still reads 80.
struct DeviceCase {
  const char* name;
  std::string input;
  int row, col;                      // cursor afterwards
  std::vector<CellCheck> cells;      // cells to check (fg/bg -1: any)
  std::vector<std::pair<int, std::string>> rows;  // row texts, trailing blanks cut
};

using test::RowOf;

// Runs one case on a fresh screen.
void Check(const DeviceCase& c) {
  Screen s;
  AnsiDevice dev(s);
  dev.Write(c.input);
  EXPECT_EQ(s.Row(), c.row) << c.name;
  EXPECT_EQ(s.Col(), c.col) << c.name;
  for (const auto& k : c.cells) {
    const Cell& cell = s.At(k.row, k.col);
    EXPECT_EQ(cell.ch, k.ch) << c.name << " at " << k.row << "," << k.col;
    if (k.fg >= 0) {
      EXPECT_EQ(cell.fg, k.fg) << c.name << " fg at " << k.row << "," << k.col;
    }
    if (k.bg >= 0) {
      EXPECT_EQ(cell.bg, k.bg) << c.name << " bg at " << k.row << "," << k.col;
    }
    // Unlike the colours, blink has no "any" value: a cell entry that leaves it out expects no
    // blink.
    EXPECT_EQ(cell.blink, k.blink) << c.name << " blink at " << k.row << "," << k.col;
  }
  for (const auto& [row, text] : c.rows) EXPECT_EQ(RowOf(s, row), text) << c.name << " row " << row;
}

TEST(ConsoleDevice, TextAndControls) {
  // The wrap past column 80 waits for the next character: 80 x and CR LF put y on row 2, not row
  // 3, while an 81st x goes to row 2, column 1. LF alone keeps the column, so "ab\ncd" puts c in
  // column 3. Literals such as "\x9b" "1m" are split because a hex escape would otherwise swallow
  // the digits after it.
  const DeviceCase cases[] = {
      {"plain text", "hello", 1, 6, {{1, 1, 'h', 7, 0}}, {{1, "hello"}}},
      {"CR LF", "ab\r\ncd", 2, 3, {}, {{1, "ab"}, {2, "cd"}}},
      {"LF keeps the column", "ab\ncd", 2, 5, {}, {{2, "  cd"}}},
      {"BS moves back", "abc\bX", 1, 4, {}, {{1, "abX"}}},
      {"BS stops at column 1", "\b\bX", 1, 2, {}, {{1, "X"}}},
      {"TAB to the next stop of 8", "a\tb", 1, 10, {{1, 9, 'b', 7, 0}}, {}},
      {"TAB from a stop", "12345678\tb", 1, 18, {{1, 17, 'b', 7, 0}}, {}},
      {"TAB stops at column 80", std::string(78, '.') + "\t\tZ", 1, 80, {{1, 80, 'Z', 7, 0}}, {}},
      {"BEL is not shown", "a\x07" "b", 1, 3, {}, {{1, "ab"}}},
      {"80 characters and CR LF leave no empty row", std::string(80, 'x') + "\r\ny", 2, 2, {},
       {{2, "y"}}},
      {"wrap past column 80", std::string(81, 'x'), 2, 2, {{2, 1, 'x', 7, 0}}, {}},
      {"bytes 128-159 are characters, not C1 controls", "\x9b" "1m\x85\x90", 1, 6,
       {{1, 1, 0x9B, 7, 0}, {1, 4, 0x85, 7, 0}, {1, 5, 0x90, 7, 0}}, {}},
      {"other control codes show as glyphs", "\x01\x02\x7f", 1, 4,
       {{1, 1, 1, 7, 0}, {1, 2, 2, 7, 0}, {1, 3, 127, 7, 0}}, {}},
      {"box characters", "\xc9\xcd\xbb", 1, 4, {{1, 1, 201, 7, 0}, {1, 3, 187, 7, 0}}, {}},
  };
  for (const auto& c : cases) Check(c);
}

// ANSI and PC numbers swap red and blue: 31 gives 4 and 34 gives 1. Reverse swaps the colours
// before bold brightens the foreground, so 1;7;34 turns blue on black into foreground 0 + 8 = 8 on
// background 1.
TEST(ConsoleDevice, Colours) {
  // In the 256-colour case the arguments contain 5, 1 and 2. Read as separate SGR numbers they
  // would set blink and bold, so plain 7 on 0 without blink shows that they were consumed with
  // their 38 or 48.
  const DeviceCase cases[] = {
      {"bold yellow", "\x1b[1;33mX", 1, 2, {{1, 1, 'X', 14, 0}}, {}},
      {"ANSI red is PC 4", "\x1b[31mX", 1, 2, {{1, 1, 'X', 4, 0}}, {}},
      {"ANSI blue is PC 1", "\x1b[34mX", 1, 2, {{1, 1, 'X', 1, 0}}, {}},
      {"ANSI cyan is PC 3, yellow PC 6", "\x1b[36mA\x1b[33mB", 1, 3,
       {{1, 1, 'A', 3, 0}, {1, 2, 'B', 6, 0}}, {}},
      {"backgrounds", "\x1b[44mA\x1b[41mB\x1b[47mC", 1, 4,
       {{1, 1, 'A', 7, 1}, {1, 2, 'B', 7, 4}, {1, 3, 'C', 7, 7}}, {}},
      {"bold stays over colour changes", "\x1b[1m\x1b[32mX", 1, 2, {{1, 1, 'X', 10, 0}}, {}},
      {"SGR 0 resets", "\x1b[1;31;44mA\x1b[0mB", 1, 3, {{1, 1, 'A', 12, 1}, {1, 2, 'B', 7, 0}}, {}},
      {"empty SGR resets", "\x1b[35;42mA\x1b[mB", 1, 3, {{1, 1, 'A', 5, 2}, {1, 2, 'B', 7, 0}}, {}},
      {"reverse", "\x1b[7mA\x1b[27mB", 1, 3, {{1, 1, 'A', 0, 7}, {1, 2, 'B', 7, 0}}, {}},
      {"bold reverse brightens the new foreground", "\x1b[1;7;34mA", 1, 2, {{1, 1, 'A', 8, 1}}, {}},
      {"blink on and off", "\x1b[5mA\x1b[25mB", 1, 3,
       {{1, 1, 'A', 7, 0, true}, {1, 2, 'B', 7, 0, false}}, {}},
      {"22 ends bold, 39 and 49 default", "\x1b[1;36;45mA\x1b[22mB\x1b[39;49mC", 1, 4,
       {{1, 1, 'A', 11, 5}, {1, 2, 'B', 3, 5}, {1, 3, 'C', 7, 0}}, {}},
      {"256-colour forms are skipped whole", "\x1b[38;5;5;48;2;1;2;5mX", 1, 2,
       {{1, 1, 'X', 7, 0, false}}, {}},
      {"unknown SGR numbers ignored", "\x1b[4;3;31mX", 1, 2, {{1, 1, 'X', 4, 0}}, {}},
  };
  for (const auto& c : cases) Check(c);
}

// The erases to and from the cursor include its own cell. After "abcdefgh" the cursor is in column
// 9 and five steps left make it 4: K then leaves "abc", and 1K leaves four blanks before "efgh".
// Of the whole erases, 2K keeps the cursor while 2J homes it.
TEST(ConsoleDevice, CursorAndErase) {
  const std::string abc = "abcdefgh";
  // The "A B C D" case goes from 10,10 up 2 to row 8, right 3 to column 13, down 1 to row 9 and
  // left 4 to column 9. A line end or wrap scrolls only on row 25, and the old row 1 is then lost.
  const DeviceCase cases[] = {
      {"H places", "\x1b[5;10HX", 5, 11, {{5, 10, 'X', 7, 0}}, {}},
      {"f places", "\x1b[3;4fX", 3, 5, {{3, 4, 'X', 7, 0}}, {}},
      {"H alone homes", "abc\x1b[HX", 1, 2, {}, {{1, "Xbc"}}},
      {"H with a missing row", "\x1b[;7HX", 1, 8, {{1, 7, 'X', 7, 0}}, {}},
      {"H clamps to the grid", "\x1b[99;99H", 25, 80, {}, {}},
      {"zero counts as one", "\x1b[5;5H\x1b[0A\x1b[0D", 4, 4, {}, {}},
      {"A B C D", "\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[4D", 9, 9, {}, {}},
      {"moves stop at the edges", "\x1b[5A\x1b[5D\x1b[200B\x1b[200C", 25, 80, {}, {}},
      {"s and u", "\x1b[3;3Hab\x1b[s\x1b[20;1Hcd\x1b[uX", 3, 6, {{3, 5, 'X', 7, 0}}, {}},
      {"K erases to the end", abc + "\x1b[5D\x1b[K", 1, 4, {}, {{1, "abc"}}},
      {"1K erases to the cursor", abc + "\x1b[5D\x1b[1K", 1, 4, {}, {{1, "    efgh"}}},
      {"2K erases the row", abc + "\x1b[2K", 1, 9, {}, {{1, ""}}},
      {"J erases to the end of the screen", "top\r\nmid\r\nend\x1b[2;2H\x1b[J", 2, 2, {},
       {{1, "top"}, {2, "m"}, {3, ""}}},
      {"1J erases up to the cursor", "top\r\nmid\r\nend\x1b[2;2H\x1b[1J", 2, 2, {},
       {{1, ""}, {2, "  d"}, {3, "end"}}},
      {"2J erases all and homes", "top\r\nmid\x1b[2J", 1, 1, {}, {{1, ""}, {2, ""}}},
      {"erase takes the background", "\x1b[44m\x1b[2J", 1, 1, {{25, 80, ' ', -1, 1}}, {}},
      {"line end on row 25 scrolls the whole screen",
       "first\x1b[25;1Hlast\r\n", 25, 1, {}, {{24, "last"}, {25, ""}, {1, ""}}},
      {"line end on row 24 only moves down", "\x1b[24;1Hx\r\n", 25, 1, {}, {{24, "x"}}},
      {"wrap on row 25 scrolls the whole screen", "\x1b[25;80HAB", 25, 2, {},
       {{24, std::string(79, ' ') + "A"}, {25, "B"}}},
  };
  for (const auto& c : cases) Check(c);
}

// X in the expected cell, in colour 7, shows both that no byte of the sequence was printed and
// that it set nothing. In "\x1b[1?m", for example, obeying the 1 would have made X bright.
TEST(ConsoleDevice, OtherSequencesAreDropped) {
  // In the last case CR acts at once and moves to column 1, yet the sequence stays open: 31m
  // completes it, and a red X replaces the a.
  const DeviceCase cases[] = {
      {"unknown final", "\x1b[5zX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"private mode", "\x1b[?25l\x1b[?1049hX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"private marker later in the sequence", "\x1b[1?mX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"device attributes query", "\x1b[>cX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"intermediate byte", "\x1b[1 qX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"sub-parameters", "\x1b[4:3mX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"OSC ended by BEL", "\x1b]0;title\x07X", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"OSC ended by ST", "\x1b]8;;http://x\x1b\\X", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"DCS", "\x1bPq#0;2;0;0;0#1~~\x1b\\X", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"APC PM SOS", "\x1b_a\x1b\\\x1b^b\x1b\\\x1bXc\x1b\\X", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"charset choice", "\x1b(BX\x1b)0Y", 1, 3, {{1, 1, 'X', 7, 0}, {1, 2, 'Y', 7, 0}}, {}},
      {"two-byte escapes", "\x1b" "7\x1b" "8\x1b" "cX", 1, 2, {{1, 1, 'X', 7, 0}}, {}},
      {"ESC ESC", "\x1b\x1b[31mX", 1, 2, {{1, 1, 'X', 4, 0}}, {}},
      {"a new ESC ends a string", "\x1b]0;never ended\x1b[32mX", 1, 2, {{1, 1, 'X', 2, 0}}, {}},
      {"controls act inside a sequence", "ab\x1b[\r3" "1mX", 1, 2, {{1, 1, 'X', 4, 0}}, {}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(ConsoleDevice, StateCarriesAcrossWrites) {
  Screen s;
  AnsiDevice dev(s);
  dev.Write("abc\x1b[1;3");  // a sequence cut at the end of a line
  EXPECT_EQ(RowOf(s, 1), "abc");
  // The two pieces join as 1;31, so X gets red 4 plus 8 for bold, which is 12. Parsed apart, "1mX"
  // would be printed as text.
  dev.Write("1mX");
  EXPECT_EQ(s.At(1, 4).ch, 'X');
  EXPECT_EQ(s.At(1, 4).fg, 12);
  dev.Write("Y");  // colours last to the next line, as on the host's console
  EXPECT_EQ(s.At(1, 5).fg, 12);
  dev.Write("\x1b[0m");
  dev.Write("Z");
  EXPECT_EQ(s.At(1, 6).fg, 7);
}

TEST(ConsoleDevice, KeepsItsColoursApartFromTheScreen) {
  Screen s;
  AnsiDevice dev(s);
  s.SetColor(14, 1);
  dev.Write("\x1b[32mA");
  EXPECT_EQ(s.Fg(), 14);
  EXPECT_EQ(s.Bg(), 1);
  // Print and the device share the screen's cursor, so A, B and C land in columns 1, 2 and 3; only
  // their colours are separate.
  s.Print("B");
  EXPECT_EQ(s.At(1, 1).fg, 2);
  EXPECT_EQ(s.At(1, 1).bg, 0);
  EXPECT_EQ(s.At(1, 2).fg, 14);
  // Without the reset C would still be drawn in the green, 2, that was set for A.
  dev.Reset();
  dev.Write("C");
  EXPECT_EQ(s.At(1, 3).fg, 7);
}

TEST(ConsoleDevice, CountsBells) {
  Screen s;
  AnsiDevice dev(s);
  dev.Write("\x07\x07" "a\x1b]x\x07");  // the BEL ending an OSC is no bell
  EXPECT_EQ(dev.PendingBells(), 2);
  // Reading the count also clears it, so the second call gives 0.
  EXPECT_EQ(dev.PendingBells(), 0);
}

// A stored line on the reader's screen (the device gets it as the reader
// hands it over) and in its plain text (read, export, the printer's text
// form) keeps the same characters: the screen is the reference.
TEST(ConsoleDeviceAndPlainText, KeepTheSameCharacters) {
  struct Case {
    const char* name;
    std::string stored;
    std::string row;    // row 1 on the screen, CP437, trailing blanks cut
    std::string plain;  // PlainTextLine
  };
  // Row and plain text can differ in form. Byte 127 is one CP437 cell on the screen but three
  // UTF-8 bytes in plain text, and byte 1 shows only on the screen. A TAB stays a TAB in plain
  // text, while on the screen it moves from column 2 to column 9, leaving seven blanks.
  const Case cases[] = {
      {"an ESC inside an unended string starts the next sequence", "A\x1b]0;t\x1b[31mHello",
       "AHello", "AHello"},
      {"a doubled bracket opens one sequence", "\x1b[[1m", "", ""},
      {"a doubled bracket then text", "\x1b[[1;33mBright \x1b[[0mplain", "Bright plain",
       "Bright plain"},
      {"a third bracket is the final byte", "\x1b[[[1m", "1m", "1m"},
      {"ESC before 127 ends the escape", "a\x1b\x7f" "b", "a\x7f" "b", "a\xe2\x8c\x82" "b"},
      {"ESC before a control glyph ends the escape", "a\x1b\x01" "b", "a\x01" "b", "ab"},
      {"a TAB inside a sequence acts", "a\x1b[\t1mb", "a       b", "a\tb"},
  };
  for (const Case& c : cases) {
    Screen s;
    AnsiDevice dev(s);
    // The screen gets the line through DeviceText, while PlainTextLine below takes the stored
    // bytes directly, so a change to either path can break the match.
    dev.Write(ops::DeviceText(c.stored));
    EXPECT_EQ(RowOf(s, 1), c.row) << c.name;
    EXPECT_EQ(PlainTextLine(c.stored), c.plain) << c.name;
  }
}

// The grid is sane: cursor on it, every colour in the palette.
void ExpectSane(const Screen& s, const char* what) {
  EXPECT_GE(s.Row(), 1) << what;
  EXPECT_LE(s.Row(), Screen::kRows) << what;
  EXPECT_GE(s.Col(), 1) << what;
  EXPECT_LE(s.Col(), Screen::kCols) << what;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) {
      // ASSERT returns from this function only: the first bad cell ends the scan, and the calling
      // test goes on.
      ASSERT_LT(s.At(r, c).fg, 16) << what;
      ASSERT_LT(s.At(r, c).bg, 16) << what;
    }
}

TEST(ConsoleDeviceMalformed, OneMegabyteOsc) {
  Screen s;
  AnsiDevice dev(s);
  const std::string body(1 << 20, 'A');
  dev.Write("\x1b]0;" + body + "\x07ok");
  EXPECT_EQ(RowOf(s, 1), "ok");
  // The same string spread over many writes, unterminated until the end.
  dev.Write("\r\x1b]2;");
  // 256 writes of 4096 bytes make 1,048,576, the same length as before. If the device forgot at
  // the end of a write that it was inside a string, the next Bs would be printed.
  for (int i = 0; i < 256; ++i) dev.Write(std::string(4096, 'B'));
  // The CR sent before the string put the cursor back in column 1, so "fine" replaces "ok".
  dev.Write("\x1b\\fine");
  EXPECT_EQ(RowOf(s, 1), "fine");
  ExpectSane(s, "1 MB OSC");
}

TEST(ConsoleDeviceMalformed, FiveHundredDigitParameters) {
  Screen s;
  AnsiDevice dev(s);
  const std::string digits(500, '9');
  dev.Write("\x1b[" + digits + "mA");
  // A sequence this long is dropped whole, not clamped: B lands beside A in row 1, where a clamped
  // move would have put it in the bottom right corner.
  dev.Write("\x1b[" + digits + ";" + digits + "HB");
  dev.Write("\x1b[" + std::string(500, ';') + "mC");
  EXPECT_EQ(RowOf(s, 1), "ABC");
  EXPECT_EQ(s.At(1, 1).fg, 7);
  // Long but within bounds: the value saturates and the move is clamped.
  dev.Write("\x1b[99999999999999;5HD");
  EXPECT_EQ(s.At(25, 5).ch, 'D');
  ExpectSane(s, "500-digit parameters");
}

TEST(ConsoleDeviceMalformed, TruncatedSequencesAndBrokenUtf8) {
  Screen s;
  AnsiDevice dev(s);
  dev.Write("line one\x1b");
  // Each new ESC abandons the fragment before it, and the empty write changes nothing, so row 1
  // keeps just its text.
  dev.Write("\x1b[");
  dev.Write("");
  dev.Write("\x1b[31");
  dev.Write("\x1b]");
  EXPECT_EQ(RowOf(s, 1), "line one");
  Screen u;
  AnsiDevice dev2(u);
  // Nine bytes fill nine cells and leave the cursor in column 10, since the device does not decode
  // UTF-8.
  dev2.Write("\xc3(\xe2\x82\xf0\x28\x8c\xbc\xff");  // stored as the bytes they are
  EXPECT_EQ(u.Col(), 10);
  EXPECT_EQ(u.At(1, 1).ch, 0xC3);
  EXPECT_EQ(u.At(1, 9).ch, 0xFF);
  ExpectSane(s, "truncated");
  ExpectSane(u, "broken UTF-8");
}

TEST(ConsoleDeviceMalformed, RandomBytesNeverLeaveTheGrid) {
  Screen s;
  AnsiDevice dev(s);
  // The seed is fixed and the standard defines this generator's output, so a failure comes back
  // with the same bytes on each run.
  std::mt19937 rng(1234);
  const char alphabet[] = "\x1b[];?0123456789mHJKABCDfsu\r\n\b\t\x07P\\~ax\x9b\xc3";
  for (int round = 0; round < 200; ++round) {
    std::string chunk;
    for (int i = 0; i < 500; ++i) {
      const unsigned pick = rng() % 4;
      // About one byte in four can have any value; the others are pieces of sequences, so whole
      // and nearly whole sequences come up often. The - 1 leaves out the literal's closing NUL.
      chunk.push_back(pick == 0 ? char(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)]);
    }
    dev.Write(chunk);
    // Checked after each chunk of 500 bytes, so a cursor that strays is caught near the bytes that
    // moved it, not after all 100,000.
    ASSERT_GE(s.Row(), 1);
    ASSERT_LE(s.Row(), Screen::kRows);
    ASSERT_GE(s.Col(), 1);
    ASSERT_LE(s.Col(), Screen::kCols);
  }
  ExpectSane(s, "random bytes");
  dev.Write("\x1b\\\x1b[0m\x1b[2Jok");
  EXPECT_EQ(RowOf(s, 1), "ok");
}

}  // namespace
}  // namespace vx
