// Running the program: start-up, the screen dispatcher, the error handler and
// the program end.
#pragma once

#include <string>

#include "startup/vx.h"

namespace vx {

// Thrown by EndProgram; caught at the top of RunProgram. Nothing resumes.
struct ProgramEnd {
  bool cleared;
};

// Ends the program: files are closed as the stack unwinds, colours 7 on 0,
// the screen cleared when clear is set.
[[noreturn]] void EndProgram(Vx& vx, bool clear);

// Runs the whole program on the command tail (the text after the program
// name). Returns when the program has ended (any way out).
void RunProgram(Vx& vx, const std::string& commandTail);

// The main program's error handler: "Error#", the number, ModName, and the
// extra line for GetPriorRead/255; then the program end without clearing.
[[noreturn]] void ReportError(Vx& vx, int code);

// Runs an external program with the terminal handed over, then redraws.
struct Command;
void RunExternal(Vx& vx, const Command& cmd);

}  // namespace vx
