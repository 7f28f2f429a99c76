// The views the menus open, their own procedures and the small drawing
// helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "frame/session.h"
#include "hostfiles/records.h"
#include "platform/error.h"

namespace vx {

// ---- what the menus open ----
// The maintenance views reached from the message file menu.
void MessageCTLmaint(Session& vx, const std::string& areaDir);  // views/messagectl_view.cpp
void RDuserMsgCtl(Session& vx, const std::string& path);        // views/usermsg_views.cpp
void RDuserMsgIdx(Session& vx, const std::string& path);
void RDboth(Session& vx, const std::string& areaDir);
// The views reached from the main menu; they return when the user leaves,
// and the main menu is then drawn as at start-up.
void UserDisplay(Session& vx, int areaCount);                  // views/user_view.cpp
void FC002DisplayFields(Session& vx, const std::string& dir);  // views/filelib_view.cpp

// ---- views/messagectl_view.cpp ----
// Draws the message.ctl record last read on rows 3 to 20.
void MaintDisplay(Session& vx, const MsgHeader& rec);
// The new byte offset for a key (it may lie outside the file; the caller
// clamps it); hides the cursor and clears the screen.
int64_t CheckPrompt(Session& vx, const std::string& key, int numberBase, int64_t offset,
                    int64_t length);

// ---- views/user_view.cpp ----
// Sets the colours and blanks the user part (75 columns from column 2,
// rows 2 to 13).
void ClrUser(Session& vx, int fg, int bg);

// ---- views/filelib_view.cpp ----
// Loads the file library's records once and shows the load summary, then the
// records.
void FC002ReadDB(Session& vx, const std::string& dir);
// Shows file library records from the loaded table until Q; count is the
// record count N (the table holds records 1 to N - 1).
void FC002PrintFields(Session& vx, const std::vector<FileRecord>& table, int64_t count);
// Prints a text field up to its first NUL, then blanks up to 30 columns.
void PadField(Session& vx, std::string_view field);

// ---- shared drawing helpers (views/view_draw.cpp) ----
namespace views {
// CP437 codes of the arrows printed in the views' prompts.
constexpr uint8_t kArrowUp = 24, kArrowDown = 25, kArrowRight = 26, kArrowLeft = 27;
// Writes each byte as one character cell (NUL shows as a blank), so record
// bytes never act as control codes.
void PutBytes(Session& vx, std::string_view bytes);
// Writes bytes up to the first NUL (all of them when there is none).
void PutUpToNul(Session& vx, std::string_view bytes);
// Places the cursor and prints a label.
void LabelAt(Session& vx, int row, int col, std::string_view label);
// A label followed by a number in the plain form.
void LabelNum(Session& vx, int row, int col, std::string_view label, double value);
// A label followed by a one-byte field shown as its character.
void LabelChar(Session& vx, int row, int col, std::string_view label, uint8_t value);
// The report of the user and file library views' own handler: an empty line,
// the procedure entered last directly followed by the error number, an empty
// line; then the program ends.
[[noreturn]] void ModuleReport(Session& vx, const RuntimeError& e);
}  // namespace views

}  // namespace vx
