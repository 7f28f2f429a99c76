// Message entry: new messages and replies.
#pragma once

#include <string>
#include <vector>

#include "startup/vx.h"

namespace vx {

// entry/header_entry.cpp
void EnterMsg(Vx& vx, const std::string& ctlFile, int highest, const std::string& areaIndex);
void HeaderEnter(Vx& vx, int highest, const std::string& areaIndex);
void TopicEnter(Vx& vx);
void FlagsEnter(Vx& vx);
void ViewNodelist(Vx& vx);
// entry/reply.cpp
void ReplyMsg(Vx& vx, int highest, const std::string& areaIndex, bool quote = false);
void ReplyRefLine(Vx& vx, const std::string& areaDir);
// H at the save prompt: the form again with the header's current values;
// false when the user abandons it (the header as it was before).
bool ReplyEditAgain(Vx& vx, const std::string& areaDir);
bool HeaderEditAgain(Vx& vx);
// entry/editor.cpp
// draft: lines the text starts with below the header rows (Q's quote).
void CreateMsgTmp(Vx& vx, const std::string& areaIndex,
                  const std::vector<std::string>& draft = {});
void TransferHdr(Vx& vx, const std::string& path, const std::vector<std::string>& draft = {});
void EditTextAgain(Vx& vx, const std::string& path, bool withHeader);
void StripZ(Vx& vx, const std::string& path);
void StripHdr(Vx& vx, const std::string& path);
// entry/save.cpp
void SaveTheMessage(Vx& vx, const std::string& path);

// Pieces the entry screens share (entry/header_entry.cpp).
namespace entry {

// The header the field editors work on: ReplyHeader while ReplyMode is on.
MsgHeader& TargetHeader(Vx& vx);
// The area of a decimal area index text; error 9 when there is no such area.
const AreaEntry& AreaAt(const Vx& vx, const std::string& areaIndex);
// The number of a new message or reply: highest + 1 (error 6 past 32767).
int16_t NextNumber(int highest);
// Writes a field's bytes through its first NUL; the line ends after a NUL.
void ShowThroughNul(Vx& vx, std::string_view bytesThroughNul, bool hadNul);
template <size_t N>
void ShowField(Vx& vx, const TextField<N>& f) {
  ShowThroughNul(vx, FieldThroughNul(f), FieldHasNul(f));
}
// The first key of a header field (the addressee and topic stops): Enter or
// a printable character; special keys and control characters are passed over.
std::string WaitFieldStart(Vx& vx);
// "MM-DD-YY", "HH:MM" and the Weekday byte (1 Sunday .. 7 Saturday) of now.
struct Stamp {
  std::string date, time;
  uint8_t weekday;
};
Stamp ClockStamp(Vx& vx);
// "Sunday" .. "Saturday" for Weekday 1 to 7, else "D.O.W. error".
std::string DayName(int weekday);
// "003/045": each number with three digits ("00#", "0##", "###" masks).
std::string NetAddress(int net, int node);
// The form's labels: "(None)"/"(Private)"/"(No-Kill)" and "[UnStuck]"/"[Sticky]".
std::string FormPvtLabel(int permPvt);
std::string FormStickyLabel(int msgFlags);
// True when the user may set the sticky flag (Privilege is the character "0").
bool MaySetSticky(const Vx& vx);

}  // namespace entry
}  // namespace vx
