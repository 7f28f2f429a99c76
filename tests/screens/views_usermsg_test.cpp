// The user message pointer views: user_msg.ctl by record (held open for the
// whole view), user_msg.idx by record (reopened on every redraw), and both
// first records side by side.
#include <gtest/gtest.h>

#include "area_files.h"
#include "harness.h"
#include "platform/error.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx::test {
namespace {

// These strings are initialised from top to bottom within this file, so kArea has to stay above
// the two paths built from it.
const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\user_msg.ctl";
const std::string kIdx = kArea + "\\user_msg.idx";

// An area whose user_msg.ctl holds ctlRecords pointers (hash 100 + i,
// prior read i) and whose user_msg.idx holds idxRecords index records.
struct PtrHost {
  // Each field gets a value that depends on i, so a view that reads the wrong record or offset
  // shows a wrong number: record 3 has prior read 3, Marked1 -3 and Marked2 1003. The index hash
  // codes start at 500, apart from the 100-based ones of user_msg.ctl.
  PtrHost(int ctlRecords, int idxRecords) : tree(dir.Path()) {
    tree.CreateArea(kArea, 0);
    for (int i = 0; i < ctlRecords; ++i) {
      UserMsgRecord r = mkhost::MakePointer(int16_t(100 + i), int16_t(i));
      r.Deleted = 'd';
      r.Banned = 'b';
      r.Marked1 = int16_t(-i);
      r.Marked2 = int16_t(1000 + i);
      tree.AddPointer(kArea, r);
    }
    for (int i = 0; i < idxRecords; ++i)
      tree.AddIndex(kArea, UserMsgIndexRecord{uint8_t('D'), uint8_t('R'), int16_t(500 + i), int16_t(i * 16)});
  }
  // dir must stay declared before tree: members are initialised in declaration order and tree is
  // built from dir.Path().
  TempDir dir;
  mkhost::HostTree tree;
};

// Runs one pointer view with the keys queued.
struct PtrRun {
  // With no leaving key among the keys, the view is stopped when the queue runs dry, returned is
  // false and the last drawn record can still be read through p. returned is also true when an
  // error ends the program, so tests of a normal exit check p.ended as well.
  PtrRun(PtrHost& host, const std::vector<std::string>& keys,
         const std::function<void(Session&)>& view)
      : p(host.tree.MakeEnv()) {
    for (const auto& k : keys) p.Key(k);
    returned = p.Call(view);
  }
  TestProgram p;
  bool returned = false;
};

// These adapters give the three views one signature for PtrRun and Call. The first two views take
// the path of their file, RDboth the area directory.
void CtlView(Session& vx) { RDuserMsgCtl(vx, kCtl); }
void IdxView(Session& vx) { RDuserMsgIdx(vx, kIdx); }
void BothView(Session& vx) { RDboth(vx, kArea); }

TEST(UserMsgCtlViewTest, DrawsTheRecordWithItsPosition) {
  PtrHost host(10, 0);
  // Three Up keys from record 0 reach record 3; no leaving key follows, so its fields stay on
  // screen.
  PtrRun r(host, {keys::Special(keys::kUp), keys::Special(keys::kUp), keys::Special(keys::kUp)}, CtlView);
  ASSERT_FALSE(r.returned);
  EXPECT_EQ(r.p.Row(3), "Viewing: " + kCtl);
  EXPECT_EQ(r.p.Row(4), "Record# 3 of 10");
  EXPECT_EQ(r.p.Row(5), "");
  const std::vector<std::string> rows = {"  Deleted: d",       "PriorRead:  3",   " Highscan:  3",
                                         " CallerNo:  103",    " HashCode:  103", "   Banned: b",
                                         "  Marked1: -3",      "  Marked2:  1003"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(r.p.Row(int(i) + 6), rows[i]);
  EXPECT_EQ(r.p.Slice(25, 1, 36), "Cursor keys \x18\x19 Home End  ESC  Quit: ");
}

struct CtlNav {
  std::vector<std::string> keys;
  // The pointer view's test compares this with the whole of row 4; the index view's test looks for
  // it inside row 1, behind the path and the counts.
  const char* position;  // row 4
};

// Record numbers start at 0, so the last of 10 is 9. Up and Down stop at the ends and other keys
// stay on the record, but Enter steps on without a limit check: End, Enter gives 10 of 10. Up from
// beyond the end returns to 9.
TEST(UserMsgCtlViewTest, KeysMoveWithinTheFileAndEnterStepsPastIt) {
  const std::string up = keys::Special(keys::kUp), down = keys::Special(keys::kDown);
  const std::string home = keys::Special(keys::kHome), end = keys::Special(keys::kEnd);
  const CtlNav cases[] = {
      {{end}, "Record# 9 of 10"},
      {{end, up}, "Record# 9 of 10"},
      {{down}, "Record# 0 of 10"},
      {{up, up, home}, "Record# 0 of 10"},
      {{"\r", "\r"}, "Record# 2 of 10"},
      {{up, "x"}, "Record# 1 of 10"},
      {{up, keys::Special(keys::kLeft)}, "Record# 1 of 10"},
      {{end, "\r"}, "Record# 10 of 10"},
      {{end, "\r", "\r", up}, "Record# 9 of 10"},
  };
  PtrHost host(10, 0);
  for (const CtlNav& c : cases) {
    PtrRun r(host, c.keys, CtlView);
    EXPECT_EQ(r.p.Row(4), c.position) << c.keys.size() << " keys";
  }
  // Record 10 lies wholly past the end of the file, so its fields are shown as zero rather than
  // raising an error.
  PtrRun past(host, {end, "\r"}, CtlView);
  EXPECT_EQ(past.p.Row(7), "PriorRead:  0");
  EXPECT_EQ(past.p.Row(10), " HashCode:  0");
}

TEST(UserMsgCtlViewTest, UnevenLengthShowsAFractionalCount) {
  PtrHost host(0, 0);
  // 40 bytes are 2.5 records of 16. End goes to the count less one, 1.5, which is byte offset 24
  // and so the last 16 bytes.
  host.tree.WriteBytes(kCtl, std::string(40, '\x01'));
  PtrRun r(host, {}, CtlView);
  EXPECT_EQ(r.p.Row(4), "Record# 0 of 2.5");
  PtrRun end(host, {keys::Special(keys::kEnd)}, CtlView);
  EXPECT_EQ(end.p.Row(4), "Record# 1.5 of 2.5");
}

// The file stays open denying others write until the view is left.
TEST(UserMsgCtlViewTest, HoldsTheFileAgainstWritersUntilLeft) {
  PtrHost host(2, 0);
  TestProgram p(ShortLockWait(host.tree.MakeEnv()));
  int refused = 0;
  // The hook runs while the view waits for its key, which is when the file must be held. With "q"
  // as the one key it runs once, hence exactly one refusal; an open that succeeds or fails with
  // another code leaves the count at 0.
  p.backend.onKey = [&](const Screen&, const std::string&) {
    try {
      HostFile::Open(kCtl, Access::BinaryReadWriteExclusive, p.env);
    } catch (const RuntimeError& e) {
      if (e.code == 70) ++refused;
    }
  };
  p.Key("q");
  EXPECT_TRUE(p.Call(CtlView));
  EXPECT_EQ(refused, 1);
  // The same open that was refused during the view must now succeed, which shows that leaving
  // released the file.
  EXPECT_NO_THROW(HostFile::Open(kCtl, Access::BinaryReadWriteExclusive, p.env));
}

TEST(UserMsgCtlViewTest, EscAndQLeave) {
  PtrHost host(2, 0);
  for (const std::string& k : {std::string("\x1b"), std::string("Q"), std::string("q")}) {
    PtrRun r(host, {keys::Special(keys::kUp), k}, CtlView);
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.p.ended);
  }
}

TEST(UserMsgCtlViewTest, MissingDirectoryGoesToTheProgramHandler) {
  PtrHost host(0, 0);
  TestProgram p(host.tree.MakeEnv());
  // This view has no report of its own: the error reaches the program's handler, which prints the
  // code before the procedure name.
  EXPECT_TRUE(p.Call([](Session& vx) { RDuserMsgCtl(vx, "C:\\GT\\NOWHERE\\user_msg.ctl"); }));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 76 RDuserMsgCtl"));
}

TEST(UserMsgIdxViewTest, DrawsTheRecordWithCountsOnOneRow) {
  PtrHost host(0, 3);
  PtrRun r(host, {keys::Special(keys::kUp)}, IdxView);
  // Index records are 6 bytes, so 3 records make 18, and record 1 starts at byte 1 * 6 + 1 = 7,
  // counted from 1. "Nor:" follows the path without a blank.
  EXPECT_EQ(r.p.Row(1), kIdx + "Nor:  3 Size:  18 Rec#: 1 Byte: 7");
  EXPECT_EQ(r.p.Row(2), "HashDel: D");
  EXPECT_EQ(r.p.Row(3), "Hreused: R");
  EXPECT_EQ(r.p.Row(4), "  Hcode:  501");
  EXPECT_EQ(r.p.Row(5), "   Hptr:  16");
  EXPECT_EQ(r.p.Slice(25, 1, 36), "Cursor keys \x18\x19 Home End  ESC  Quit: ");
}

TEST(UserMsgIdxViewTest, KeysMoveWithinTheFile) {
  const std::string up = keys::Special(keys::kUp), down = keys::Special(keys::kDown);
  const std::string home = keys::Special(keys::kHome), end = keys::Special(keys::kEnd);
  const CtlNav cases[] = {
      {{end}, "Rec#: 2 Byte: 13"},
      {{end, up}, "Rec#: 2 Byte: 13"},
      {{down}, "Rec#: 0 Byte: 1"},
      {{end, home}, "Rec#: 0 Byte: 1"},
      {{end, "\r"}, "Rec#: 3 Byte: 19"},
      {{up, "z"}, "Rec#: 1 Byte: 7"},
  };
  PtrHost host(0, 3);
  for (const CtlNav& c : cases) {
    PtrRun r(host, c.keys, IdxView);
    EXPECT_NE(r.p.Row(1).find(c.position), std::string::npos) << r.p.Row(1);
  }
  PtrRun past(host, {end, "\r"}, IdxView);
  EXPECT_EQ(past.p.Row(4), "  Hcode:  0");
}

// The index is reopened on every redraw: a record the host adds between two
// keys is counted at once, and the file is free while the view waits.
TEST(UserMsgIdxViewTest, RereadsTheFileOnEveryRedraw) {
  PtrHost host(0, 3);
  TestProgram p(host.tree.MakeEnv());
  bool opened = false;
  // At the first key the host opens the index exclusively, which works only if the view has closed
  // it, then appends a fourth record. opened is set after the open, so a refusal leaves it false.
  p.backend.onKey = [&](const Screen&, const std::string&) {
    if (opened) return;
    HostFile f = HostFile::Open(kIdx, Access::BinaryReadWriteExclusive, p.env);
    opened = true;
    // The exclusive hold ends before the host appends to the same file.
    f.Close();
    host.tree.AddIndex(kArea, UserMsgIndexRecord{0, 0, 900, 0});
  };
  p.keepSnapshots = false;
  p.Special(keys::kEnd).Special(keys::kEnd);
  std::vector<std::string> rows;
  // The first hook is copied because onKey is replaced next; the new one calls the copy, then
  // notes row 1 as it stood before the key took effect.
  auto hook = p.backend.onKey;
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    hook(s, k);
    rows.push_back(p.Row(1));
  };
  EXPECT_FALSE(p.Call(IdxView));
  EXPECT_TRUE(opened);
  // End goes by the count of the last redraw; that redraw counts the new record.
  ASSERT_EQ(rows.size(), 2u);
  // The first End still used the count of 3 and went to record 2, but its redraw already counts 4.
  // The second End then reaches record 3, the one with hash code 900.
  EXPECT_EQ(rows[1], kIdx + "Nor:  4 Size:  24 Rec#: 2 Byte: 13");
  EXPECT_EQ(p.Row(1), kIdx + "Nor:  4 Size:  24 Rec#: 3 Byte: 19");
  EXPECT_EQ(p.Row(4), "  Hcode:  900");
}

TEST(UserMsgIdxViewTest, EscAndQLeave) {
  PtrHost host(0, 3);
  for (const std::string& k : {std::string("\x1b"), std::string("Q"), std::string("q")}) {
    PtrRun r(host, {k}, IdxView);
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.p.ended);
  }
}

TEST(RDbothViewTest, ShowsBothFirstRecordsSideBySide) {
  PtrHost host(2, 3);
  PtrRun r(host, {}, BothView);
  ASSERT_FALSE(r.returned);
  EXPECT_EQ(r.p.Row(1), kArea);
  // Left halves start in column 1 and right halves in column 20, from row 2 down. The index shows
  // Hptr above Hcode here, the reverse of its own view. Only the listed lengths are compared, so
  // the blanks between the halves are not checked.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {" Rec# 0", "Rec#: 0"},          {"  of: 2", "of  3"},
      {"Byte: 1", "Byte: 1"},          {"Size= 32", "Size:  18"},
      {"    USER_MSG.CTL", "    USER_MSG.IDX"}, {"    ------------", "    ------------"},
      {"  Deleted: d", "HashDel: D"},  {"PriorRead:  0", "Hreused: R"},
      {" Highscan:  0", "   Hptr:  0"}, {" CallerNo:  100", "  Hcode:  500"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    int row = int(i) + 2;
    EXPECT_EQ(r.p.Slice(row, 1, int(rows[i].first.size())), rows[i].first) << row;
    EXPECT_EQ(r.p.Slice(row, 20, int(rows[i].second.size())), rows[i].second) << row;
  }
  // The index fields end on row 11; below that the pointer record has the rows to itself, so whole
  // rows can be compared.
  EXPECT_EQ(r.p.Row(12), " HashCode:  100");
  EXPECT_EQ(r.p.Row(15), "  Marked2:  1000");
  EXPECT_EQ(r.p.Slice(24, 2, 26), "\x18 \x19 \x1a \x1b" + std::string(12, ' ') + "\x18 \x19 \x1a \x1b");
  EXPECT_EQ(r.p.Slice(25, 30, 24), "\x18\x19 Home End; ESC  Quit: ");
}

TEST(RDbothViewTest, AnyKeyLeaves) {
  PtrHost host(2, 3);
  // Up is no movement key in this view; it leaves like the others.
  for (const std::string& k : {keys::Special(keys::kUp), std::string("x"), std::string("\x1b")}) {
    PtrRun r(host, {k}, BothView);
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.p.ended);
  }
}

// An empty user_msg.ctl shows its all-zero first record and a count of 0
// instead of ending the program.
TEST(RDbothViewTest, EmptyPointerFileShowsTheZeroRecord) {
  PtrHost host(0, 0);
  // Two runs are needed: this one shows that a key leaves without an error, the next has no keys,
  // so the drawn zeros stay on screen to be read.
  PtrRun r(host, {"x"}, BothView);
  EXPECT_TRUE(r.returned);
  EXPECT_FALSE(r.p.ended);
  PtrRun shown(host, {}, BothView);
  EXPECT_EQ(shown.p.Slice(3, 1, 7), "  of: 0");
  EXPECT_EQ(shown.p.Slice(5, 1, 7), "Size= 0");
  EXPECT_EQ(shown.p.Row(12), " HashCode:  0");
  EXPECT_EQ(shown.p.Slice(3, 20, 5), "of  0");
}

}  // namespace
}  // namespace vx::test
