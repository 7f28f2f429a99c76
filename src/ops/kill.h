// Killing messages: each record marked killed and flushed, then its text
// removed from its .MES file through the copy "mesfil.tmp". The screen's
// kill is the one-message case of KillMessages; a purge hands it many
// numbers of one area, and each .MES file is then rewritten once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/records.h"
#include "platform/error.h"

namespace vx {
class Env;
}

namespace vx::ops {

enum class KillStatus {
  Killed,        // record marked, text removed
  NotFound,      // no record carries the number (or it is outside 1-32767)
  Sticky,        // MsgFlags 1: nothing changed
  Spared,        // the caller's spare test kept it: nothing changed
  TextFileGone,  // record marked; its .MES file is missing, so no text to remove
};

struct KillOutcome {
  int number = 0;
  KillStatus status = KillStatus::NotFound;
  int64_t offset = -1;  // the record's offset in message.ctl (-1: none)
  MsgHeader record;     // the record as found under the lock (marked when killed)
  std::optional<RuntimeError> textError;  // why the text file could not be opened
};

struct KillOptions {
  // Find each record by a walk from record 1, taking the first that carries
  // the number (the screen's rule). Off: the record at the number's own
  // place (NumberBase + i in record i) when it carries the number, else the
  // walk; a purge of thousands then reads one record per message.
  bool firstFromStart = false;
  // Asked under the exclusive open for each live, non-sticky record: true
  // spares the message (a purge sparing no-kill messages decides on the
  // record as it is now, not as it was listed).
  std::function<bool(const MsgHeader&)> spare;
  // Told of each number's outcome as soon as it is decided, before anything
  // of its group is written (a screen shows "OK to delete" there, so a
  // failure report follows it as the kill's own lines always did).
  std::function<void(const KillOutcome&)> decided;
  // Told of each group's outcomes once its records and its text file are on
  // the disk (or nothing was to change), before the next group: a purge
  // reports as it goes, so a later failure leaves the report of what is done.
  std::function<void(const std::vector<KillOutcome>&)> groupDone;
};

struct KillReport {
  std::vector<KillOutcome> outcomes;  // in the order of the numbers, grouped by text file
  int filesRewritten = 0;             // .MES files replaced (one per group at most)
};

// Kills the messages of the area whose control file is ctlHostPath. The
// numbers are grouped by text file; for each group message.ctl and the .MES
// file are held exclusively while its records are marked and flushed and
// the file is rewritten once without their blocks, and both are let go
// before the next group, so the board can work during a long purge. A
// failure (a lock refused: 70) is reported as a RuntimeError; the groups
// before it are done, the failing group is unchanged unless its records
// were already on the disk marked (their texts then stay: harmless, a later
// kill removes them). A stop at any moment leaves every message live with
// its text, or killed.
KillReport KillMessages(std::string_view ctlHostPath, const std::vector<int>& numbers,
                        const Env& env, const KillOptions& options = {});

// The screen's kill of one message: the first record from record 1 that
// carries n. A missing .MES file is reported (its RuntimeError, 53) after
// the record was marked.
KillOutcome KillMessage(std::string_view ctlHostPath, int n, const Env& env,
                        const std::function<void(const KillOutcome&)>& decided = {});

}  // namespace vx::ops
