// Regression cases for faults the hostile suites found, one per fault, named
// after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "area_files.h"
#include "hostile_host.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

int16_t MsgNum(const std::string& ctl, size_t record) { return test::RecordAt(ctl, record).MsgNum; }


// Fault: src/reader/reader.cpp FindLive leaves the offset one record past the
// record it read when the search runs off the end of message.ctl, and
// src/reader/flags.cpp Sticky (RewriteOneByte) writes wherever it is told.
// In an area whose records are all killed the reader shows "Message Not
// Available"; T then writes a zero record with MsgFlags 1 at the end of the
// file instead of toggling the killed record last read (record 25): a record
// that holds no message number is added to the board's file.
TEST(HostileRegression, StickyAfterMessageNotAvailableAddsARecord) {
  HostileHost h;
  h.EditRecords([](MsgHeader& m, int) { m.Deleted = 1; });
  const auto size = fs::file_size(h.Ctl());
  test::TestProgram p(h.tree.MakeEnv());
  OpenReader(p);
  p.Key("T").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  const std::string ctl = h.Get(h.Ctl());
  EXPECT_EQ(ctl.size(), size);
  EXPECT_EQ(test::RecordAt(ctl, 25).MsgFlags, 1) << "the killed record last read is the one toggled";
}

// Fault: the same offset past the end reaches src/reader/flags.cpp
// RcvdProcess. When the records are numbered downwards (first 25, last 1) the
// search stops at the end of the file on record 25 (number 1), shows it, and
// the addressee's received mark is written at the end of message.ctl as a new
// zero record with Rcvd 33.
TEST(HostileRegression, ReceivedMarkAtTheEndOfTheFileAddsARecord) {
  HostileHost h;
  h.EditRecords([](MsgHeader& m, int i) { m.MsgNum = int16_t(26 - i); });
  const auto size = fs::file_size(h.Ctl());
  test::TestProgram p(h.tree.MakeEnv());
  OpenReader(p);
  p.Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_EQ(fs::file_size(h.Ctl()), size);
}

// Fault: src/reader/reader.cpp FindLive takes the all-zero record read past
// the end of message.ctl as a live message when its number 0 is not below
// first, and src/reader/flags.cpp Sticky then writes at that offset. With
// NumberBase -30000 and messages 1..25 the offset of message 1 is 3,840,128:
// T grows message.ctl from 3,328 bytes to 3.8 MB of zero records.
TEST(HostileRegression, StickyOnARecordPastTheEndGrowsTheFile) {
  HostileHost h;
  h.SetNumberBase(-30000);
  // First is -5, so the zero record read past the end counts as live.
  h.EditRecords([](MsgHeader& m, int i) { m.MsgNum = int16_t(i == 1 ? -5 : -30000 + i); });
  const auto size = fs::file_size(h.Ctl());
  test::TestProgram p(h.tree.MakeEnv());
  OpenReader(p);
  // T finds no record carrying the number shown (0) and says so.
  p.Text("3").Enter().Key("T").Key(" ").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_EQ(fs::file_size(h.Ctl()), size);
  const std::string ctl = h.Get(h.Ctl());
  for (size_t i = 1; i < ctl.size() / 128; ++i) ASSERT_NE(MsgNum(ctl, i), 0) << "record " << i;
}

// Regression: a save on a disk that filled in the middle of the record kept
// the part written: the record appended to message.ctl (3,328 bytes, 26
// records) stopped after 72 of its 128 bytes when writes past 3,400 bytes
// failed, and after "Error# 61 SaveTheMessage" message.ctl was 3,400 bytes
// long, with a partial record at its end. The save now takes it back.
TEST(HostileRegression, SaveOnAFullDiskLeavesPartOfARecord) {
  HostileHost h;
  const auto size = fs::file_size(h.Ctl());
  ASSERT_EQ(size, 3328u);
  VisitOptions opt;
  opt.fileSizeLimit = 3400;
  const VisitSpec* entry = nullptr;
  for (const VisitSpec& v : Visits())
    if (v.name == "new-message") entry = &v;
  ASSERT_NE(entry, nullptr);
  const Outcome o = RunVisit(h.tree.MakeEnv(), entry->tail, entry->keys, opt);
  ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
  EXPECT_NE(ReportLine(o.screen).find("Error# 61"), std::string::npos) << o.Describe();
  EXPECT_EQ(fs::file_size(h.Ctl()), size);
}

}  // namespace
}  // namespace vx::hostile
