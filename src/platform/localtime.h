// Local civil time and instants: what a date stored as local time was in
// seconds since the epoch, with the offset from UTC in force then, and the
// civil time of an instant in UTC. The time zone is the process's own (TZ).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace vx {

struct Instant {
  int64_t epochSeconds = 0;  // seconds since 1970-01-01 00:00 UTC
  int utcOffsetSeconds = 0;  // local time minus UTC at that instant
};

// Days in a month (1-12) of the proleptic Gregorian calendar.
int DaysInMonth(int year, int month);

// The instant of a local date and time (year with four digits, month 1-12,
// day 1-31, hour 0-23, minute 0-59, second 0-59); empty when the date does
// not exist in the calendar. A local time skipped by a daylight-saving change
// is taken as the instant the clock would have shown it.
std::optional<Instant> InstantOfLocal(int year, int month, int day, int hour, int minute,
                                      int second = 0);
// The instant of a date and time in UTC; empty when the date does not exist.
std::optional<int64_t> EpochOfUtc(int year, int month, int day, int hour, int minute, int second = 0);
// For a program that runs for long and converts many dates (the newsreader
// server): when TZ is unset, sets it to the system's zone file, so the C
// library reads that file once instead of looking at it again for every
// local date it converts. The zone then holds until the program restarts.
void KeepLocalZone();
// Now, with the local offset from UTC.
Instant InstantNow();
// The civil date and time of an instant in UTC (dayOfWeek 0 Sunday).
DateTime UtcDateTime(int64_t epochSeconds);
// The civil date and time of an instant in local time.
DateTime LocalDateTime(const Instant& at);
// The same for an instant in seconds since the epoch, by the zone's rules
// for that instant (what the system clock shows).
DateTime LocalDateTimeAt(int64_t epochSeconds);

}  // namespace vx
