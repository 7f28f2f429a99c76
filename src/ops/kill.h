// Killing messages: each text file's copy "mesfil.tmp" written without the
// blocks of its messages, their records then marked killed and flushed, and
// the copy renamed over the .MES file. The screen's kill is the one-message
// case of KillMessages; a purge hands it many numbers of one area, and each
// .MES file is then rewritten once.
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
class HostFile;
}

namespace vx::ops {

enum class KillStatus {
  Killed,        // record marked, text removed
  NotFound,      // no record carries the number (or it is outside 1-32767)
  Sticky,        // MsgFlags 1: nothing changed
  Spared,        // the caller's spare test kept it: nothing changed
  TextFileGone,  // record marked; its .MES file is missing, so no text to remove
  Unchanged,     // the text file could not be rewritten: nothing changed (a mark was taken back)
  TextLeft,      // the text file could not be rewritten and the mark stayed: killed, its text kept
};

struct KillOutcome {
  int number = 0;
  KillStatus status = KillStatus::NotFound;
  int64_t offset = -1;  // the record's offset in message.ctl (-1: none)
  MsgHeader record;     // the record as found under the lock (marked when killed)
  std::optional<RuntimeError> textError;  // why the text file could not be opened
};

// message.ctl as the kill holds it (exclusive) while it judges one text
// file's messages, for a rule that looks past the record it judges.
class HeldArea {
 public:
  explicit HeldArea(const HostFile& ctl);
  // How many live messages (Deleted not 1, a number 1-32767) the whole
  // records after the one at offset hold, counted from the end of the file
  // and no further than limit: purge --keep N asks whether N newer ones stay.
  // What was read is kept for the next question of the same group.
  int LiveMessagesAfter(int64_t offset, int limit);

 private:
  const HostFile& ctl_;
  int64_t scannedFrom_;        // lowest offset read so far, reading back from the end
  std::vector<int64_t> live_;  // offsets of the live records read, highest first
  std::vector<uint8_t> buf_;
};

// One text file's part of a kill, as it stands once the file is done.
struct KillGroupReport {
  std::string textFile;              // the .MES file's host path
  std::vector<KillOutcome> outcomes;  // in the order of the numbers
  bool rewritten = false;            // the file was replaced by its copy
};

struct KillOptions {
  // Find each record by a walk from record 1, taking the first that carries
  // the number (the screen's rule). Off: the record at the number's own
  // place (NumberBase + i in record i) when it carries the number, else the
  // walk; a purge of thousands then reads one record per message.
  bool firstFromStart = false;
  // Asked under the exclusive open for each live record found (a sticky one
  // too, though it stays whatever the answer): true spares the message. The
  // record is as read under the lock at offset, and area reads the rest of
  // message.ctl under the same lock, so a purge decides on the area as it is
  // at the moment of the kill, not as it was listed.
  std::function<bool(const MsgHeader& record, int64_t offset, HeldArea& area)> spare;
  // Told of each group's text file (its host path) just before the group's
  // locks are taken: a purge looks at the file there, at the moment it would
  // stop on it anyway if the board held it.
  std::function<void(const std::string& textFile)> beforeGroup;
  // Told of each number's outcome as soon as it is decided, before anything
  // of its group is written (a screen shows "OK to delete" there, so a
  // failure report follows it as the kill's own lines always did).
  std::function<void(const KillOutcome&)> decided;
  // Told of each group once its records and its text file are on the disk
  // (or nothing was to change), before the next group, and of a failing
  // group whose marks stay, before its failure is thrown: a purge reports as
  // it goes, so a failure leaves the report of exactly what is killed.
  std::function<void(const KillGroupReport&)> groupDone;
};

struct KillReport {
  std::vector<KillOutcome> outcomes;  // in the order of the numbers, grouped by text file
  int filesRewritten = 0;             // .MES files replaced (one per group at most)
};

// Kills the messages of the area whose control file is ctlHostPath. The
// numbers are grouped by text file; for each group message.ctl and the .MES
// file are held exclusively while the copy is written and flushed, the
// records are marked and flushed, and the copy replaces the file; both are
// let go before the next group, so the board can work during a long purge.
// A failure (a lock refused: 70, a full disk: 61) is reported as a
// RuntimeError; the groups before it are done, and the failing group is as
// it was: marks already written are taken back under the same locks. Only
// when the copy had replaced the file (its directory could not be flushed),
// or a mark could not be taken back (TextLeft: the text stays, harmless), do
// the failing group's records stay killed, and groupDone is told of them
// first. A stop at any moment leaves every message live with its text, or
// killed.
KillReport KillMessages(std::string_view ctlHostPath, const std::vector<int>& numbers,
                        const Env& env, const KillOptions& options = {});

// The screen's kill of one message: the first record from record 1 that
// carries n. A missing .MES file is reported (its RuntimeError, 53) after
// the record was marked.
KillOutcome KillMessage(std::string_view ctlHostPath, int n, const Env& env,
                        const std::function<void(const KillOutcome&)>& decided = {});

}  // namespace vx::ops
