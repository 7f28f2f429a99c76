// The move's order: the copy on the disk before the kill starts, so a stop
// between the two leaves the message in both areas (and the tree sound);
// a board holding a file the kill needs refuses the move before the copy.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "ops/move.h"
#include "platform/file.h"
#include "util_run.h"

namespace vx {
namespace {

// Checks that a move between two message areas copies first and kills second, and that a refused
// move leaves the compared files as they were. Each test builds its own tree with a second, empty
// area. The first two call ops::MoveMessage with the hand-built area list, while the utility runs
// get only the environment and find the areas in the tree. That is why the second area is both
// written to the tree and parsed into the list. GN comes first because the tests use area 1 for
// MSG1 and area 2 for MSG2.
struct TwoAreas {
  TwoAreas() {
    h.tree.AddAreaLine("SY", "C:\\GT\\MSG2", "Sysop");
    h.tree.CreateArea("C:\\GT\\MSG2", 0);
    env = h.tree.MakeEnv();
    AreaEntry gn, sy;
    ParseAreaLine("GN C:\\GT\\MSG1 General", gn);
    ParseAreaLine("SY C:\\GT\\MSG2 Sysop", sy);
    areas = {gn, sy};
  }
  // The target's text file is left out; a copy saved there would still show, because its
  // message.ctl would grow by a record.
  std::string Both() const {
    return h.tree.ReadBytes("C:\\GT\\MSG1\\message.ctl") + h.tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES") +
           h.tree.ReadBytes("C:\\GT\\MSG2\\message.ctl");
  }
  test::SmallHost h{5, 1};
  Env env;
  std::vector<AreaEntry> areas;
};

TEST(OpsMove, AStopAfterTheCopyLeavesTheMessageInBothAreas) {
  TwoAreas t;
  ops::MoveOptions o;
  std::string seen;
  o.copied = [&](const ops::SaveResult&) {
    // The copy is live and has its text when the kill has not started.
    seen = t.h.tree.ReadBytes("C:\\GT\\MSG2\\GTMSGS\\00001.MES");
    // The exception leaves through MoveMessage, so the kill that would follow is not reached.
    throw std::runtime_error("stopped");
  };
  EXPECT_THROW(ops::MoveMessage(t.areas, 1, 2, 3, t.env, o), std::runtime_error);
  EXPECT_NE(seen.find("Line 1 of 3\r\n"), std::string::npos);
  EXPECT_NE(t.h.tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES").find("Line 1 of 3\r\n"), std::string::npos);
  const test::UtilRun check = test::RunUtilHere(t.env, {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(OpsMove, AHeldSourceFileRefusesBeforeTheCopy) {
  for (const char* held : {"C:\\GT\\MSG1\\message.ctl", "C:\\GT\\MSG1\\GTMSGS\\00001.MES"}) {
    SCOPED_TRACE(held);
    TwoAreas t;
    // Taken before the exclusive open and compared only after Close, so the hold cannot get in the
    // way of the test's own reads.
    const std::string before = t.Both();
    HostFile board = HostFile::Open(held, Access::BinaryReadWriteExclusive, t.env);
    try {
      ops::MoveMessage(t.areas, 1, 2, 3, t.env);
      // ADD_FAILURE does not end the test, so the file is still closed and the bytes compared.
      ADD_FAILURE() << "moved";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 70);
    }
    board.Close();
    EXPECT_EQ(t.Both(), before);
  }
}

// vx-util move: the same move from scripts, its dry run, its refusals.
TEST(UtilMove, MovesChecksAndRefuses) {
  TwoAreas t;
  const std::string before = t.Both();
  // The area is given in small letters here and by number further down; both must find SY.
  const test::UtilRun dry = test::RunUtilHere(t.env, {"move", "1", "3", "--to", "sy", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "message 3 of area 1 would be moved to area SY\n");
  EXPECT_EQ(t.Both(), before);
  struct Refused {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Refused> refused = {
      {{"move", "1", "3", "--to", "1"}, 2, "vx-util move: area 1 is area 1; nothing moved\n"},
      {{"move", "1", "9", "--to", "SY"}, 2, "vx-util move: area 1 has no live message 9\n"},
      {{"move", "1", "3", "--to", "XX"}, 2, "vx-util move: no area XX\n"},
      {{"move", "1", "3"}, 2, "vx-util move: --to AREA is needed\n"},
  };
  for (const Refused& r : refused) {
    const test::UtilRun run = test::RunUtilHere(t.env, r.args);
    EXPECT_EQ(run.status, r.status) << run.err;
    // Only the start of the error text is compared, so further lines may follow the message.
    EXPECT_EQ(run.err.substr(0, r.says.size()), r.says);
    EXPECT_EQ(t.Both(), before);
  }
  const test::UtilRun moved = test::RunUtilHere(t.env, {"move", "1", "3", "--to", "2", "--json"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  // Message 3 becomes number 1 because the target area was empty.
  EXPECT_EQ(moved.out, "{\"number\":3,\"from\":1,\"to\":2,\"dry_run\":false,\"new_number\":1,\"killed\":true}\n");
  const test::UtilRun read = test::RunUtilHere(t.env, {"read", "SY", "1"});
  EXPECT_NE(read.out.find("Line 2 of 3"), std::string::npos) << read.out << read.err;
  // The same command again is refused, because message 3 of area 1 is now killed.
  const test::UtilRun gone = test::RunUtilHere(t.env, {"move", "1", "3", "--to", "2"});
  EXPECT_EQ(gone.status, 2);
  const test::UtilRun check = test::RunUtilHere(t.env, {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
}  // namespace vx
