// Moving a message to another area: appended there through the save as a
// new message (its own number; sender, addressee, topic, date, time, flags,
// privacy and destination kept; reply links dropped), flushed, and only then
// killed in its own area through the kill. A stop in between leaves the
// message in both areas, never in neither. The reader's M and vx-util move
// both call MoveMessage; it draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostfiles/gtmdir.h"
#include "ops/kill.h"
#include "ops/save.h"
#include "platform/error.h"

namespace vx {
class Env;
}

namespace vx::ops {

enum class MoveStatus {
  Moved,           // copied there, killed here
  SameArea,        // both areas keep their files in one directory: nothing changed
  OtherType,       // one is a network area and the other is not: nothing changed
  NotFound,        // no live record carries the number: nothing changed
  Sticky,          // the kill never kills a sticky message: nothing changed
  HiddenData,      // the target's text file holds data after an end mark: nothing changed
  Checked,         // a dry run: every check passed, nothing written
  CopiedNotKilled, // copied there, but the kill here failed: the message is in both areas
};

struct MoveResult {
  MoveStatus status = MoveStatus::NotFound;
  int16_t newNumber = 0;                  // its number in the target area (Moved, CopiedNotKilled)
  MsgHeader record;                       // the record moved, as found
  std::optional<RuntimeError> killError;  // why the kill failed (CopiedNotKilled)
};

struct MoveOptions {
  bool dryRun = false;
  // Told once the copy is on the disk, before the kill starts.
  std::function<void(const SaveResult&)> copied;
};

// Moves message n of area `from` to area `to` (both 1-based in areas). A
// board holding a file of either area (70) or another failure before the
// copy is saved is a RuntimeError, with nothing changed: the files the kill
// takes are tried before the copy is made.
MoveResult MoveMessage(const std::vector<AreaEntry>& areas, int from, int to, int n, const Env& env,
                       const MoveOptions& options = {});

}  // namespace vx::ops
