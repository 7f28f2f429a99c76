// The message reader and the procedures it calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer.h"
#include "startup/vx.h"

namespace vx {

// reader/reader.cpp
void AreaIncrement(Vx& vx, std::string& ctlFile, std::string& areaIndex);
void AreaDecrement(Vx& vx, std::string& ctlFile, std::string& areaIndex);
// reader/header_display.cpp
void HeaderDisplay(Vx& vx);
// reader/text_display.cpp
void RDmsg(Vx& vx, const std::string& ctlFile, int n);
void ShowText(Vx& vx, const std::string& ctlFile, int n);
void printa(Vx& vx, const std::string& line);
// The page display after RDmsg: the text through printa with its "more? "
// pauses, then the end line on row 24 (current and last message numbers and
// the area's description field).
void PageDisplay(Vx& vx, int current, int last, const std::string& description);
// reader/pointers.cpp
void GetPriorRead(Vx& vx, const std::string& ctlFile, int& pointer, double& count);
void UpDate(Vx& vx, double number, const std::string& ctlFile);
// reader/flags.cpp
// The kill's naming step on its screen: for 1 <= n <= 32767 puts the cursor
// at row 3, column 1 and names the file and slot (MsgSomName); otherwise
// prints "message number out of range" and a line break and returns false.
bool GetMsgSom(Screen& scr, int n, std::string& fileName, int& slot);
void KillMsg(Vx& vx, const std::string& ctlFile, const std::string& areaIndex, int n);
void Sticky(Vx& vx, const std::string& ctlFile, int64_t offset, int n, uint8_t flag);
void RcvdProcess(Vx& vx, const std::string& ctlFile, int64_t offset, int n);
// reader/undo.cpp
// U: the last message the kill removed in this session put back.
void UndoKill(Vx& vx);
// reader/scan.cpp
void ScanHeaders(Vx& vx, const std::string& ctlFile);
void ClearScanRows(Vx& vx);
// reader/print.cpp
// Prints message n of the area (its description names the job and heads the
// text form's page).
void MsgPrint(Vx& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area);
// The printer lines of message n (heading, header fields, stored text, two
// blank lines) written to job in form; the job is not closed.
void WriteMessageJob(Vx& vx, PrinterJob& job, PrintForm form, const MsgHeader& header,
                     const std::string& ctlFile, int n, const AreaEntry& area);
// reader/move.cpp
// M: "Move to area: " and message n of area `from` moved to the area typed
// (a number or a tag); true when an area changed. The line that says what
// happened stays until the next key.
bool MoveToArea(Vx& vx, int from, int n);
// reader/write.cpp
// W: "Write to file: " and message n appended to the file named (the
// default: the area's tag and the number in VX_SAVE_DIR or here) in the
// printer's text form; a path in the host tree, a link or a directory is
// refused with a line. What happened stays until the next key.
void WriteToFile(Vx& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area);

// reader/list.cpp
// The message list (L): a page of the area's live messages, the one at
// shownOffset selected. Returns the number chosen with Enter, nullopt on Esc.
std::optional<int> MessageList(Vx& vx, const std::string& ctlFile, int64_t shownOffset,
                               const std::string& description);
// reader/find.cpp
// True when the sender, addressee or topic holds upper (a text upper-cased in
// the PC character set).
bool HeaderHolds(const MsgHeader& h, std::string_view upper);
// "Find: " on row 25, the cursor staying on the row. A typed text becomes
// lastText; Enter alone keeps it. False when there is nothing to search for.
bool AskSearchText(Vx& vx, std::string& lastText);
// A beep and "Not found" on row 25 until the next key.
void ShowNotFound(Vx& vx);
// The number of the first live message from the record at offset from on
// whose sender, addressee, topic or text (escape sequences left out) holds
// text, letter case ignored; nullopt when none does.
std::optional<int> FindMessageText(const Env& env, const std::string& ctlFile, int64_t from,
                                   std::string_view text);
// F: asks for the text and searches from the message after the one at
// shownOffset; lastText is the reader's last search text.
std::optional<int> FindText(Vx& vx, const std::string& ctlFile, int64_t shownOffset,
                            std::string& lastText);

}  // namespace vx
