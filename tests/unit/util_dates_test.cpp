// Message dates and times as vx-util reads them back: the two-digit-year
// rule, the calendar, the forms accepted and refused, the instant in local
// time, and the two forms mail files carry (RFC 5322 Date, the mbox stamp).
#include <gtest/gtest.h>

#include <optional>

#include "builder.h"
#include "testfiles.h"
#include "util/dates.h"

namespace vx::util {
namespace {

TEST(UtilDates, StoredDates) {
  struct Case {
    const char* text;
    std::optional<CivilDate> want;
  };
  const Case cases[] = {
      {"12-01-26", CivilDate{2026, 12, 1}},  {"12-01-26 ", CivilDate{2026, 12, 1}},
      {"1-2-26", CivilDate{2026, 1, 2}},     {"01-01-80", CivilDate{1980, 1, 1}},
      {"12-31-99", CivilDate{1999, 12, 31}}, {"01-01-00", CivilDate{2000, 1, 1}},
      {"12-31-79", CivilDate{2079, 12, 31}}, {"02-29-24", CivilDate{2024, 2, 29}},
      {"02-29-00", CivilDate{2000, 2, 29}},  {"02-29-26", std::nullopt},
      {"02-29-99", std::nullopt},            {"04-31-26", std::nullopt},
      {"13-01-26", std::nullopt},            {"00-10-26", std::nullopt},
      {"12-32-26", std::nullopt},            {"12-00-26", std::nullopt},
      {"12/01/26", std::nullopt},            {"12-01-2026", std::nullopt},
      {"12-01-6", std::nullopt},             {"123-01-26", std::nullopt},
      {" 12-01-26", std::nullopt},           {"12-01-26x", std::nullopt},
      {"", std::nullopt},                    {"ab-cd-ef", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMsgDate(c.text), c.want) << '"' << c.text << '"';
}

TEST(UtilDates, StoredTimes) {
  struct Case {
    const char* text;
    std::optional<ClockTime> want;
  };
  const Case cases[] = {
      {"10:15", ClockTime{10, 15}}, {"9:05", ClockTime{9, 5}},  {"00:00", ClockTime{0, 0}},
      {"23:59", ClockTime{23, 59}}, {"10:15 ", ClockTime{10, 15}}, {"24:00", std::nullopt},
      {"10:60", std::nullopt},      {"10:5", std::nullopt},     {"10.15", std::nullopt},
      {"", std::nullopt},           {"10:15:00", std::nullopt}, {"100:15", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMsgTime(c.text), c.want) << '"' << c.text << '"';
}

TEST(UtilDates, MailForms) {
  struct Case {
    const char* zone;
    int y, mo, d, h, mi;
    const char* want;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 7, 15, 14, 30, "Wed, 15 Jul 2026 14:30:00 +0200"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2027, 1, 10, 9, 5, "Sun, 10 Jan 2027 09:05:00 +0100"},
      // A local time the spring change skips is the instant the clock showed.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 3, 29, 2, 30, "Sun, 29 Mar 2026 03:30:00 +0200"},
      {"EST5EDT,M3.2.0,M11.1.0", 1999, 12, 31, 23, 59, "Fri, 31 Dec 1999 23:59:00 -0500"},
      {"IST-5:30", 1980, 5, 6, 8, 0, "Tue, 06 May 1980 08:00:00 +0530"},
      {"UTC0", 2079, 12, 31, 0, 0, "Sun, 31 Dec 2079 00:00:00 +0000"},
  };
  for (const Case& c : cases) {
    test::ZoneForTest z(c.zone);
    const std::optional<Instant> at = InstantOfLocal(c.y, c.mo, c.d, c.h, c.mi);
    ASSERT_TRUE(at.has_value()) << c.want;
    EXPECT_EQ(Rfc5322Date(*at), c.want);
  }
  EXPECT_EQ(MboxStamp(0), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(MboxStamp(1783773000), "Sat Jul 11 12:30:00 2026");
  EXPECT_FALSE(InstantOfLocal(2026, 2, 30, 10, 0).has_value());
}

// A record's date and time together: a readable date with an unreadable
// time counts from the day's start and is not exact; no date, no instant.
TEST(UtilDates, MessageWhen) {
  test::ZoneForTest z("UTC0");
  const auto when = [](const char* date, const char* time) {
    return MessageWhen(mkhost::MakeMsg(1, "a", "b", "c", date, time));
  };
  const MsgWhen good = when("12-24-26", "18:00");
  ASSERT_TRUE(good.at.has_value());
  EXPECT_TRUE(good.exact);
  EXPECT_EQ(Rfc5322Date(*good.at), "Thu, 24 Dec 2026 18:00:00 +0000");
  const MsgWhen badTime = when("12-24-26", "25:99");
  ASSERT_TRUE(badTime.at.has_value());
  EXPECT_FALSE(badTime.exact);
  EXPECT_EQ(Rfc5322Date(*badTime.at), "Thu, 24 Dec 2026 00:00:00 +0000");
  const MsgWhen badDate = when("13-45-26", "10:00");
  EXPECT_FALSE(badDate.at.has_value());
  EXPECT_FALSE(badDate.exact);
}

}  // namespace
}  // namespace vx::util
