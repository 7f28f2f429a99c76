// Undoing the last kill of a session: the kill keeps the message it killed
// (its record as it was and its text block), and the undo puts the text back
// and makes the record live again, if the record still holds that message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/records.h"
#include "ops/kill.h"

namespace vx {
class Env;
}

namespace vx::ops {

// A message as the kill removed it.
struct KilledMessage {
  std::string ctlHostPath;         // its area's message.ctl
  int64_t offset = -1;             // its record's place there
  MsgHeader record;                // the record as it was before the kill (live)
  std::vector<std::string> block;  // its text lines after the marker, as stored
};

// The lines of n's first block in the text file of the area whose
// message.ctl is ctlHost, as stored (escape sequences kept), read whole.
std::vector<std::string> ReadMessageBlock(const std::string& ctlHost, int n, const Env& env);

// The screen's kill of one message (KillMessage), keeping the message in
// kept when it is killed: the text block is read under the kill's hold of
// message.ctl, just before the text file is rewritten without it.
KillOutcome KillMessageKept(std::string_view ctlHostPath, int n, const Env& env,
                            const std::function<void(const KillOutcome&)>& decided,
                            KilledMessage& kept);

enum class RestoreStatus {
  Restored,
  // The record at the kept place holds another message now (the board packed
  // or renumbered the area), or it is live again: nothing changed.
  NotTheSame,
  // The text file holds data after an end mark: nothing changed.
  HiddenData,
};

// Under message.ctl and the text file held exclusively: the record checked
// (killed, same number, sender, date and time), the block appended as the
// save appends (flushed), then the record made live (flushed). A stop in
// between leaves a killed record with its text, which every reader skips.
RestoreStatus RestoreKilled(const KilledMessage& kept, const Env& env);

}  // namespace vx::ops
