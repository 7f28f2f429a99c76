// The screens that the menus open. Each lives in its own file under reader/,
// entry/ and views/; the menus call them and redraw when they return.
#pragma once

#include <cstdint>
#include <string>

#include "startup/vx.h"

namespace vx {

// Reader (reader/reader.cpp): runs until Esc; may change both arguments.
void RDmessageCtl(Session& vx, std::string& ctlFile, std::string& areaIndex);

// Maintenance views reached from the message file menu.
void MessageCTLmaint(Session& vx, const std::string& areaDir);  // views/messagectl_view.cpp
void RDuserMsgCtl(Session& vx, const std::string& path);        // views/usermsg_views.cpp
void RDuserMsgIdx(Session& vx, const std::string& path);
void RDboth(Session& vx, const std::string& areaDir);

// Views reached from the main menu; they return when the user leaves, and
// the main menu is then drawn as at start-up.
void UserDisplay(Session& vx, int areaCount);                  // views/user_view.cpp
void FC002DisplayFields(Session& vx, const std::string& dir);  // views/filelib_view.cpp

}  // namespace vx
