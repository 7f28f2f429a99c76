// One byte of one message's record changed in place (the sticky toggle, the
// received mark): re-read under the exclusive open, so the board's changes
// to the rest of the record survive, and checked to hold the message meant.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "hostfiles/records.h"

namespace vx {
class Env;
}

namespace vx::ops {

enum class RecordChange {
  Changed,   // the record at the offset held the message and was changed
  Followed,  // the board had moved the message (renumbered the area): its record was changed
  NotFound,  // no record carries the message's number any more: nothing written
};

// Changes the record of message msgNum in the control file: the record at
// offset when it still carries msgNum, else the first record from record 1
// that does. Nothing is ever written past the last whole record, so a flag
// never grows the board's file. written, when given, receives the record as
// written.
RecordChange ChangeMessageRecord(std::string_view ctlHostPath, int64_t offset, int16_t msgNum,
                                 const std::function<void(MsgHeader&)>& change, const Env& env,
                                 MsgHeader* written = nullptr);

}  // namespace vx::ops
