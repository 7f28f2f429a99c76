// Running the program: start-up, the screen dispatcher, the error handler and
// the program end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startup/vx.h"

namespace vx {

// Thrown by EndProgram; caught at the top of RunProgram. Nothing resumes.
// status is the process's exit status: 0 after a quit, the error number
// after an error report, 1 after an end that no error number explains (the
// user not found, a screen the program cannot use).
struct ProgramEnd {
  bool cleared;
  int status = 1;
};

// Ends the program: files are closed as the stack unwinds, colours 7 on 0,
// the screen cleared when clear is set. A cleared end is a quit (status 0).
// Any other end that happens while a run-time failure is being handled (the
// error handler's report and every module's own report are printed in the
// handler of the failure) ends with that failure's number as the status, and
// a failure that concerns a file or directory gets one more line under the
// report, naming it: "DOS path = Linux path: reason".
[[noreturn]] void EndProgram(Session& vx, bool clear);

// The rows a line under a report takes on a screen of width columns: broken
// at the last blank that fits (the blank goes) or after the last path
// separator that fits ("/" or "\\", kept at the end of its row), so no word
// and no path component is cut; a stretch with neither is cut at the row's
// end.
std::vector<std::string> ReportRows(std::string_view line, size_t width = 80);

// Runs the whole program on the command tail (the text after the program
// name). Returns when the program has ended (any way out) and tells whether
// the screen was cleared at the end.
ProgramEnd RunProgram(Session& vx, const std::string& commandTail);

// Where a menu sends the user next. A move replaces the current screen; one
// dispatcher loop runs the next screen, so the stack stays flat however often
// the user goes back and forth.
struct Next {
  enum Kind { MainMenu, AreaMenu, FileMenu } kind;
  std::string areaText;  // the area number text for FileMenu
};
Next Menu1(Session& vx);
Next MenuMsgArea(Session& vx);
Next MsgFileMenu(Session& vx, std::string& areaText);
// Draws the main menu's frame (top row 3, left column 10, 60 x 14, 15 on 14).
void MainMenuFrame(Session& vx);

// Start-up's host readers with their own reports.
void GTENV(Session& vx);
void GETGTCNF(Session& vx);
void RDgtmDir(Session& vx, const std::string& dir, const std::string& fileName);

// The main program's error handler: "Error#", the number, ModName, and the
// extra line for GetPriorRead/255; then the program end without clearing.
[[noreturn]] void ReportError(Session& vx, int code);

// Runs an external program with the terminal handed over, then redraws.
// Returns the program's exit status.
struct Command;
int RunExternal(Session& vx, const Command& cmd);

}  // namespace vx
