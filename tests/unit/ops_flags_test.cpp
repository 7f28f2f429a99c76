// The operations layer's one-byte record change: the record at the offset
// the reader read when it still carries the message, the message followed
// to its new place after the board renumbered the area, nothing written
// when the message is gone or the offset lies past the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "ops/flags.h"

namespace vx {
namespace {

const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\message.ctl";

TEST(OpsFlags, RecordCheckedToCarryTheMessage) {
  struct Case {
    std::string name;
    int64_t offset;
    int16_t msgNum;
    bool purgeFirstThree;  // the board purged 1-3: NumberBase 3, every record three down
    ops::RecordChange want;
    int changedRecord;  // the record whose Rcvd became 33 (-1: none)
  };
  const std::vector<Case> cases = {
      {"in place", 6 * 128, 6, false, ops::RecordChange::Changed, 6},
      {"after a renumbering", 6 * 128, 6, true, ops::RecordChange::Followed, 3},
      {"purged since", 2 * 128, 2, true, ops::RecordChange::NotFound, -1},
      {"offset past the file", 40 * 128, 9, false, ops::RecordChange::Followed, 9},
      {"offset past the file, no such number", 40 * 128, 0, false, ops::RecordChange::NotFound, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    mkhost::HostTree tree(dir.Path());
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 10; ++n)
      tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic"), {"text"});
    std::string ctl = tree.ReadBytes(kCtl);
    if (c.purgeFirstThree) {
      MsgHeader header = test::RecordAt(ctl, 0);
      header.MsgNum = 3;  // NumberBase
      ctl = test::WithRecord(ctl.substr(0, MsgHeader::kSize) + ctl.substr(4 * MsgHeader::kSize), 0, header);
      tree.WriteBytes(kCtl, ctl);
    }
    MsgHeader written;
    const ops::RecordChange got = ops::ChangeMessageRecord(
        kCtl, c.offset, c.msgNum, [](MsgHeader& h) { h.Rcvd = 33; }, tree.MakeEnv(), &written);
    EXPECT_EQ(got, c.want);
    const std::string after = tree.ReadBytes(kCtl);
    ASSERT_EQ(after.size(), ctl.size()) << "a flag never grows the file";
    for (size_t i = 0; i < test::RecordCount(after); ++i) {
      const MsgHeader h = test::RecordAt(after, i);
      EXPECT_EQ(h.Rcvd, int(i) == c.changedRecord ? 33 : 0) << "record " << i;
      if (int(i) == c.changedRecord) {
        EXPECT_EQ(h.MsgNum, c.msgNum);
      }
    }
  }
}

}  // namespace
}  // namespace vx
