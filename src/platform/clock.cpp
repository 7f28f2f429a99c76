// The local clock, and the settable clock of the tests.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

#include "platform/localtime.h"

namespace vx {

namespace {

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The civil date of a day count since 1970-01-01.
void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace

// Local date and time, with the fraction of the second.
DateTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  DateTime t = LocalDateTimeAt(int64_t(ts.tv_sec));
  t.second += ts.tv_nsec / 1e9;
  return t;
}

// Seconds since local midnight.
double SystemClock::SecondsSinceMidnight() {
  DateTime t = Now();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

// Sleeps the whole time even when a signal interrupts the sleep.
void SystemClock::Sleep(double seconds) {
  if (!(seconds > 0)) return;
  timespec left{static_cast<time_t>(seconds),
                static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Seconds since midnight of the set time.
double FakeClock::SecondsSinceMidnight() { return now.hour * 3600.0 + now.minute * 60.0 + now.second; }

// Advances instantly and records how long was slept.
void FakeClock::Sleep(double seconds) {
  if (!(seconds > 0)) return;
  Advance(seconds);
  slept += seconds;
}

// Moves the time on, carrying into minutes, hours, days, months and years;
// the day of the week moves with the days crossed.
void FakeClock::Advance(double seconds) {
  if (!(seconds > 0)) return;
  double total = now.hour * 3600.0 + now.minute * 60.0 + now.second + seconds;
  const long long days = static_cast<long long>(std::floor(total / 86400.0));
  total -= days * 86400.0;
  now.hour = static_cast<int>(total / 3600);
  total -= now.hour * 3600.0;
  now.minute = static_cast<int>(total / 60);
  now.second = total - now.minute * 60.0;
  if (days == 0) return;
  CivilFromDays(DaysFromCivil(now.year, now.month, now.day) + days, now.year, now.month, now.day);
  now.dayOfWeek = static_cast<int>((now.dayOfWeek + days) % 7);
}

}  // namespace vx
