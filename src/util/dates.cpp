// Message dates read back and written in the forms of mail files.
#include "util/dates.h"

#include <cstdio>

#include "hostfiles/gtmdir.h"

namespace vx::util {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads 1 to maxDigits decimal digits at pos; false when there are none.
bool Digits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& value) {
  // Kept so that the loop can cap the digits taken and the return can count them.
  size_t start = pos;
  value = 0;
  // Stops after maxDigits even if more digits follow; the caller's next separator or end-of-text
  // test then refuses the surplus.
  while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
    value = value * 10 + (s[pos++] - '0');
  // On false, pos may already have moved, so callers give up at the first failure.
  return pos - start >= minDigits;
}

// Reads one separator character at pos.
bool Separator(std::string_view s, size_t& pos, char sep) {
  if (pos >= s.size() || s[pos] != sep) return false;
  ++pos;
  return true;
}

}  // namespace

int FullYear(int twoDigitYear) { return twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear; }

std::optional<CivilDate> ParseMsgDate(std::string_view text) {
  const std::string t = RTrim(text);
  size_t pos = 0;
  int m = 0, d = 0, y = 0;
  // The tests run left to right and share pos. "7-4-99" gives m=7, d=4, y=99, while "12-01-2026"
  // reads y=20 and fails because pos is 8, not 10.
  if (!Digits(t, pos, 1, 2, m) || !Separator(t, pos, '-') || !Digits(t, pos, 1, 2, d) ||
      !Separator(t, pos, '-') || !Digits(t, pos, 2, 2, y) || pos != t.size())
    return std::nullopt;
  const int year = FullYear(y);
  // The month is checked first, so DaysInMonth only gets 1 to 12. It needs the full year for leap
  // days: "02-29-00" is tested against 2000.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(year, m)) return std::nullopt;
  return CivilDate{year, m, d};
}

std::optional<ClockTime> ParseMsgTime(std::string_view text) {
  const std::string t = RTrim(text);
  size_t pos = 0;
  int h = 0, m = 0;
  if (!Digits(t, pos, 1, 2, h) || !Separator(t, pos, ':') || !Digits(t, pos, 2, 2, m) ||
      pos != t.size() || h > 23 || m > 59)
    return std::nullopt;
  return ClockTime{h, m};
}

MsgWhen MessageWhen(const MsgHeader& h) {
  MsgWhen w;
  const std::optional<CivilDate> date = ParseMsgDate(FieldText(h.Date));
  if (!date) return w;
  const std::optional<ClockTime> time = ParseMsgTime(FieldText(h.MsgTime));
  const ClockTime at = time.value_or(ClockTime{});
  w.at = InstantOfLocal(date->year, date->month, date->day, at.hour, at.minute);
  // A readable time is not enough: the local date and time must also have given an instant.
  w.exact = w.at.has_value() && time.has_value();
  return w;
}

std::string Rfc5322Date(const Instant& at) {
  const DateTime l = LocalDateTime(at);
  // The sign is printed apart from the magnitude, since -30 / 60 is 0 and would lose it. An offset
  // of -12600 seconds gives -210 minutes, printed as "-0330".
  const int off = at.utcOffsetSeconds / 60;
  const int absOff = off < 0 ? -off : off;
  char buf[64];
  // Adding 11 modulo 12 turns months 1 to 12 into indexes 0 to 11.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDayNames[l.dayOfWeek % 7], l.day, kMonthNames[(l.month + 11) % 12], l.year, l.hour,
                l.minute, int(l.second), off < 0 ? '-' : '+', absOff / 60, absOff % 60);
  return buf;
}

std::string MboxStamp(int64_t epochSeconds) {
  const DateTime u = UtcDateTime(epochSeconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kDayNames[u.dayOfWeek % 7],
                kMonthNames[(u.month + 11) % 12], u.day, u.hour, u.minute, int(u.second), u.year);
  return buf;
}

}  // namespace vx::util
