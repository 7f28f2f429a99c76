// Appending one message to an area: the number fixed under the exclusive
// open of message.ctl, the record, the text block, the reply link and the
// takebacks of a failure. The screens' save and vx-util's post both call
// AppendMessage; it draws nothing and returns what happened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/records.h"

namespace vx {
class Env;
class HostFile;
}

namespace vx::ops {

struct NewMessage {
  // The record to append; the save sets its MsgNum.
  MsgHeader header;
  // The block's lines after the marker, CP437, each without its line end
  // (for a text of the program's own: SavedTextLines).
  std::vector<std::string> lines;
  // The answered message's number for a reply, 0 for a new message.
  int16_t replyTo = 0;
  // The host path of a draft holding the text (the entry's nnnnn.TMP),
  // deleted once the message is on the disk; "" when there is none.
  std::string draftHostPath;
};

enum class SaveStatus {
  Saved,
  // The .MES file has data after a byte 26 (DOS's end mark): a block
  // appended there would be hidden from every reader. Nothing is written.
  RefusedHiddenData,
};

enum class LinkResult {
  NotAReply,
  Linked,            // the reply's number went into a free Reply slot
  SlotsFull,         // the original lists three replies already
  OriginalNotFound,  // no record carries the original's number
};

struct SaveResult {
  SaveStatus status = SaveStatus::Saved;
  int16_t number = 0;                   // the number given (also in header.MsgNum)
  LinkResult link = LinkResult::NotAReply;
  int markersNeutralised = 0;           // text lines whose leading byte 24 became a blank
  bool lastLineEnded = false;           // the .MES's unended last line got its CR LF
  bool endMarkReplaced = false;         // a trailing byte 26 gave way to the block
  std::string mesHostPath;              // the text file written (or refused)
};

// Appends the message to the area whose directory (host path, no trailing
// backslash) is areaDirHost. Under message.ctl and the .MES file held
// exclusively: the number after the last record, the record marked killed
// (flushed), the text block (flushed), the record made live (flushed), then
// the reply link (flushed), then the draft deleted; a stop anywhere leaves the
// message live with its text or killed. A failure takes back what was written while each lock is
// still held and is reported as a RuntimeError (70 when the board holds a
// file, 61 on a full disk); the draft then stays.
SaveResult AppendMessage(std::string_view areaDirHost, NewMessage& msg, const Env& env);

// The block of message n (its marker, then the lines) appended to a .MES
// file the caller holds exclusively, as the save appends one: an unended
// last line ended first, trailing end marks given way, the bytes flushed and
// cut back again on a failure. false, nothing written, when the file holds
// data after an end mark (the block would be hidden).
bool AppendTextBlock(HostFile& mes, int16_t n, const std::vector<std::string>& lines);

// Puts a reply's number into the first free Reply1-3 of its original's
// record; false (nothing changed) when all three are taken.
bool TakeReplySlot(MsgHeader& original, int16_t reply);

// Many messages appended in their order (vx-util import), each as
// AppendMessage appends one, in rounds of up to kFilesPerRound text files.
// A round holds message.ctl exclusively and each of its .MES files from
// before its first write to after the last; the numbers are fixed under
// that hold, after the records then present. Each step covers the whole
// round and is flushed before the next begins: the records marked killed
// (one write), each file's blocks (one write a file), the records made live
// (one write), the reply links. So each .MES file is written once a round,
// every state between two steps is one AppendMessage's order allows, and a
// failure takes the round back while both are held. Between rounds the files
// are let go, so the board can save meanwhile; its messages then come
// between two rounds'. The lines are neutralised in place (NeutraliseMarkers);
// draftHostPath is not used.
inline constexpr int kFilesPerRound = 32;

struct BatchOptions {
  // Called in order under the hold of message.ctl, once the message's number
  // is in header.MsgNum and before its record is written: the place to point
  // a reply (replyTo, OrigMsg) at a message numbered before it.
  std::function<void(size_t index, NewMessage& msg)> numbered;
  // Called after each round, once its messages are live and linked on the
  // disk, with their results in order from msgs[firstIndex].
  std::function<void(size_t firstIndex, const std::vector<SaveResult>& results)> saved;
};

struct BatchResult {
  size_t saved = 0;  // messages on the disk, from the first on
  // RefusedHiddenData: msgs[saved]'s text file holds data after a byte 26;
  // neither it nor any message after it was written.
  SaveStatus status = SaveStatus::Saved;
  std::string refusedMesHostPath;
  int filesWritten = 0;  // text-file writes, one per file and round
  int rounds = 0;
};

// A failure is a RuntimeError, as for AppendMessage; the rounds before it
// stay saved (and were reported through `saved`).
BatchResult AppendMessages(std::string_view areaDirHost, std::vector<NewMessage>& msgs,
                           const Env& env, const BatchOptions& options = {});

}  // namespace vx::ops
