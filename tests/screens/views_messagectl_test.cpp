// The message control maintenance view: the field forms, the offset rules
// of the keys and typed numbers, the clamps, the view's own error report.
#include <gtest/gtest.h>

#include "area_files.h"
#include "harness.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx::test {
namespace {

const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\message.ctl";

// An area whose record 0 holds numberBase and records 1..count messages
// numberBase + 1 .. numberBase + count.
struct CtlHost {
  CtlHost(int16_t numberBase, int count) : tree(dir.Path()) {
    MsgHeader header;
    header.MsgNum = numberBase;
    tree.CreateArea(kArea, numberBase, header);
    for (int i = 1; i <= count; ++i)
      tree.AddMessage(kArea, mkhost::MakeMsg(numberBase + i, "Ann Writer", "Sam Sysop", "Topic"), {},
                      false);
  }
  TempDir dir;
  mkhost::HostTree tree;
};

// Runs the view with the keys queued; the screen is left as the last key
// left it (or cleared when Esc ended the view).
struct MaintRun {
  MaintRun(CtlHost& host, const std::vector<std::string>& keys) : p(host.tree.MakeEnv()) {
    for (const auto& k : keys) p.Key(k);
    returned = p.Call([&](Session& vx) { MessageCTLmaint(vx, kArea); });
  }
  std::string MsgNumRow() const { return p.Row(4); }
  TestProgram p;
  bool returned = false;
};

TEST(MessageCtlViewTest, DrawsEveryFieldWithItsLabel) {
  CtlHost host(0, 0);
  MsgHeader m = mkhost::MakeMsg(1, "Ann Writer", "Sam Sysop", "Greetings", "12-20-26", "10:15", 3);
  m.Date[8] = ' ';  // a reply's date ends in a blank, not NUL
  m.Deleted = 'K';
  m.DestNet = 7;
  m.DestNode = 42;
  m.MsgFlags = 1;
  m.Filler = 'F';
  m.PermPvt = '1';
  m.Rcvd = '!';
  m.Reply1 = 7;
  m.Reply3 = -1;
  m.OrigMsg = 2;
  host.tree.AddMessage(kArea, m, {}, false);
  MaintRun r(host, {keys::Special(keys::kUp)});
  ASSERT_FALSE(r.returned);
  EXPECT_EQ(r.p.Row(1), kCtl);
  EXPECT_EQ(r.p.Row(2), "");
  const std::vector<std::string> rows = {
      "  Deleted: K",          "     Msg#:  1",        "   Sender: Ann Writer.",
      "Addressee: Sam Sysop.", "    Topic: Greetings.", "     Date: 12-20-26 .",
      "  DestNet: 007.",       " DestNode: 042.",      "  MsgTime: 10:15",
      "  Weekday: Tuesday",    " MsgFlags: Sticky",    "   Filler: F",
      " Perm/Pvt: 1",          "     Rcvd: !",          "  Reply#1:  7",
      "  Reply#2:  0",         "  Reply#3: -1",         " OrigMsg#:  2"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(r.p.Row(int(i) + 3), rows[i]) << "row " << i + 3;
  EXPECT_EQ(r.p.Row(21), "");
  EXPECT_EQ(r.p.Slice(22, 1, 51), "Cursor keys \x18 \x19 \x1b \x1a   Home End  Esc = quit   msg#: ");
  EXPECT_TRUE(r.p.con.screen.CursorVisible());
  EXPECT_EQ(r.p.con.screen.Row(), 22);
  EXPECT_EQ(r.p.con.screen.Col(), 52);
}

struct FormCase {
  int16_t destNet;
  uint8_t weekday;
  uint8_t flags;
  const char* net;   // row 9 from column 12
  const char* day;   // row 12 from column 12
  const char* flag;  // row 13 from column 12
};

TEST(MessageCtlViewTest, NumberDayAndFlagForms) {
  const FormCase cases[] = {
      {0, 0, 0, "000.", "Nullday", "UnSticky"},
      {9, 1, 1, "009.", "Sunday", "Sticky"},
      {10, 2, 5, "010.", "Monday", "ASC( 5 )"},
      {99, 4, 255, "099.", "Wednesday", "ASC( 255 )"},
      {100, 5, 0, "100.", "Thursday", "UnSticky"},
      {999, 6, 0, "999.", "Friday", "UnSticky"},
      {1000, 7, 0, "possible corruption.", "Saturday", "UnSticky"},
      {-5, 8, 0, "00%-5.", "", "UnSticky"},
  };
  for (const FormCase& c : cases) {
    TestProgram p(Env{});
    MsgHeader m;
    m.DestNet = c.destNet;
    m.DestNode = c.destNet;
    m.Weekday = c.weekday;
    m.MsgFlags = c.flags;
    p.Call([&](Session& vx) { MaintDisplay(vx, m); });
    EXPECT_EQ(p.Row(9), std::string("  DestNet: ") + c.net) << c.destNet;
    EXPECT_EQ(p.Row(10), std::string(" DestNode: ") + c.net) << c.destNet;
    EXPECT_EQ(p.Slice(12, 1, 20), (std::string("  Weekday: ") + c.day + "         ").substr(0, 20))
        << int(c.weekday);
    EXPECT_EQ(p.Row(13), std::string(" MsgFlags: ") + c.flag) << int(c.flags);
  }
}

TEST(MessageCtlViewTest, FullWidthSenderEndsWithAPeriodInColumn43) {
  TestProgram p(Env{});
  MsgHeader m;
  SetField(m.Sender, std::string(31, 'S'));
  SetField(m.Topic, "Hi");
  m.Topic[5] = 'x';  // bytes after the NUL are not shown
  p.Call([&](Session& vx) { MaintDisplay(vx, m); });
  EXPECT_EQ(p.Slice(5, 12, 32), std::string(31, 'S') + ".");
  EXPECT_EQ(p.Row(7), "    Topic: Hi.");
}

struct NavCase {
  int16_t numberBase;
  std::vector<std::string> keys;
  int shown;  // Msg# of the record drawn after the keys
};

// Typed numbers, arrows, Home, End, Enter and letters, with both clamps.
TEST(MessageCtlViewTest, KeysAndTypedNumbersChooseTheRecord) {
  const std::string up = keys::Special(keys::kUp), down = keys::Special(keys::kDown);
  const std::string home = keys::Special(keys::kHome), end = keys::Special(keys::kEnd);
  const NavCase cases[] = {
      {0, {"3", "\r"}, 3},
      {200, {"2", "0", "3", "\r"}, 203},  // record 3
      {200, {"5", "\r"}, 200},            // before record 0: clamped to it
      {0, {"9", "9", "\r"}, 5},           // past the last message: the last record
      {0, {down}, 0},
      {0, {end, up}, 5},
      {0, {up, up, home}, 0},
      {0, {up, keys::Special(keys::kLeft)}, 1},
      {0, {up, up, "\r"}, 0},              // Enter is message number 0
      {0, {up, up, "x"}, 0},
      {200, {up, up, "\r"}, 200},
  };
  for (const NavCase& c : cases) {
    CtlHost host(c.numberBase, 5);
    MaintRun r(host, c.keys);
    EXPECT_EQ(r.MsgNumRow(), "     Msg#:  " + std::to_string(c.shown)) << c.keys.size() << " keys, base "
                                                                          << c.numberBase;
  }
}

// End shows the last 128 bytes, which start inside a record when the length
// is not a multiple of 128.
TEST(MessageCtlViewTest, EndOnAnUnevenLengthShowsTheLast128Bytes) {
  CtlHost host(0, 3);
  host.tree.AppendBytes(kCtl, std::string(40, 'x'));
  auto tail = Encode(mkhost::MakeMsg(777, "Tail Writer", "Nobody", "Tail"));
  host.tree.AppendBytes(kCtl, std::string(tail.begin(), tail.end()));
  ASSERT_EQ(host.tree.ReadBytes(kCtl).size(), 128u * 4 + 40 + 128);
  MaintRun r(host, {keys::Special(keys::kEnd)});
  EXPECT_EQ(r.MsgNumRow(), "     Msg#:  777");
  EXPECT_EQ(r.p.Row(5), "   Sender: Tail Writer.");
  MaintRun up(host, {keys::Special(keys::kEnd), keys::Special(keys::kUp)});
  EXPECT_EQ(up.MsgNumRow(), "     Msg#:  777") << "Up at the end stays there";
}

// A fraction of a message number is an offset inside a record: 2.5 shows
// the 128 bytes from 64 bytes into record 2.
TEST(MessageCtlViewTest, FractionalNumberShowsBytesInsideARecord) {
  CtlHost host(0, 0);
  std::string raw(128 * 4, '\0');
  raw[320] = 'D';     // Deleted
  raw[321] = 0x39;    // MsgNum 0x0539 = 1337
  raw[322] = 0x05;
  raw.replace(323, 5, "Bytes");
  host.tree.WriteBytes(kCtl, raw);
  MaintRun r(host, {"2", ".", "5", "\r"});
  EXPECT_EQ(r.p.Row(3), "  Deleted: D");
  EXPECT_EQ(r.MsgNumRow(), "     Msg#:  1337");
  EXPECT_EQ(r.p.Row(5), "   Sender: Bytes.");
}

// Stored bytes are shown as their PC characters: a line end or an escape
// inside a field never moves the cursor or disturbs the rows below.
TEST(MessageCtlViewTest, ControlBytesInFieldsStayInTheirCells) {
  CtlHost host(0, 0);
  MsgHeader m = mkhost::MakeMsg(1, "", "Sam", "Topic");
  const std::string garbage = "A\r\n\x1b[2J\x08\x07\tZ";
  SetField(m.Sender, garbage);
  m.Deleted = '\n';
  host.tree.AddMessage(kArea, m, {}, false);
  MaintRun r(host, {keys::Special(keys::kUp)});
  EXPECT_EQ(r.p.Slice(3, 12, 1), "\n");
  EXPECT_EQ(r.p.Slice(5, 1, 11 + int(garbage.size()) + 1), "   Sender: " + garbage + ".");
  EXPECT_EQ(r.p.Row(6), "Addressee: Sam.");
  EXPECT_EQ(r.p.Row(4), "     Msg#:  1");
}

TEST(MessageCtlViewTest, MissingFileShowsTheAllZeroRecord) {
  CtlHost host(0, 0);
  std::filesystem::remove(host.tree.Native(kCtl));
  MaintRun r(host, {});
  EXPECT_EQ(r.MsgNumRow(), "     Msg#:  0");
  EXPECT_EQ(r.p.Row(5), "   Sender: .");
  EXPECT_EQ(r.p.Row(9), "  DestNet: 000.");
  EXPECT_EQ(r.p.Row(12), "  Weekday: Nullday");
  EXPECT_EQ(r.p.Row(13), " MsgFlags: UnSticky");
  EXPECT_TRUE(std::filesystem::exists(host.tree.Native(kCtl)));
}

TEST(MessageCtlViewTest, EscLeavesClearedWithoutWriting) {
  CtlHost host(100, 4);
  const std::string before = host.tree.ReadBytes(kCtl);
  MaintRun r(host, {keys::Special(keys::kUp), "1", "0", "2", "\r", keys::Special(keys::kEnd), "\x1b"});
  EXPECT_TRUE(r.returned);
  EXPECT_FALSE(r.p.ended);
  EXPECT_EQ(r.p.Dump().find_first_not_of(" \n"), std::string::npos);
  EXPECT_FALSE(r.p.con.screen.CursorVisible());
  EXPECT_EQ(host.tree.ReadBytes(kCtl), before);
}

TEST(MessageCtlViewTest, MissingDirectoryIsReportedByTheView) {
  CtlHost host(0, 0);
  TestProgram p(host.tree.MakeEnv());
  EXPECT_TRUE(p.Call([&](Session& vx) { MessageCTLmaint(vx, "C:\\GT\\NOWHERE"); }));
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.endCleared);
  EXPECT_EQ(p.Row(1), "MessageCTLmaint 76");
}

// The view opens the file exclusively for each read: once the host holds it,
// the next read fails and is reported under the procedure entered last.
TEST(MessageCtlViewTest, FileHeldByTheHostEndsTheViewWithItsReport) {
  CtlHost host(0, 3);
  TestProgram p(ShortLockWait(host.tree.MakeEnv()));
  HostFile held;
  p.backend.onKey = [&](const Screen&, const std::string&) {
    held = HostFile::Open(kCtl, Access::BinaryReadDenyWrite, p.env);
  };
  p.Key(keys::Special(keys::kUp));
  EXPECT_TRUE(p.Call([&](Session& vx) { MessageCTLmaint(vx, kArea); }));
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.Row(2), "CheckPrompt 70");
}

}  // namespace
}  // namespace vx::test
