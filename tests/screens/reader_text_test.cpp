// The message text below the header: the load into TextTable with its
// LineCount rule and 506-entry limit, the "more? " pauses, the end line, and
// what printa hands the console device.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "reader/reader.h"

namespace vx::test {
namespace {

using mkhost::MakeMsg;

const std::string kArea = "C:\\GT\\MSG1";
const std::string kMes1 = kArea + "\\GTMSGS\\00001.MES";

// One area of `count` messages whose .MES files the test writes itself; the
// sysop's pointer opens the reader on message `pointer`.
struct TextHost {
  TempDir dir;
  mkhost::HostTree tree{dir.Path()};
  AreaEntry area;

  explicit TextHost(int count = 3) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.AddAreaLine("1", kArea, "Text tests");
    ParseAreaLine("1 " + kArea + " Text tests", area);
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= count; ++n)
      tree.AddMessage(kArea, MakeMsg(n, "Ann Writer", "All", "Text"), {}, false);
  }

  // Runs the reader on the area, opening on message `pointer`.
  bool Read(TestProgram& p, int16_t pointer) {
    tree.AddPointer(kArea, mkhost::MakePointer(1001, pointer));
    return p.Call([&](Session& vx) {
      vx.UserName = "Sam Sysop";
      vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
      vx.areas = {area};
      std::string ctl = kArea + "\\message.ctl";
      std::string idx = " 1";
      RDmessageCtl(vx, ctl, idx, p.text);
    });
  }
};

// A block: the marker of n, then the lines, CR LF each.
std::string Block(int n, const std::vector<std::string>& lines) {
  std::string b = StartMarker(n) + "\r\n";
  for (const auto& l : lines) b += l + "\r\n";
  return b;
}

// "Line 1" .. "Line count".
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> v;
  for (int i = 1; i <= count; ++i) v.push_back("Line " + std::to_string(i));
  return v;
}

// The rows of a screen dump (UTF-8, trailing blanks cut), 1-based.
std::vector<std::string> RowsOf(const std::string& dump) {
  std::vector<std::string> rows{""};
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

constexpr const char* kEnd1 = "End of Msg#  1 of 3  Area: Text tests";

TEST(ReaderText, TextEndedByTheNextMarkerFillsOneBlankEntryMore) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {"one", "two", "three"}) + Block(2, {"next"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.text.LineCount, 4);
  EXPECT_EQ(p.Row(9), "one");
  EXPECT_EQ(p.Row(10), "two");
  EXPECT_EQ(p.Row(11), "three");
  EXPECT_EQ(p.Row(12), "");
  EXPECT_EQ(p.Row(13), "");
  EXPECT_EQ(p.Row(24), kEnd1);
  EXPECT_EQ(p.Fg(24, 1), 10);
  EXPECT_EQ(p.Bg(24, 1), 0);
  EXPECT_FALSE(p.ScreenHas("next"));
}

TEST(ReaderText, TextAtTheEndOfItsFileFillsExactlyItsLines) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {"first"}) + Block(2, {"one", "two", "three"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 2));
  EXPECT_EQ(p.text.LineCount, 3);
  EXPECT_EQ(p.Row(11), "three");
  EXPECT_EQ(p.Row(24), "End of Msg#  2 of 3  Area: Text tests");
}

TEST(ReaderText, FortyLinesPauseAfter15AndAfter38) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, Numbered(40)));
  TestProgram p(h.tree.MakeEnv());
  p.keepSnapshots = true;
  p.Key(" ").Key(keys::Special(keys::kDown));  // any key goes on, special keys too
  EXPECT_FALSE(h.Read(p, 1));
  ASSERT_EQ(p.snapshots.size(), 2u);
  auto first = RowsOf(p.snapshots[0]);
  EXPECT_EQ(first[23], "Line 15");
  EXPECT_EQ(first[24], "");
  EXPECT_EQ(first[25], "more?");
  auto second = RowsOf(p.snapshots[1]);
  EXPECT_EQ(second[24], "Line 38");
  EXPECT_EQ(second[25], "more?");
  // The screen scrolled under the lines; the blank row 24 of the first page
  // went up with them.
  EXPECT_EQ(second[1], "");
  EXPECT_EQ(second[2], "Line 16");
  EXPECT_EQ(p.Row(23), "Line 40");
  EXPECT_EQ(p.Row(24), kEnd1);
  EXPECT_EQ(p.Slice(25, 1, 6), "T)ack ");
}

TEST(ReaderText, AnsweringNStopsTheText) {
  for (const char* answer : {"n", "N"}) {
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(1, Numbered(40)));
    TestProgram p(h.tree.MakeEnv());
    p.Key(answer);
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_TRUE(p.ScreenHas("Line 15"));
    EXPECT_FALSE(p.ScreenHas("Line 16"));
    EXPECT_FALSE(p.ScreenHas("more?"));
    EXPECT_EQ(p.Row(24), kEnd1);
    EXPECT_EQ(p.backend.Remaining(), 0u);
  }
}

TEST(ReaderText, TableLimitOf506Entries) {
  struct Case {
    const char* name;
    int lines;
    bool followedByBlock;
    bool tooLong;
  };
  const Case cases[] = {
      {"505 lines and the next marker fill 506", 505, true, false},
      {"506 lines at the end of the file", 506, false, false},
      {"506 lines and the next marker need 507", 506, true, true},
      {"507 lines at the end of the file", 507, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(1, Numbered(c.lines)) +
                                 (c.followedByBlock ? Block(2, {"next"}) : std::string()));
    TestProgram p(h.tree.MakeEnv());
    if (!c.tooLong) p.Key("n");  // the answer to the first pause
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_FALSE(p.text.TooLong);  // cleared once the page display has reported it
    if (c.tooLong) {
      EXPECT_EQ(p.Row(9), " 506");
      EXPECT_EQ(p.Row(10), "Message length exceeds VX limit!");
      EXPECT_FALSE(p.ScreenHas("Line 1"));
      EXPECT_FALSE(p.ScreenHas("End of Msg#"));
      EXPECT_EQ(p.Slice(25, 1, 6), "T)ack ");  // no pause: straight to the commands
    } else {
      EXPECT_EQ(p.text.LineCount, 506);
      EXPECT_TRUE(p.ScreenHas("Line 15"));
      EXPECT_EQ(p.Row(24), kEnd1);
    }
  }
}

// Each message shown starts from a table of 506 blank entries, however much
// the message before it filled: a short text after a long one (and after one
// too long for the table) leaves nothing of the earlier lines in TextTable.
TEST(ReaderText, EveryLoadStartsFromABlankTable) {
  for (int before : {40, 600}) {
    SCOPED_TRACE(before);
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(1, Numbered(before)) + Block(2, {"short", "text"}) +
                                 Block(3, {"third"}));
    TestProgram p(h.tree.MakeEnv());
    if (before < 506) p.Key("n");  // stops the long text at its first pause
    p.Key("\r");                   // on to message 2
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_EQ(p.Row(9), "short");
    ASSERT_EQ(p.text.LineCount, 3);
    ASSERT_EQ(p.text.TextTable.size(), 506u);
    EXPECT_EQ(p.text.TextTable[0].substr(0, 6), "short ");
    EXPECT_EQ(p.text.TextTable[1].substr(0, 5), "text ");
    for (size_t i = 2; i < 506; ++i) {
      ASSERT_EQ(p.text.TextTable[i], std::string(128, ' ')) << "entry " << i + 1;
    }
  }
}

TEST(ReaderText, DoubledBracketAfterEscapeComesOutAsColour) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {"\x1b[[0;36mCyan text", "\x1b[[1;33mBright \x1b[[0mplain"}) +
                               Block(2, {"after"}));
  TestProgram p(h.tree.MakeEnv());
  p.Enter();
  p.keepSnapshots = true;
  EXPECT_FALSE(h.Read(p, 1));
  ASSERT_EQ(p.snapshots.size(), 1u);
  auto rows = RowsOf(p.snapshots[0]);
  EXPECT_EQ(rows[9], "Cyan text");
  EXPECT_EQ(rows[10], "Bright plain");
  // The colours reset after the message: the next one is drawn in 7 on 0.
  EXPECT_EQ(p.Row(9), "after");
  EXPECT_EQ(p.Fg(9, 1), 7);
}

TEST(ReaderText, CyanCellsOfTheColouredLine) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {"\x1b[[0;36mCyan text", "\x1b[[1;33mBright \x1b[[0mplain"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.Fg(9, 1), 3);
  EXPECT_EQ(p.Fg(9, 9), 3);
  EXPECT_EQ(p.Fg(10, 1), 14);
  EXPECT_EQ(p.Fg(10, 8), 7);
  EXPECT_EQ(p.Fg(24, 1), 10);  // the end line keeps its own colour
}

TEST(ReaderText, LongLinesKeepTheirFirst128Characters) {
  TextHost h;
  std::string huge(100 * 1024, 'x');
  for (size_t i = 0; i < huge.size(); i += 10) huge[i] = char('0' + (i / 10) % 10);
  h.tree.WriteBytes(kMes1, Block(1, {huge, "after"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.Row(9), huge.substr(0, 80));
  EXPECT_EQ(p.Row(10), huge.substr(80, 48));
  EXPECT_EQ(p.Row(11), "after");
  EXPECT_EQ(p.text.LineCount, 2);
}

TEST(ReaderText, TrailingBlanksAreNotWritten) {
  // An 80-character line with blanks after it stays on one row.
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {std::string(80, '=') + "     ", "next row"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.Row(9), std::string(80, '='));
  EXPECT_EQ(p.Row(10), "next row");
}

TEST(ReaderText, BareLineFeedsAndByte26) {
  TextHost h;
  h.tree.WriteBytes(kMes1, StartMarker(1) + "\nbare one\nbare two\r\nlast\x1a" + "hidden\r\n");
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.text.LineCount, 3);
  EXPECT_EQ(p.Row(9), "bare one");
  EXPECT_EQ(p.Row(10), "bare two");
  EXPECT_EQ(p.Row(11), "last");
  EXPECT_FALSE(p.ScreenHas("hidden"));
  EXPECT_EQ(p.Row(24), kEnd1);
}

TEST(ReaderText, ControlBytesAndForeignSequencesStayOnTheGrid) {
  TextHost h;
  h.tree.WriteBytes(kMes1, Block(1, {
                               std::string("\x01\x02\x03 bell\x07 end"),
                               "\x1b]0;window title\x07osc gone",
                               "\x1bP1$qm\x1b\\dcs gone",
                               "\x1b[?1049h\x1b[?25lprivate gone",
                               "\x1b[20;1Hplaced",
                               "\x1b[99999999999999999999Xhuge",
                           }));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(p.backend.beeps, 1);
  EXPECT_EQ(p.Slice(9, 1, 3), "\x01\x02\x03");
  EXPECT_FALSE(p.ScreenHas("title"));
  EXPECT_FALSE(p.ScreenHas("$qm"));
  EXPECT_TRUE(p.ScreenHas("osc gone"));
  EXPECT_TRUE(p.ScreenHas("dcs gone"));
  EXPECT_TRUE(p.ScreenHas("private gone"));
  EXPECT_TRUE(p.ScreenHas("placed"));
  EXPECT_EQ(p.Row(24), kEnd1);
  EXPECT_EQ(p.Slice(25, 1, 6), "T)ack ");
}

TEST(ReaderText, HostileLinesLeaveTheReaderWhole) {
  // Each text on its own: the screen may be moved or wiped by the text, but
  // the end line and the command line are drawn and the program goes on.
  const std::vector<std::string> texts = {
      "\x1b[999;999Hfar away",
      "\x1b[2J\x1b[Hwiped",
      "\x1b]" + std::string(200, 'o') + " never ended",
      "\x1b[" + std::string(300, '9') + "m",
      std::string(1, '\0') + "nul \x1b[s\x1b[u\x1b[5A\x1b[K\x1b[J",
      "\x1b[?2004h\x1b(0\x1b#8\x1b" "c\x1b[>c\x1b[6n",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.substr(0, 20));
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(1, {t, "second line"}));
    TestProgram p(h.tree.MakeEnv());
    p.Enter();
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.Row(24), "End of Msg#  2 of 3  Area: Text tests");
    EXPECT_EQ(p.Slice(25, 1, 6), "T)ack ");
  }
}

TEST(ReaderText, AnUnendedStringSwallowsOnlyItsOwnLine) {
  // A message line that opens an OSC or DCS string and never ends it: the
  // lines after it are still shown.
  for (const std::string& opener : {std::string("\x1b]0;title"), std::string("\x1bP1$q"),
                                    std::string("\x1b[12;")}) {
    SCOPED_TRACE(opener.substr(1));
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(1, {"before " + opener, "after one", "after two"}));
    TestProgram p(h.tree.MakeEnv());
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_EQ(p.Row(9), "before");
    EXPECT_EQ(p.Row(10), "after one");
    EXPECT_EQ(p.Row(11), "after two");
  }
}

TEST(ReaderText, MarkerOnTheLastLineShowsAnEmptyMessage) {
  // The host's reader ended the program with input past end here.
  for (const std::string& bytes : {StartMarker(1) + "\r\n", StartMarker(1)}) {
    TextHost h;
    h.tree.WriteBytes(kMes1, Block(3, {"other"}) + bytes);
    TestProgram p(h.tree.MakeEnv());
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.text.LineCount, 1);
    EXPECT_EQ(p.Row(9), "");
    EXPECT_FALSE(p.ScreenHas("Can not locate text"));
    EXPECT_EQ(p.Row(24), kEnd1);
  }
}

TEST(ReaderText, NoBlockOrAnEmptyFileCanNotLocateText) {
  for (const std::string& bytes : {Block(2, {"two"}) + Block(3, {"three"}), std::string()}) {
    TextHost h;
    h.tree.WriteBytes(kMes1, bytes);
    TestProgram p(h.tree.MakeEnv());
    EXPECT_FALSE(h.Read(p, 1));
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.text.LineCount, 0);
    EXPECT_EQ(p.Row(9), "Can not locate text");
    EXPECT_EQ(p.Row(24), kEnd1);
  }
}

TEST(ReaderText, MissingTextFileEndsWithShowText) {
  TextHost h;
  TestProgram p(h.tree.MakeEnv());
  EXPECT_TRUE(h.Read(p, 1));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 53 ShowText"));
}

TEST(ReaderText, OnlyTheFirstBlockWithTheMarkerIsShown) {
  TextHost h;
  h.tree.WriteBytes(kMes1, "before any marker\r\n" + Block(1, {"first copy"}) +
                               Block(1, {"second copy"}));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(h.Read(p, 1));
  EXPECT_EQ(p.Row(9), "first copy");
  EXPECT_FALSE(p.ScreenHas("second copy"));
  EXPECT_FALSE(p.ScreenHas("before any marker"));
}

}  // namespace
}  // namespace vx::test
