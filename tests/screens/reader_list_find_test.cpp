// The reader's message list (L) and text search (F): what the list shows and
// selects, its keys, Enter and Esc back into the reader, "/" in the list, and
// F through headers and texts across .MES files.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/records.h"
#include "platform/error.h"
#include "platform/file.h"
#include "reader/reader.h"
#include "reader/reader.h"

namespace vx::test {
namespace {

using mkhost::MakeMsg;
using mkhost::MakePointer;
using mkhost::MakeUser;

constexpr int16_t kSysopHash = 1001;
const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\message.ctl";
const std::string kUp = keys::Special(keys::kUp);
const std::string kDown = keys::Special(keys::kDown);
const std::string kPgUp = keys::Special(keys::kPgUp);
const std::string kPgDn = keys::Special(keys::kPgDn);
const std::string kHome = keys::Special(keys::kHome);
const std::string kEnd = keys::Special(keys::kEnd);
const std::string kF1 = keys::Special(keys::kF1);

// One area of `count` messages "Message n" from Ann Writer to All, each text
// "Line k of n"; texts[n] replaces the text of n; the sysop's pointer at
// pointer; the messages in killed marked killed.
struct ListHost {
  TempDir dir;
  mkhost::HostTree tree{dir.Path()};
  AreaEntry area;

  ListHost(int count, int16_t pointer, const std::vector<int>& killed = {},
           const std::map<int, std::vector<std::string>>& texts = {},
           const std::map<int, MsgHeader>& headers = {}) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddUser(MakeUser("Sam Sysop", kSysopHash, '0'));
    tree.AddAreaLine("1", kArea, "General messages");
    ParseAreaLine("1 " + kArea + " General messages", area);
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= count; ++n) {
      const std::string t = std::to_string(n);
      MsgHeader h = headers.count(n) ? headers.at(n) : MakeMsg(n, "Ann Writer", "All", "Message " + t);
      h.MsgNum = int16_t(n);
      std::vector<std::string> text = {"Line 1 of " + t, "Line 2 of " + t};
      if (texts.count(n)) text = texts.at(n);
      tree.AddMessage(kArea, h, text);
    }
    tree.AddPointer(kArea, MakePointer(kSysopHash, pointer));
    std::string ctl = tree.ReadBytes(kCtl);
    for (int n : killed) ctl[size_t(128 * n)] = 1;
    tree.WriteBytes(kCtl, ctl);
  }
};

// Runs the reader on the area with the state start-up leaves for the sysop.
bool Read(TestProgram& p, ListHost& h) {
  return p.Call([&](Session& vx) {
    vx.UserName = "Sam Sysop";
    vx.CurrentUser = MakeUser("Sam Sysop", kSysopHash, '0');
    vx.areas = {h.area};
    std::string ctl = kCtl, idx = " 1";
    RDmessageCtl(vx, ctl, idx);
  });
}

// The message number the reader shows on row 4 (columns 11-15), trimmed.
std::string ReaderNumber(const Screen& s) {
  std::string t = s.RowText(4).substr(10, 5);
  t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
  return t;
}

// The number of the list row drawn in reverse (0 on 7), "" when none.
std::string SelectedNumber(const Screen& s) {
  for (int r = 3; r <= 24; ++r)
    if (s.At(r, 1).fg == 0 && s.At(r, 1).bg == 7) {
      std::string t = s.RowText(r).substr(0, 5);
      t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
      return t;
    }
  return "";
}

// The numbers of the list's rows 3 to 24, in order.
std::vector<int> ListedNumbers(const Screen& s) {
  std::vector<int> v;
  for (int r = 3; r <= 24; ++r) {
    const int n = std::atoi(s.RowText(r).substr(0, 5).c_str());
    if (n > 0) v.push_back(n);
  }
  return v;
}

TEST(MessageList, RowsShowTheLiveMessagesWithTheShownOneSelected) {
  MsgHeader flagged = MakeMsg(4, "Bob Caller", "Sam Sysop", "A very long topic that runs past the column");
  flagged.MsgFlags = 1;
  flagged.PermPvt = 1;
  flagged.Rcvd = 33;
  MsgHeader noKill = MakeMsg(5, "Ann Writer", "All", "Keep me");
  noKill.PermPvt = 2;
  ListHost h(8, 4, {3}, {}, {{4, flagged}, {5, noKill}});
  TestProgram p(h.tree.MakeEnv());
  p.Key("L");
  EXPECT_FALSE(Read(p, h));
  const Screen& s = p.con.screen;
  EXPECT_EQ(ListedNumbers(s), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));  // 3 is killed
  EXPECT_EQ(SelectedNumber(s), "4");
  EXPECT_EQ(p.Row(1).substr(0, 31), " Message list: General messages");
  EXPECT_EQ(p.Fg(1, 1), 15);
  EXPECT_EQ(p.Bg(1, 1), 1);
  EXPECT_EQ(p.Row(2), " Msg# Flag Date     From            To              Topic");
  // Row of 4 (the third row): every column in its place, the topic cut at column 80.
  EXPECT_EQ(p.Row(5), "    4 SPR  12-20-26 Bob Caller      Sam Sysop       A very long topic that runs");
  EXPECT_EQ(p.Row(6).substr(0, 10), "    5    N");
  EXPECT_EQ(p.Fg(6, 1), 7);
  EXPECT_EQ(p.Bg(6, 1), 0);
  EXPECT_NE(p.Row(25).find("Enter read"), std::string::npos);
}

// One walk through the list: the area, the killed messages, the pointer (the
// message shown when L is pressed), the keys in the list, and the selected
// number and first listed number after each key.
struct ListCase {
  const char* name;
  int count;
  std::vector<int> killed;
  int16_t pointer;
  std::vector<std::string> keys;
  std::vector<std::string> selected;
  std::vector<int> firstRow;
};

class ListKeys : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListKeys, MoveTheSelection) {
  const ListCase& c = GetParam();
  ListHost h(c.count, c.pointer, c.killed);
  TestProgram p(h.tree.MakeEnv());
  std::vector<std::string> selected;
  std::vector<int> firstRow;
  bool inList = false;
  p.backend.onKey = [&](const Screen& s, const std::string&) {
    if (!inList) {
      inList = true;  // the reader's screen, before L
      return;
    }
    selected.push_back(SelectedNumber(s));
    std::vector<int> rows = ListedNumbers(s);
    firstRow.push_back(rows.empty() ? 0 : rows.front());
  };
  p.Key("L");
  for (const std::string& k : c.keys) p.Key(k);
  EXPECT_FALSE(Read(p, h));
  selected.push_back(SelectedNumber(p.con.screen));
  std::vector<int> rows = ListedNumbers(p.con.screen);
  firstRow.push_back(rows.front());
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(firstRow, c.firstRow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListKeys,
    ::testing::Values(
        // Down is the next message, Up the previous; a killed one is stepped over.
        ListCase{"DownIsNext", 10, {6}, 5, {kDown, kDown, kUp}, {"5", "7", "8", "7"}, {1, 1, 1, 1}},
        // At either end nothing moves.
        ListCase{"EndsStay", 5, {}, 1, {kUp, kEnd, kDown}, {"1", "1", "5", "5"}, {1, 1, 1, 1}},
        // The page scrolls one row past its bottom and top (60 messages, 22 rows).
        ListCase{"Scrolls", 60, {}, 30, {kEnd, kUp, kHome, kDown},
                 {"30", "60", "59", "1", "2"}, {19, 39, 39, 1, 1}},
        // A page is 22 messages, the selection keeps its row; the last page
        // ends at the last message; killed ones are not counted.
        ListCase{"Pages", 60, {}, 1, {kPgDn, kPgDn, kPgDn, kPgUp},
                 {"1", "23", "45", "60", "38"}, {1, 23, 39, 39, 17}},
        ListCase{"PagesOverKilled", 40, {2, 3, 4, 5}, 1, {kPgDn}, {"1", "27"}, {1, 19}},
        // 22 Downs from the top: the last one scrolls the page by one row.
        [] {
          ListCase c{"ScrollPastBottom", 60, {}, 1, std::vector<std::string>(22, kDown), {}, {}};
          for (int n = 1; n <= 23; ++n) c.selected.push_back(std::to_string(n));
          c.firstRow.assign(22, 1);
          c.firstRow.push_back(2);
          return c;
        }()),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

TEST(MessageList, EnterReadsTheSelectedMessageAndEscGoesBack) {
  {
    ListHost h(10, 3);
    TestProgram p(h.tree.MakeEnv());
    p.Key("L").Key(kDown).Key(kDown).Enter();
    EXPECT_FALSE(Read(p, h));
    EXPECT_EQ(ReaderNumber(p.con.screen), "5");
  }
  {
    // The reader goes on from there: its Enter is the next message.
    ListHost h(10, 3);
    TestProgram p(h.tree.MakeEnv());
    p.Key("l").Key(kDown).Enter().Enter();
    EXPECT_FALSE(Read(p, h));
    EXPECT_EQ(ReaderNumber(p.con.screen), "5");
  }
  ListHost h(10, 3);
  TestProgram p(h.tree.MakeEnv());
  p.Key("L").Key(kDown).Key(kDown).Esc();
  EXPECT_FALSE(Read(p, h));
  EXPECT_EQ(ReaderNumber(p.con.screen), "3");
  EXPECT_EQ(p.Fg(4, 1), 7);
  EXPECT_EQ(p.Bg(4, 1), 0);
}

TEST(MessageList, HoldsNoFileWhileItWaits) {
  ListHost h(30, 1);
  TestProgram p(h.tree.MakeEnv());
  int waits = 0, held = 0;
  p.backend.onKey = [&](const Screen&, const std::string&) {
    ++waits;
    try {
      HostFile f = HostFile::Open(kCtl, Access::BinaryReadWriteExclusive, p.env);
    } catch (const RuntimeError&) {
      ++held;
    }
  };
  p.Key("L").Key(kPgDn).Key(kEnd).Key("/").Text("Message 3").Enter().Key(kUp);
  EXPECT_FALSE(Read(p, h));
  EXPECT_EQ(waits, 15);  // every key wait, the typed text one character a wait
  EXPECT_EQ(held, 0);
}

TEST(MessageList, SlashFindsTheNextRowByHeaderLetterCaseIgnored) {
  MsgHeader m = MakeMsg(40, "J\x9aRGEN Caller", "All", "Baud rates");  // "JÜRGEN"
  ListHost h(50, 2, {}, {{7, {"the word m\x81nchen in a text only"}}}, {{40, m}});
  TestProgram p(h.tree.MakeEnv());
  int beepsBefore = -1;
  p.Key("L").Key("/").Text("j\x81rgen").Enter();  // found in a sender, beyond the page
  p.Key("/").Enter();                             // the same text again: none after 40
  p.Key("x");                                     // closes "Not found"
  p.Key(kHome).Key("/").Text("m\x81nchen").Enter();  // only in a text: the list does not look there
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    if (k == "x") {
      beepsBefore = p.backend.beeps;
      EXPECT_EQ(s.RowText(25), std::string("Not found").append(71, ' '));
      EXPECT_EQ(SelectedNumber(s), "40");
    }
  };
  EXPECT_FALSE(Read(p, h));
  EXPECT_EQ(beepsBefore, 1);
  EXPECT_EQ(p.backend.beeps, 2);
  EXPECT_EQ(p.Row(25), "Not found");
  EXPECT_EQ(SelectedNumber(p.con.screen), "1");
}

TEST(FindText, SearchesHeadersAndTextsAcrossFilesFromTheNextMessage) {
  // 7 holds the word in its text (file 1), 25 in colour codes (file 3), 33
  // in its topic (file 4), 3 (before the message shown) in its text.
  MsgHeader t33 = MakeMsg(33, "Ann Writer", "All", "Trip to M\x9aNCHEN");
  ListHost h(40, 5, {},
             {{3, {"m\x81nchen early"}},
              {7, {"first line", "We met in M\x9aNCHEN last year"}},
              {25, {"\x1b[1;33mM\x9aN\x1b[0mCHEN in colour"}}},
             {{33, t33}});
  TestProgram p(h.tree.MakeEnv());
  std::vector<std::string> shown;
  p.backend.onKey = [&](const Screen& s, const std::string&) { shown.push_back(ReaderNumber(s)); };
  p.Key("F").Text("m\x81nchen").Enter();  // 7
  p.Key("f").Enter();                     // the last text again: 25
  p.Key("F").Enter();                     // 33
  p.Key("F").Enter();                     // none after 33: the same message stays
  p.Key("x");                             // closes "Not found"
  EXPECT_FALSE(Read(p, h));
  shown.push_back(ReaderNumber(p.con.screen));
  // The number at each wait: the reader at 5, then the prompts and the shown messages.
  std::vector<std::string> readerShown;
  for (const std::string& n : shown)
    if (!n.empty() && (readerShown.empty() || readerShown.back() != n)) readerShown.push_back(n);
  EXPECT_EQ(readerShown, (std::vector<std::string>{"5", "7", "25", "33"}));
  EXPECT_EQ(p.backend.beeps, 1);
  EXPECT_EQ(ReaderNumber(p.con.screen), "33");
  // The reader's command line is back on row 25.
  EXPECT_EQ(p.Row(25).substr(0, 8), "T)ack S)");
}

TEST(FindText, NotFoundStaysUntilTheNextKeyAndAnEmptyFirstPromptDoesNothing) {
  ListHost h(12, 2, {9}, {{9, {"needle in a killed message"}}});
  TestProgram p(h.tree.MakeEnv());
  std::string row25AtX;
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    if (k == "x") row25AtX = s.RowText(25).substr(0, s.RowText(25).find_last_not_of(' ') + 1);
  };
  p.Key("F").Enter();                      // nothing searched yet: nothing happens
  p.Key("F").Text("needle").Enter().Key("x");
  EXPECT_FALSE(Read(p, h));
  EXPECT_EQ(row25AtX, "Not found");
  EXPECT_EQ(p.backend.beeps, 1);
  EXPECT_EQ(ReaderNumber(p.con.screen), "2");
}

TEST(FindText, SearchesEveryMessageInOneReadOfEachTextFile) {
  ListHost h(35, 1, {}, {{34, {"the end word"}}});
  TestProgram p(h.tree.MakeEnv());
  EXPECT_EQ(FindMessageText(p.env, kCtl, 128, "END WORD"), 34);
  EXPECT_EQ(FindMessageText(p.env, kCtl, 128 * 35, "END WORD"), std::nullopt);
  EXPECT_EQ(FindMessageText(p.env, kCtl, 128, "no such"), std::nullopt);
}

TEST(ReaderKeys, F1ShowsListAndFindInTheReaderAndTheListKeysInTheList) {
  ListHost h(3, 1);
  TestProgram p(h.tree.MakeEnv());
  bool readerHelp = false, listHelp = false;
  int n = 0;
  p.backend.onKey = [&](const Screen&, const std::string&) {
    ++n;
    if (n == 2) readerHelp = p.ScreenHas("List of the area's messages") && p.ScreenHas("Find a text");
    if (n == 5) listHelp = p.ScreenHas("Message List keys") && p.ScreenHas("Read the selected message");
  };
  p.Key(kF1).Key("x").Key("L").Key(kF1).Key("x");
  EXPECT_FALSE(Read(p, h));
  EXPECT_TRUE(readerHelp);
  EXPECT_TRUE(listHelp);
}

}  // namespace
}  // namespace vx::test
