// A new message's record as vx-util fills it, the way the entry form does,
// for post and for the newsreader server's POST: record 0 of the area as the
// template (its Deleted byte aside: a new message is live), the sender as
// given, the addressee capitalised, the topic cut to 30 characters, date,
// time and weekday from the clock.
#pragma once

#include <string>

#include "hostfiles/records.h"
#include "platform/clock.h"
#include "util/area_read.h"

namespace vx::util {

// Record 0 of the area, read (deny write) without creating a missing file;
// error 63 when message.ctl holds none.
MsgHeader ReadTemplate(const AreaFiles& area, const Env& env);

// The record of a new message from the template; the texts are CP437.
MsgHeader NewMessageHeader(MsgHeader templ, const std::string& sender, const std::string& to,
                           const std::string& subject, const DateTime& now);

}  // namespace vx::util
