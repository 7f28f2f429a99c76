// The reader loop: opening an area, the live-record search, the key tables,
// area stepping, the status and command lines, and what Esc stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "reader/reader.h"

namespace vx::test {
namespace {

using mkhost::MakeMsg;
using mkhost::MakePointer;
using mkhost::MakeUser;

constexpr int16_t kSysopHash = 1001;

// A host for the reader: Sam Sysop and one more user, and areas added one by
// one at C:\GT\MSGn.
struct ReaderHost {
  TempDir dir;
  mkhost::HostTree tree{dir.Path()};
  std::vector<AreaEntry> areas;

  ReaderHost() {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.AddUser(MakeUser("Ann Writer", 1000));
    tree.AddUser(MakeUser("Sam Sysop", kSysopHash, '0'));
  }

  // An area with messages base+1 .. base+count ("Line k of n" texts, from Ann
  // to All, so no received mark is written) and the sysop's pointer record.
  std::string AddArea(int count, int16_t pointer, int16_t base = 0,
                      const std::string& description = "General messages") {
    std::string number = std::to_string(areas.size() + 1);
    std::string host = "C:\\GT\\MSG" + number;
    tree.AddAreaLine(number, host, description);
    AreaEntry e;
    ParseAreaLine(number + " " + host + " " + description, e);
    areas.push_back(e);
    tree.CreateArea(host, base);
    for (int n = base + 1; n <= base + count; ++n) {
      std::string t = std::to_string(n);
      tree.AddMessage(host, MakeMsg(n, "Ann Writer", "All", "Message " + t),
                      {"Line 1 of " + t, "Line 2 of " + t, "Line 3 of " + t});
    }
    tree.AddPointer(host, MakePointer(1000, 0));
    tree.AddPointer(host, MakePointer(kSysopHash, pointer));
    return host;
  }

  // Marks the record of message n (record n - base) killed.
  void Kill(const std::string& host, int n, int base = 0) {
    EditRecord(tree, host, size_t(n - base), [](MsgHeader& h) { h.Deleted = 1; });
  }

  // The sysop's PriorRead in an area (the second pointer record).
  int16_t Pointer(const std::string& host) { return ReadPointer(tree, host, 1).PriorRead; }
};

// Where the reader was left: its two arguments after the call.
struct ReaderExit {
  std::string ctlFile;
  std::string areaIndex;
};

// Runs the reader on area n as the message file menu does, with the state
// start-up leaves for Sam Sysop.
bool Read(TestProgram& p, ReaderHost& h, int n, ReaderExit* out = nullptr, bool maint = false) {
  return p.Call([&](Session& vx) {
    vx.UserName = "Sam Sysop";
    vx.CurrentUser = MakeUser("Sam Sysop", kSysopHash, '0');
    vx.areas = h.areas;
    vx.MaintenanceMode = maint;
    std::string ctl = AreaDirectory(vx.areas[size_t(n - 1)], "\\message.ctl");
    std::string idx = " " + std::to_string(n);
    RDmessageCtl(vx, ctl, idx);
    if (out) *out = {ctl, idx};
  });
}

// The message number on row 4 (columns 11-15), trimmed.
std::string NumberOn(const Screen& s) {
  std::string t = s.RowText(4).substr(10, 5);
  t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
  return t;
}

// What the reader showed at each key wait: the message number and the beeps
// heard so far; the last entry is the screen left when the script ran out.
struct Watch {
  std::vector<std::string> numbers;
  std::vector<int> beeps;
  explicit Watch(TestProgram& p) : p_(p) {
    p.backend.onKey = [this](const Screen& s, const std::string&) {
      numbers.push_back(NumberOn(s));
      beeps.push_back(p_.backend.beeps);
    };
  }
  void Finish() {
    numbers.push_back(NumberOn(p_.con.screen));
    beeps.push_back(p_.backend.beeps);
  }
  TestProgram& p_;
};

// One navigation case: the area, the pointer, the keys, and the number and
// beep count seen after opening and after each key.
struct NavCase {
  const char* name;
  int count;
  int16_t pointer;
  std::vector<int> killed;
  std::vector<std::string> keys;
  std::vector<std::string> numbers;
  std::vector<int> beeps;
};

const std::string kUp = keys::Special(keys::kUp);
const std::string kDown = keys::Special(keys::kDown);
const std::string kHome = keys::Special(keys::kHome);
const std::string kEnd = keys::Special(keys::kEnd);
const std::string kPgUp = keys::Special(keys::kPgUp);

TEST(ReaderLoop, NavigationTable) {
  const std::vector<NavCase> cases = {
      {"pointer 4: Up, End, Up at the last beeps twice", 10, 4, {}, {kUp, kEnd, kUp},
       {"4", "5", "10", "10"}, {0, 0, 0, 2}},
      {"Home, then Down below the first", 10, 4, {}, {kHome, kDown}, {"4", "1", "1"}, {0, 0, 2}},
      {"Enter is the next message", 10, 4, {}, {"\r", "\r"}, {"4", "5", "6"}, {0, 0, 0}},
      {"pointer 0 opens on the first with two beeps", 10, 0, {}, {}, {"1"}, {2}},
      {"pointer above the last opens on the last", 10, 99, {}, {}, {"10"}, {2}},
      {"keys without action redraw the same message", 10, 4, {}, {"x", kPgUp, "\t"},
       {"4", "4", "4", "4"}, {0, 0, 0, 0}},
      {"Up over killed 6 and 7", 10, 5, {6, 7}, {kUp}, {"5", "8"}, {0, 0}},
      {"Down over killed 6 and 7 comes back to 8", 10, 8, {6, 7}, {kDown}, {"8", "8"}, {0, 0}},
      {"Down over killed 7 alone shows 6", 10, 8, {7}, {kDown}, {"8", "6"}, {0, 0}},
      {"the step back is taken once: Down, then Up", 10, 8, {7}, {kDown, kUp}, {"8", "6", "8"},
       {0, 0, 0}},
      {"a killed pointer opens on the next live one", 10, 3, {3}, {}, {"4"}, {0}},
      {"Down onto a killed first message never shows the header record", 10, 2, {1}, {kDown},
       {"2", "2"}, {0, 0}},
      {"typed 1 2 Enter", 50, 4, {}, {"1", "2", "\r"}, {"4", "4", "4", "12"}, {0, 0, 0, 0}},
      {"typed 9 9 9 Enter beyond the last", 50, 4, {}, {"9", "9", "9", "\r"},
       {"4", "4", "4", "4", "50"}, {0, 0, 0, 0, 2}},
      {"a fraction is rounded half to even", 50, 4, {}, {"1", "2", ".", "5", "\r"},
       {"4", "4", "4", "4", "4", "12"}, {0, 0, 0, 0, 0, 0}},
      {"a fraction rounds 13.5 up to 14", 50, 4, {}, {"1", "3", ".", "5", "\r"},
       {"4", "4", "4", "4", "4", "14"}, {0, 0, 0, 0, 0, 0}},
      {"typed 0 is below the first", 50, 4, {}, {"0", "\r"}, {"4", "4", "1"}, {0, 0, 2}},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderHost h;
    std::string host = h.AddArea(c.count, c.pointer);
    for (int k : c.killed) h.Kill(host, k);
    TestProgram p(h.tree.MakeEnv());
    for (const auto& k : c.keys) p.Key(k);
    Watch w(p);
    EXPECT_FALSE(Read(p, h, 1));
    w.Finish();
    EXPECT_EQ(w.numbers, c.numbers);
    EXPECT_EQ(w.beeps, c.beeps);
  }
}

TEST(ReaderLoop, HugeTypedNumberClampsToTheLast) {
  ReaderHost h;
  h.AddArea(50, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Text("9" + std::string(30, '9')).Enter();
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(NumberOn(p.con.screen), "50");
  EXPECT_EQ(p.backend.beeps, 2);
}

TEST(ReaderLoop, StatusLinesAndCommandLine) {
  ReaderHost h;
  h.AddArea(10, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Key(kUp);
  EXPECT_FALSE(Read(p, h, 1));
  // The pointer at entry stays on the status line while the area is open.
  EXPECT_EQ(p.Slice(1, 1, 36), "Messages:  1  to  10   LastRead:  4 ");
  EXPECT_EQ(p.Slice(2, 1, 67), "    Area: General messages" + std::string(41, ' '));
  EXPECT_EQ(p.Slice(1, 45, 8), " Stack =");
  EXPECT_EQ(p.Slice(25, 1, 73),
            "T)ack S)can E)nt R)ply K)ill P)rt Cursor keys \x18\x19 Home End +/- ESC  msg#: ");
  EXPECT_TRUE(p.con.screen.CursorVisible());
  EXPECT_EQ(p.con.screen.Row(), 25);
  EXPECT_EQ(p.con.screen.Col(), 74);
  EXPECT_EQ(p.Row(9), "Line 1 of 5");
}

TEST(ReaderLoop, DigitsAreEchoedAfterTheCommandLine) {
  ReaderHost h;
  h.AddArea(50, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Text("12");
  EXPECT_FALSE(Read(p, h, 1));
  // The typed text follows the digit directly: no prompt and no "? " mark.
  EXPECT_EQ(p.Slice(25, 68, 9), "msg#: 12 ");
}

TEST(ReaderLoop, CommandKeysReachTheirProceduresInBothCases) {
  struct Case {
    std::vector<std::string> keys;
    std::string what;
  };
  for (const Case& c : {Case{{"t"}, "sticky"}, Case{{"T"}, "sticky"}, Case{{"k", " "}, "killed"},
                        Case{{"K", " "}, "killed"}, Case{{"p", " "}, "printed"}, Case{{"P", " "}, "printed"}}) {
    SCOPED_TRACE(c.keys[0]);
    ReaderHost h;
    std::string host = h.AddArea(10, 4);
    TestProgram p(h.tree.MakeEnv());
    for (const auto& k : c.keys) p.Key(k);
    EXPECT_FALSE(Read(p, h, 1));
    const MsgHeader fourth = ReadRecord(h.tree, host, 4);
    if (c.what == "sticky") {
      EXPECT_EQ(fourth.MsgFlags, 1);
      EXPECT_EQ(p.Slice(7, 50, 8), "[Sticky]");
    } else if (c.what == "killed") {
      EXPECT_EQ(fourth.Deleted, 1);
      EXPECT_EQ(NumberOn(p.con.screen), "5");  // the search steps over the killed one
    } else {
      EXPECT_NE(p.printer.output.find("Line 1 of 4"), std::string::npos);
      EXPECT_EQ(NumberOn(p.con.screen), "4");
    }
  }
}

TEST(ReaderLoop, FiveDigitLastReadWasCutByTheFreeMemoryStatus) {
  // Row 1 of an area numbered from 12345 is 47 characters long; the status
  // drawn from column 45 made the pointer read "LastRead:  123".
  struct Case {
    int base, pointer;
    std::string row1;
    bool status;
  };
  for (const Case& c : {Case{12344, 12345, "Messages:  12345  to  12346   LastRead:  12345 ", false},
                        Case{12344, 12344, "Messages:  12345  to  12346   LastRead:  12344 ", false},
                        Case{1000, 1001, "Messages:  1001  to  1002   LastRead:  1001 ", true},
                        Case{12344, 1, "Messages:  12345  to  12346   LastRead:  1 ", true}}) {
    SCOPED_TRACE(c.row1);
    ReaderHost h;
    h.AddArea(2, c.pointer, c.base);
    TestProgram p(h.tree.MakeEnv());
    EXPECT_FALSE(Read(p, h, 1));
    EXPECT_EQ(p.Slice(1, 1, int(c.row1.size())), c.row1);
    EXPECT_EQ(p.Slice(1, 45, 8) == " Stack =", c.status);
    if (!c.status) {
      EXPECT_EQ(p.Slice(1, 48, 33), std::string(33, ' '));
    }
  }
}

TEST(ReaderLoop, NumberBase200ReadsAtOffsetFromTheBase) {
  ReaderHost h;
  std::string host = h.AddArea(10, 205, 200);
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(p.Slice(1, 1, 40), "Messages:  201  to  210   LastRead:  205");
  EXPECT_EQ(p.Slice(4, 3, 13), "Number:   205");
  EXPECT_EQ(p.Row(9), "Line 1 of 205");
  EXPECT_EQ(p.backend.beeps, 0);
}

TEST(ReaderLoop, RunningOffTheEndShowsMessageNotAvailable) {
  ReaderHost h;
  std::string host = h.AddArea(10, 9);
  h.Kill(host, 10);
  TestProgram p(h.tree.MakeEnv());
  p.Enter();
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(p.Slice(3, 1, 21), "Message Not Available");
  EXPECT_EQ(p.Row(4), "");
  EXPECT_EQ(h.Pointer(host), 9);  // the killed record is not stored
  EXPECT_EQ(p.Slice(25, 1, 7), "T)ack S");
}

TEST(ReaderLoop, AreaOfOnlyTheHeaderRecordShowsMessageZeroWithTheNote) {
  ReaderHost h;
  h.AddArea(0, 0);
  TestProgram p(h.tree.MakeEnv());
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(p.Slice(1, 1, 32), "Messages:  0  to  0   LastRead: ");
  EXPECT_EQ(p.Slice(4, 3, 13), "Number:     0");
  EXPECT_EQ(p.Row(15), "         Message# 0 is the `header' for the");
  EXPECT_EQ(p.Row(18), "         `offsetting' the message area numbers.");
  EXPECT_EQ(p.Row(20), "C:\\GT\\MSG1\\message.ctl       0");
  EXPECT_FALSE(p.ScreenHas("Can not locate text"));
  EXPECT_EQ(p.Row(24), "End of Msg#  0 of 0  Area: General messages");
  EXPECT_EQ(p.backend.beeps, 0);
}

TEST(ReaderLoop, DownOnAKilledHeaderRecordNeverReadsBeforeTheFile) {
  // The step back from record 0 would fall at offset -128; the search goes
  // forward instead and finds nothing live.
  ReaderHost h;
  std::string host = h.AddArea(0, 0);
  h.Kill(host, 0);
  TestProgram p(h.tree.MakeEnv());
  p.Key(kDown);
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(p.Slice(3, 1, 21), "Message Not Available");
  EXPECT_EQ(p.backend.beeps, 2);
}

TEST(ReaderLoop, PartialTailOfMessageCtlIsNoRecord) {
  ReaderHost h;
  std::string host = h.AddArea(10, 9);
  h.tree.AppendBytes(host + "\\message.ctl", std::string(50, '\0'));
  TestProgram p(h.tree.MakeEnv());
  p.Key(kEnd).Enter();
  Watch w(p);
  EXPECT_FALSE(Read(p, h, 1));
  w.Finish();
  EXPECT_EQ(w.numbers, (std::vector<std::string>{"9", "10", "10"}));
  EXPECT_EQ(w.beeps, (std::vector<int>{0, 0, 2}));
}

TEST(ReaderLoop, NumberBaseAboveTheFirstShowsTheHeaderRecordWithoutFailing) {
  // Records numbered 1..5 under a header record claiming 300: every offset
  // comes out negative, is read at 0, and the header record is shown as 300.
  ReaderHost h;
  std::string host = h.AddArea(0, 3, 300);
  for (int n = 1; n <= 5; ++n)
    h.tree.AddMessage(host, MakeMsg(n, "Ann Writer", "All", "Low"), {"low"});
  h.tree.WriteBytes(host + "\\GTMSGS\\" + MesFileName(300), StartMarker(300) + "\r\nheader text\r\n");
  TestProgram p(h.tree.MakeEnv());
  p.Key(kUp).Key(kHome);
  Watch w(p);
  EXPECT_FALSE(Read(p, h, 1));
  w.Finish();
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(w.numbers, (std::vector<std::string>{"300", "300", "300"}));
  EXPECT_EQ(p.Row(9), "header text");
}

TEST(ReaderLoop, EscStoresTheLastNumberShown) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Text("7").Enter().Text("3").Enter().Esc();
  EXPECT_TRUE(Read(p, h, 1));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(h.Pointer(host), 3);  // an earlier message lowers the pointer
  EXPECT_EQ(p.Row(1), "");        // the screen is cleared on the way out
}

TEST(ReaderLoop, EscBeforeAnyMessageOfTheAreaKeepsTheStoredPointer) {
  // Every message killed: nothing is shown, so Esc leaves the pointer alone.
  ReaderHost h;
  std::string host = h.AddArea(3, 2);
  for (int n = 1; n <= 3; ++n) h.Kill(host, n);
  TestProgram p(h.tree.MakeEnv());
  p.Esc();
  EXPECT_TRUE(Read(p, h, 1));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(h.Pointer(host), 2);
}

TEST(ReaderLoop, EscAfterSteppingIntoAnAreaStoresNothingFromThePreviousArea) {
  ReaderHost h;
  std::string one = h.AddArea(10, 4);
  std::string two = h.AddArea(3, 2, 0, "Second area");
  for (int n = 1; n <= 3; ++n) h.Kill(two, n);
  TestProgram p(h.tree.MakeEnv());
  p.Key("+").Esc();
  ReaderExit out;
  EXPECT_TRUE(Read(p, h, 1, &out));
  EXPECT_EQ(out.areaIndex, " 2");
  EXPECT_EQ(out.ctlFile, "C:\\GT\\MSG2\\message.ctl");
  EXPECT_EQ(h.Pointer(two), 2);
  EXPECT_EQ(h.Pointer(one), 4);
}

TEST(ReaderLoop, AreaSteppingStopsAtBothEnds) {
  struct Case {
    int start;
    std::string key;
    std::string index;
    std::string area;
  };
  for (const Case& c : {Case{2, "+", " 2", "Second area"}, Case{1, "-", " 1", "General messages"},
                        Case{1, "+", " 2", "Second area"}, Case{2, "-", " 1", "General messages"}}) {
    SCOPED_TRACE(c.key + " from area " + std::to_string(c.start));
    ReaderHost h;
    h.AddArea(10, 4);
    h.AddArea(5, 2, 0, "Second area");
    TestProgram p(h.tree.MakeEnv());
    p.Key(c.key);
    EXPECT_FALSE(Read(p, h, c.start));
    EXPECT_EQ(p.Slice(2, 11, int(c.area.size())), c.area);
    // The reopened area starts at the user's pointer there.
    EXPECT_EQ(NumberOn(p.con.screen), c.area == "Second area" ? "2" : "4");
  }
}

// An area picked with a fraction ("2.5" is area 2, a half going to the even
// neighbour): "+" and "-" step from the area on screen, so "+" after "2.5"
// opens area 3 (not 4, as " 3.5" would) and "-" opens area 1 (not area 2 again).
TEST(ReaderLoop, AreaSteppingAfterAFractionalAreaNumberStepsFromTheAreaShown) {
  struct Case {
    const char* picked;
    const char* key;
    int shownFirst, shownAfter;
  } cases[] = {
      {"2.5", "+", 2, 3}, {"2.5", "-", 2, 1}, {"3.5", "+", 4, 5}, {"3.5", "-", 4, 3}, {"1.5", "-", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picked) + " then " + c.key);
    ReaderHost h;
    for (int k = 1; k <= 5; ++k) h.AddArea(3, 1, 0, "Area number " + std::to_string(k));
    TestProgram p(h.tree.MakeEnv());
    std::vector<std::string> areasSeen;
    p.backend.onKey = [&](const Screen& s, const std::string&) { areasSeen.push_back(s.RowText(2).substr(10, 13)); };
    p.Key("1").Text(c.picked).Enter().Key("1").Key(c.key);
    EXPECT_FALSE(p.Run("/n:Sam Sysop"));
    ASSERT_GE(areasSeen.size(), 2u);
    EXPECT_EQ(areasSeen.back(), "Area number " + std::to_string(c.shownFirst));  // before the key
    EXPECT_EQ(p.Slice(2, 11, 13), "Area number " + std::to_string(c.shownAfter)) << p.Dump();
  }
}

TEST(ReaderLoop, ReopeningAfterStepBackComesToTheLastShown) {
  // "-" on the first area reopens it: the pointer now holds the last shown.
  ReaderHost h;
  h.AddArea(10, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Key(kUp).Key(kUp).Key("-");
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(NumberOn(p.con.screen), "6");
  EXPECT_EQ(p.Slice(1, 1, 36), "Messages:  1  to  10   LastRead:  6 ");
}

TEST(ReaderLoop, MaintenanceModeLeavesUserMsgCtlUnchanged) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  const std::string before = h.tree.ReadBytes(host + "\\user_msg.ctl");
  TestProgram p(h.tree.MakeEnv());
  p.Key(kUp).Key(kEnd).Text("2").Enter().Key("-").Key(kUp).Esc();
  EXPECT_TRUE(Read(p, h, 1, nullptr, true));
  EXPECT_EQ(h.tree.ReadBytes(host + "\\user_msg.ctl"), before);
}

TEST(ReaderLoop, OnlyTheFirstOfTwoMatchingPointerRecordsChanges) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  h.tree.AddPointer(host, MakePointer(kSysopHash, 9));
  TestProgram p(h.tree.MakeEnv());
  p.Key(kUp).Esc();
  EXPECT_TRUE(Read(p, h, 1));
  std::string b = h.tree.ReadBytes(host + "\\user_msg.ctl");
  ASSERT_EQ(b.size(), 48u);
  EXPECT_EQ(h.Pointer(host), 5);
  auto encoded = Encode(MakePointer(kSysopHash, 9));
  EXPECT_EQ(b.substr(32), std::string(encoded.begin(), encoded.end()));
  // Only PriorRead of the first record changed: the rest is as written.
  auto first = Encode(MakePointer(kSysopHash, 4));
  std::string want(first.begin(), first.end());
  want[1] = 5;
  EXPECT_EQ(b.substr(16, 16), want);
}

TEST(ReaderLoop, UserWithoutPointerRecordEndsWithError255) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  h.tree.WriteBytes(host + "\\user_msg.ctl", "");
  TestProgram p(h.tree.MakeEnv());
  EXPECT_TRUE(Read(p, h, 1));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Report PriorRead Failure"));
  EXPECT_TRUE(p.ScreenHas("Error# 255 GetPriorRead"));
  EXPECT_TRUE(p.ScreenHas("User Sam Sysop has not used this message area!"));
}

TEST(ReaderLoop, PointerRecordGoneWhileReadingReportsUpdateFailureAndGoesOn) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  TestProgram p(h.tree.MakeEnv());
  p.Enter().Key("z");
  int seen = 0;
  std::string failure, pause;
  p.backend.onKey = [&](const Screen& s, const std::string&) {
    // The board removes the pointer records between two keys.
    if (seen++ == 0) {
      h.tree.WriteBytes(host + "\\user_msg.ctl", std::string(16, '\0'));
      return;
    }
    failure = s.RowText(9);
    pause = s.RowText(10);
  };
  EXPECT_FALSE(Read(p, h, 1));
  EXPECT_EQ(failure.substr(0, 22), "Report Update Failure ");
  EXPECT_EQ(pause.substr(0, 30), "Press any key to continue...  ");
  EXPECT_FALSE(p.ended);
  // After the pause the reader goes on with the text of message 5.
  EXPECT_TRUE(p.ScreenHas("Line 1 of 5"));
}

TEST(ReaderLoop, MissingMessageCtlEndsWithTheReadError) {
  ReaderHost h;
  std::string host = h.AddArea(10, 4);
  std::filesystem::remove(h.tree.Native(host + "\\message.ctl"));
  TestProgram p(h.tree.MakeEnv());
  EXPECT_TRUE(Read(p, h, 1));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 63 RDmessageCtl"));
}

TEST(ReaderLoop, TextDisplayThroughTheWholeProgram) {
  // Main menu 1, area 1, file menu 1: the road of one message read.
  SmallHost host(10, 4);
  TestProgram p(host.tree.MakeEnv());
  p.Key("1").Text("1").Enter().Key("1");
  EXPECT_FALSE(p.Run("/n:Sam Sysop"));
  EXPECT_EQ(p.Slice(4, 3, 13), "Number:     4");
  EXPECT_EQ(p.Row(9), "Line 1 of 4");
  EXPECT_EQ(p.Row(24), "End of Msg#  4 of 10  Area: General messages");
}

}  // namespace
}  // namespace vx::test
