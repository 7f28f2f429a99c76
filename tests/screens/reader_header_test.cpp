// HeaderDisplay: rows 4 to 8, their columns and colours, the flag texts, the
// network masks, the day names and the fields shown up to their NUL.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "harness.h"
#include "hostfiles/fields.h"
#include "reader/reader.h"

namespace vx::test {
namespace {

// A message as the host writes it: message 7 from Ann to Sam, not sticky,
// not received, no links.
MsgHeader Seven() {
  MsgHeader h = mkhost::MakeMsg(7, "Ann Writer", "Sam Sysop", "Lunch", "12-20-26", "10:15", 2);
  h.Filler = '*';
  return h;
}

// A row as TestProgram::Row gives it, built from texts at their columns.
std::string RowFrom(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  for (const auto& [col, text] : parts) row.replace(size_t(col - 1), text.size(), text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Draws a header on a fresh program and returns it for asserts.
struct Drawn {
  TestProgram p{Env{}};
  explicit Drawn(const MsgHeader& h, int areaType = 5, bool maint = false) {
    p.Call([&](Session& vx) {
      vx.CurrentHeader = h;
      vx.AreaType = areaType;
      vx.MaintenanceMode = maint;
      HeaderDisplay(vx);
    });
  }
};

TEST(ReaderHeader, OrdinaryMessageRowsColumnsAndColours) {
  Drawn d(Seven());
  TestProgram& p = d.p;
  EXPECT_EQ(p.Slice(4, 1, 15), "  Number:     7");
  EXPECT_EQ(p.Row(5), RowFrom({{3, "From: Ann Writer"}, {40, "12-20-26"}, {50, "10:15"}, {60, "Monday"}}));
  EXPECT_EQ(p.Row(6), "    To: Sam Sysop");
  EXPECT_EQ(p.Row(7), RowFrom({{3, "Subj: Lunch"}, {40, "(None)"}, {50, "[ 0 ]"}, {60, "{ 0 }"}}));
  EXPECT_EQ(p.Row(8), "  Also see: { 0 } { 0 } { 0 } { 0 }*");
  // The NUL of each field is a blank cell, the field's last.
  EXPECT_EQ(p.Slice(5, 19, 1), std::string(1, '\0'));
  EXPECT_EQ(p.Slice(5, 48, 1), std::string(1, '\0'));
  // Labels in the colour in force, the names in their own colours.
  EXPECT_EQ(p.Fg(5, 3), 7);
  EXPECT_EQ(p.Fg(5, 9), 12);
  EXPECT_EQ(p.Fg(5, 40), 7);
  EXPECT_EQ(p.Fg(6, 3), 7);
  EXPECT_EQ(p.Fg(6, 9), 14);
  EXPECT_EQ(p.Fg(7, 9), 13);
  EXPECT_EQ(p.Fg(7, 40), 7);
  EXPECT_EQ(p.Bg(7, 9), 0);
  // Nothing of the destination outside network areas.
  EXPECT_EQ(p.Slice(6, 40, 10), std::string(10, ' '));
  EXPECT_EQ(p.con.screen.Row(), 9);
  EXPECT_EQ(p.con.screen.Col(), 1);
  EXPECT_EQ(p.con.screen.Fg(), 7);
  EXPECT_EQ(p.con.screen.Bg(), 0);
}

TEST(ReaderHeader, MaintenanceModeShowsTheDeletedByte) {
  MsgHeader h = Seven();
  h.MsgNum = 32767;
  Drawn live(h, 5, true);
  EXPECT_EQ(live.p.Slice(4, 1, 27), std::string("  Deleted: ") + '\0' + "  Number: 32767");
  h.Deleted = 1;
  Drawn killed(h, 5, true);
  EXPECT_EQ(killed.p.Slice(4, 12, 1), "\x01");
  Drawn plain(h, 5, false);
  EXPECT_EQ(plain.p.Slice(4, 3, 13), "Number: 32767");
}

TEST(ReaderHeader, DayNames) {
  const char* names[] = {"D.O.W. error", "Sunday", "Monday",  "Tuesday", "Wednesday",
                         "Thursday",     "Friday", "Saturday", "D.O.W. error"};
  for (int day = 0; day <= 8; ++day) {
    MsgHeader h = Seven();
    h.Weekday = uint8_t(day);
    Drawn d(h);
    EXPECT_EQ(d.p.Row(5).substr(59), names[day]) << day;
  }
}

TEST(ReaderHeader, FlagTexts) {
  struct Case {
    uint8_t permPvt, msgFlags, rcvd;
    std::string row7;  // from column 40
  };
  const Case cases[] = {
      {0, 0, 0, "(None)    [ 0 ]     { 0 }"},
      {1, 1, 33, "(Private) [Sticky]  {Rcvd}"},
      {2, 1, 1, "(No-Kill) [Sticky]  {Rcvd}"},
      {3, 2, 16, "( 3 )     [ 2 ]     {Mailed}"},
      {255, 255, 255, "( 255 )   [ 255 ]   { 255 }"},
  };
  for (const Case& c : cases) {
    MsgHeader h = Seven();
    h.PermPvt = c.permPvt;
    h.MsgFlags = c.msgFlags;
    h.Rcvd = c.rcvd;
    Drawn d(h);
    EXPECT_EQ(d.p.Row(7).substr(39), c.row7) << int(c.permPvt);
  }
}

TEST(ReaderHeader, NetworkAreaDestinationMasks) {
  struct Case {
    int16_t net, node;
    std::string dest;
  };
  const Case cases[] = {
      {3, 45, "Dest: 003/045"},   {0, 7, "Dest: 000/007"},  {123, 999, "Dest: 123/999"},
      {1000, 7, "Dest: %1000/007"}, {-5, 10, "Dest: 00%-5/010"},
  };
  for (const Case& c : cases) {
    MsgHeader h = Seven();
    h.DestNet = c.net;
    h.DestNode = c.node;
    Drawn d(h, 1);
    EXPECT_EQ(d.p.Row(6).substr(39), c.dest) << c.net;
  }
}

TEST(ReaderHeader, ReplyLinksAndFiller) {
  MsgHeader h = Seven();
  h.Reply1 = 12;
  h.Reply2 = 345;
  h.Reply3 = -1;
  h.OrigMsg = 3;
  h.Filler = 0;
  Drawn d(h);
  EXPECT_EQ(d.p.Slice(8, 3, 36), "Also see: { 12 } { 345 } {-1 } { 3 }");
  EXPECT_EQ(d.p.Slice(8, 39, 1), std::string(1, '\0'));
}

TEST(ReaderHeader, FieldsWithoutNulFillTheirWidthAndTheLineGoesOn) {
  MsgHeader h = Seven();
  const std::string name31 = "Bartholomew Fitzgerald Kingsley";
  ASSERT_EQ(name31.size(), 31u);
  std::copy(name31.begin(), name31.end(), h.Sender.begin());
  std::copy(name31.begin(), name31.end(), h.Topic.begin());
  const std::string date9 = "12-20-26 ";
  std::copy(date9.begin(), date9.end(), h.Date.begin());
  Drawn d(h);
  EXPECT_EQ(d.p.Slice(5, 9, 31), name31);
  EXPECT_EQ(d.p.Slice(5, 40, 10), "12-20-26  ");
  EXPECT_EQ(d.p.Slice(5, 50, 6), std::string("10:15") + '\0');
  EXPECT_EQ(d.p.Slice(7, 9, 31), name31);
  EXPECT_EQ(d.p.Slice(7, 40, 6), "(None)");
}

TEST(ReaderHeader, EmptyFieldShowsOneBlankCell) {
  MsgHeader h = Seven();
  SetField(h.Addressee, "");
  Drawn d(h);
  EXPECT_EQ(d.p.Slice(6, 3, 8), std::string("  To: ") + '\0' + ' ');
  EXPECT_EQ(d.p.Fg(6, 9), 14);
}

}  // namespace
}  // namespace vx::test
