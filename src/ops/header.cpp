// The clock stamp of a new message's header.
#include "ops/header.h"

#include <cstdio>

namespace vx::ops {

Stamp StampOf(const DateTime& now) {
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", now.month % 100, now.day % 100,
                now.year % 100);
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour % 100, now.minute % 100);
  return {date, time, uint8_t(now.dayOfWeek + 1)};
}

}  // namespace vx::ops
