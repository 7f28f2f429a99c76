// What the session knows of the pointer records it has found: for each
// user_msg.ctl, where the user's record is and the stamps that showed the
// file as the program last left it, so a step whose file nobody changed
// reads and writes the one record instead of searching from the start.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/filestamp.h"

namespace vx {

struct PointerPlace {
  int16_t hashCode = 0;  // whose record
  int64_t offset = 0;    // the first record in the file with that HashCode
  FileStamp file;        // the file right after the program's last read or write of it
  FileStamp dir;         // its directory when the record was found
};

struct PointerPlaces {
  std::map<std::string, PointerPlace> byFile;  // by the Linux path of user_msg.ctl
  std::map<uint64_t, bool> restamps;           // per device: does every change show in the stamps?
};

}  // namespace vx
