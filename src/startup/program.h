// Running the program: start-up, the menus and the screen dispatcher. The
// program end, the error report and the screen helpers are the frame's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/end.h"
#include "frame/session.h"

namespace vx {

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

}  // namespace vx
