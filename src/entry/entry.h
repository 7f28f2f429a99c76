// Message entry: new messages and replies.
#pragma once

#include <string>

#include "startup/vx.h"

namespace vx {

// entry/header_entry.cpp
void EnterMsg(Vx& vx, const std::string& ctlFile, int highest, const std::string& areaIndex);
void HeaderEnter(Vx& vx, int highest, const std::string& areaIndex);
void TopicEnter(Vx& vx);
void FlagsEnter(Vx& vx);
void ViewNodelist(Vx& vx);
// entry/reply.cpp
void ReplyMsg(Vx& vx, int highest, const std::string& areaIndex);
void ReplyRefLine(Vx& vx, const std::string& areaDir);
// entry/editor.cpp
void CreateMsgTmp(Vx& vx, const std::string& areaIndex);
void TransferHdr(Vx& vx, const std::string& path);
void StripZ(Vx& vx, const std::string& path);
void StripHdr(Vx& vx, const std::string& path);
// entry/save.cpp
void SaveTheMessage(Vx& vx, const std::string& path);

}  // namespace vx
