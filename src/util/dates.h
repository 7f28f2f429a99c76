// Dates and times of message records for vx-util: the stored "MM-DD-YY" and
// "HH:MM" read back (two-digit years 80-99 are 19xx, 00-79 are 20xx), the
// instant they name in local time, and the forms mail files want (RFC 5322
// Date headers, the UTC stamp of an mbox "From " line). Shared by export and
// the commands that judge a message's age (purge) or check dates (check).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostfiles/records.h"
#include "platform/localtime.h"

namespace vx::util {

struct CivilDate {
  int year = 0, month = 0, day = 0;  // four-digit year
  bool operator==(const CivilDate&) const = default;
};
struct ClockTime {
  int hour = 0, minute = 0;
  bool operator==(const ClockTime&) const = default;
};

// 80-99 -> 1980-1999, 00-79 -> 2000-2079.
int FullYear(int twoDigitYear);
// "MM-DD-YY" (one-digit month and day accepted, trailing blanks ignored) as a
// calendar date; empty when the text is no date or the date does not exist.
std::optional<CivilDate> ParseMsgDate(std::string_view text);
// "HH:MM" (one-digit hour accepted, trailing blanks ignored), 00:00 to 23:59.
std::optional<ClockTime> ParseMsgTime(std::string_view text);

// When a message was written, from its Date and MsgTime in local time. at is
// empty when the date is unreadable; exact is false when either field is
// unreadable (a readable date with an unreadable time counts from 00:00).
struct MsgWhen {
  std::optional<Instant> at;
  bool exact = false;
};
MsgWhen MessageWhen(const MsgHeader& h);

// "Tue, 01 Dec 2026 20:15:00 +0100": the instant in the local time it was
// stored in, with that offset.
std::string Rfc5322Date(const Instant& at);
// "Tue Dec  1 19:15:00 2026": the instant in UTC, as an mbox "From " line
// carries it.
std::string MboxStamp(int64_t epochSeconds);

}  // namespace vx::util
