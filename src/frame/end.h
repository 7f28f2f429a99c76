// The end of the program, the main error handler's report, and running an
// external command: what every screen may do, below the menus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/session.h"
#include "platform/error.h"

namespace vx {

struct Command;

// Thrown by EndProgram; caught at the top of RunProgram. Nothing resumes.
// status is the process's exit status: 0 after a quit, the error number
// after an error report, 1 after an end that no error number explains (the
// user not found, a screen the program cannot use).
struct ProgramEnd {
  bool cleared;
  int status = 1;
};

// The exit status of a quit, and of an end that no error number explains.
inline constexpr int kQuitStatus = 0;
inline constexpr int kEndStatus = 1;

// Ends the program with the exit status given: files are closed as the stack
// unwinds, colours 7 on 0, the screen cleared when clear is set.
[[noreturn]] void EndProgram(Session& vx, bool clear, int status);
// Ends the program after a report of failure (the error handler's report or
// a module's own): a failure that concerns a file or directory gets one more
// line under the report, naming it ("DOS path = Linux path: reason"), and
// the exit status is the failure's error number. The screen is not cleared.
[[noreturn]] void EndProgram(Session& vx, const RuntimeError& failure);

// The rows a line under a report takes on a screen of width columns: broken
// at the last blank that fits (the blank goes) or after the last path
// separator that fits ("/" or "\\", kept at the end of its row), so no word
// and no path component is cut; a stretch with neither is cut at the row's
// end.
std::vector<std::string> ReportRows(std::string_view line, size_t width = 80);

// The main program's error handler: "Error#", the number, ModName, and the
// extra line for GetPriorRead/255; then the program end without clearing.
[[noreturn]] void ReportError(Session& vx, const RuntimeError& failure);

// Runs an external program with the terminal handed over, then redraws.
// Returns the program's exit status.
int RunExternal(Session& vx, const Command& cmd);

}  // namespace vx
