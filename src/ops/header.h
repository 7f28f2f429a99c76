// The date, time and weekday a new message's header carries, as message
// entry stamps them, for the screens' forms and vx-util's post alike.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace vx::ops {

// "MM-DD-YY", "HH:MM" and the Weekday byte (1 Sunday .. 7 Saturday) as a
// record stores them, for one reading of the clock.
struct Stamp {
  std::string date, time;
  uint8_t weekday = 0;
};
Stamp StampOf(const DateTime& now);

}  // namespace vx::ops
