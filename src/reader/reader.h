// The message reader and the procedures it calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/session.h"
#include "platform/printer.h"

namespace vx {

constexpr int kTextTableSize = 506;
constexpr int kTextLineWidth = 128;

// The text display's own state: the text of the message shown, loaded into
// its table, kept from one message to the next for as long as the reader
// runs.
struct TextDisplayState {
  std::vector<std::string> TextTable;  // entries 1..506 at [0..505]
  size_t TextTableWritten = 0;         // entries from here on are all blank
  int LineCount = 0;
  bool TooLong = false;  // the text did not fit; set by the load, cleared by the page display
};

// reader/reader.cpp
// The reader, opened from the message file menu: runs until Esc; both
// arguments follow the area it was left in. The texts shown go through the
// text display state given, or one of the reader's own.
void RDmessageCtl(Session& vx, std::string& ctlFile, std::string& areaIndex);
void RDmessageCtl(Session& vx, std::string& ctlFile, std::string& areaIndex, TextDisplayState& text);
void AreaIncrement(Session& vx, std::string& ctlFile, std::string& areaIndex);
void AreaDecrement(Session& vx, std::string& ctlFile, std::string& areaIndex);
// reader/header_display.cpp
void HeaderDisplay(Session& vx);
// reader/text_display.cpp
void RDmsg(Session& vx, TextDisplayState& text, const std::string& ctlFile, int n);
void ShowText(Session& vx, TextDisplayState& text, const std::string& ctlFile, int n);
void printa(Session& vx, const std::string& line);
// The page display after RDmsg: the text through printa with its "more? "
// pauses, then the end line on row 24 (current and last message numbers and
// the area's description field).
void PageDisplay(Session& vx, TextDisplayState& text, int current, int last,
                 const std::string& description);
// reader/pointers.cpp
void GetPriorRead(Session& vx, const std::string& ctlFile, int& pointer, double& count);
void UpDate(Session& vx, double number, const std::string& ctlFile);
// reader/flags.cpp
// The kill's naming step on its screen: for 1 <= n <= 32767 puts the cursor
// at row 3, column 1 and names the file and slot (MsgSomName); otherwise
// prints "message number out of range" and a line break and returns false.
bool GetMsgSom(Screen& scr, int n, std::string& fileName, int& slot);
void KillMsg(Session& vx, const std::string& ctlFile, const std::string& areaIndex, int n);
void Sticky(Session& vx, const std::string& ctlFile, int64_t offset, int n, uint8_t flag);
void RcvdProcess(Session& vx, const std::string& ctlFile, int64_t offset, int n);
// reader/undo.cpp
// U: the last message the kill removed in this session put back.
void UndoKill(Session& vx);
// reader/scan.cpp
void ScanHeaders(Session& vx, const std::string& ctlFile);
void ClearScanRows(Session& vx);
// reader/print.cpp
// Prints message n of the area (its description names the job and heads the
// text form's page).
void MsgPrint(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area);
// The printer lines of message n (heading, header fields, stored text, two
// blank lines) written to job in form; the job is not closed.
void WriteMessageJob(Session& vx, PrinterJob& job, PrintForm form, const MsgHeader& header,
                     const std::string& ctlFile, int n, const AreaEntry& area);
// reader/move.cpp
// M: "Move to area: " and message n of area `from` moved to the area typed
// (a number or a tag); true when an area changed. The line that says what
// happened stays until the next key.
bool MoveToArea(Session& vx, int from, int n);
// reader/write.cpp
// W: "Write to file: " and message n appended to the file named (the
// default: the area's tag and the number in VX_SAVE_DIR or here) in the
// printer's text form; a path in the host tree, a link or a directory is
// refused with a line. What happened stays until the next key.
void WriteToFile(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area);

// reader/list.cpp
// The message list (L): a page of the area's live messages, the one at
// shownOffset selected. Returns the number chosen with Enter, nullopt on Esc.
std::optional<int> MessageList(Session& vx, const std::string& ctlFile, int64_t shownOffset,
                               const std::string& description);
// reader/find.cpp
// True when the sender, addressee or topic holds upper (a text upper-cased in
// the PC character set).
bool HeaderHolds(const MsgHeader& h, std::string_view upper);
// "Find: " on row 25, the cursor staying on the row. A typed text becomes
// lastText; Enter alone keeps it. False when there is nothing to search for.
bool AskSearchText(Session& vx, std::string& lastText);
// A beep and "Not found" on row 25 until the next key.
void ShowNotFound(Session& vx);
// The number of the first live message from the record at offset from on
// whose sender, addressee, topic or text (escape sequences left out) holds
// text, letter case ignored; nullopt when none does.
std::optional<int> FindMessageText(const Env& env, const std::string& ctlFile, int64_t from,
                                   std::string_view text);
// F: asks for the text and searches from the message after the one at
// shownOffset; lastText is the reader's last search text.
std::optional<int> FindText(Session& vx, const std::string& ctlFile, int64_t shownOffset,
                            std::string& lastText);

}  // namespace vx
