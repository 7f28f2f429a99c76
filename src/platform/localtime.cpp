// Local time conversions through the C library's time zone rules.
#include "platform/localtime.h"

#include <stdlib.h>
#include <time.h>

namespace vx {
namespace {

// A broken-down time as the program's DateTime.
DateTime FromTm(const tm& t) {
  // A tm counts years from 1900 and months from 0, so tm_year 126 with tm_mon 1 becomes year 2026,
  // month 2.
  DateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  d.dayOfWeek = t.tm_wday;
  return d;
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 400-year rule overrides the century rule: 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table unchecked, so a caller must pass 1 to 12.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

// The calendar fields as a tm, or nullopt when the calendar has no such
// moment (13-45-26, 02-30-26, 24:00).
std::optional<tm> CalendarTime(int year, int month, int day, int hour, int minute, int second) {
  // The month is tested before DaysInMonth is called with it; a month of 13 stops here and never
  // reaches the table.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

}  // namespace

std::optional<Instant> InstantOfLocal(int year, int month, int day, int hour, int minute,
                                      int second) {
  std::optional<tm> fields = CalendarTime(year, month, day, hour, minute, second);
  if (!fields) return std::nullopt;
  tm t = *fields;
  t.tm_isdst = -1;  // the zone's rules decide whether daylight saving applies
  // mktime also writes the offset it settled on into t, so tm_gmtoff below is valid only after
  // this call.
  const time_t at = mktime(&t);
  if (at == time_t(-1) && !(t.tm_year == 69 && t.tm_mon == 11 && t.tm_mday == 31)) return std::nullopt;
  return Instant{int64_t(at), int(t.tm_gmtoff)};
}

std::optional<int64_t> EpochOfUtc(int year, int month, int day, int hour, int minute, int second) {
  std::optional<tm> t = CalendarTime(year, month, day, hour, minute, second);
  if (!t) return std::nullopt;
  // timegm ignores the process's zone. Its result is passed on as it is, so 1969-12-31 23:59:59
  // gives -1 as a real instant.
  return int64_t(timegm(&*t));
}

void KeepLocalZone() {
  // The last argument 0 keeps an existing value, and tzset then loads the rules at once.
  if (getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

Instant InstantNow() {
  const time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return Instant{int64_t(now), int(t.tm_gmtoff)};
}

DateTime UtcDateTime(int64_t epochSeconds) {
  const time_t at = time_t(epochSeconds);
  tm t{};
  gmtime_r(&at, &t);
  return FromTm(t);
}

// Adding the offset and reading the sum as UTC gives the local fields without consulting the zone:
// epoch 0 with offset 3600 gives 01:00 on 1970-01-01.
DateTime LocalDateTime(const Instant& at) { return UtcDateTime(at.epochSeconds + at.utcOffsetSeconds); }

DateTime LocalDateTimeAt(int64_t epochSeconds) {
  const time_t at = time_t(epochSeconds);
  tm t{};
  localtime_r(&at, &t);
  return FromTm(t);
}

}  // namespace vx
