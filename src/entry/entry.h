// Message entry: new messages and replies.
#pragma once

#include <string>
#include <vector>

#include "frame/session.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/records.h"

namespace vx {

// The entry's own state, kept for one message being entered (the reader
// makes one for each E and R): the new message's header, the reply's header,
// and whether a reply is being entered.
struct EntryState {
  MsgHeader NewHeader{};
  MsgHeader ReplyHeader{};
  bool ReplyMode = false;
};

// The draft of the message being entered: the temporary text in its area's
// GTMSGS directory, named after the number it was made under.
struct Draft {
  AreaPaths area;
  int number;
  std::string Path() const { return area.Draft(number); }
};

// entry/header_entry.cpp
void EnterMsg(Session& vx, EntryState& st, const std::string& ctlFile, int highest,
              const std::string& areaIndex);
void HeaderEnter(Session& vx, EntryState& st, int highest, const std::string& areaIndex);
void TopicEnter(Session& vx, EntryState& st);
void FlagsEnter(Session& vx, EntryState& st);
void ViewNodelist(Session& vx, EntryState& st);
// entry/reply.cpp
void ReplyMsg(Session& vx, EntryState& st, int highest, const std::string& areaIndex,
              bool quote = false);
void ReplyRefLine(Session& vx, const AreaPaths& area);
// H at the save prompt: the form again with the header's current values;
// false when the user abandons it (the header as it was before).
bool ReplyEditAgain(Session& vx, EntryState& st, const AreaPaths& area);
bool HeaderEditAgain(Session& vx, EntryState& st);
// entry/editor.cpp
// quote: lines the text starts with below the header rows (Q's quote).
void CreateMsgTmp(Session& vx, EntryState& st, const std::string& areaIndex,
                  const std::vector<std::string>& quote = {});
void TransferHdr(Session& vx, EntryState& st, const Draft& draft,
                 const std::vector<std::string>& quote = {});
void EditTextAgain(Session& vx, const Draft& draft, bool withHeader);
void StripZ(Session& vx, const std::string& path);
void StripHdr(Session& vx, const Draft& draft);
// entry/save.cpp
void SaveTheMessage(Session& vx, EntryState& st, const Draft& draft);

// Pieces the entry screens share (entry/header_entry.cpp).
namespace entry {

// The header the field editors work on: ReplyHeader while ReplyMode is on.
MsgHeader& TargetHeader(EntryState& st);
// The area of a decimal area index text; error 9 when there is no such area.
const AreaEntry& AreaAt(const Session& vx, const std::string& areaIndex);
// The number of a new message or reply: highest + 1 (error 6 past 32767).
int16_t NextNumber(int highest);
// Writes a field's bytes through its first NUL; the line ends after a NUL.
void ShowThroughNul(Session& vx, std::string_view bytesThroughNul, bool hadNul);
template <size_t N>
void ShowField(Session& vx, const TextField<N>& f) {
  ShowThroughNul(vx, FieldThroughNul(f), FieldHasNul(f));
}
// The first key of a header field (the addressee and topic stops): Enter or
// a printable character; special keys and control characters are passed over.
std::string WaitFieldStart(Session& vx);
// "MM-DD-YY", "HH:MM" and the Weekday byte (1 Sunday .. 7 Saturday) of now.
struct Stamp {
  std::string date, time;
  uint8_t weekday;
};
Stamp ClockStamp(Session& vx);
// "003/045": each number with three digits ("00#", "0##", "###" masks).
std::string NetAddress(int net, int node);
// The form's labels: "(None)"/"(Private)"/"(No-Kill)" and "[UnStuck]"/"[Sticky]".
std::string FormPvtLabel(int permPvt);
std::string FormStickyLabel(int msgFlags);
// True when the user may set the sticky flag (Privilege is the character "0").
bool MaySetSticky(const Session& vx);

}  // namespace entry
}  // namespace vx
