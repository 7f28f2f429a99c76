// GTMDIR.BBS, the message area directory, and the area rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/fields.h"

namespace vx {

struct AreaEntry {
  std::string Tag;          // 2 characters, blank-padded
  std::string Directory;    // 20 characters, blank-padded, may start with a type marker
  std::string Description;  // 57 characters, blank-padded
};

constexpr size_t kMaxAreas = 200;

// Parses one GTMDIR.BBS line; false when the line is not an area (empty,
// starting with a blank or CR). A tag followed only by blanks is error 5.
bool ParseAreaLine(std::string_view line, AreaEntry& out);
// 1 "~", 2 "^", 3 "$", 4 "<", else 5.
int AREATYPE(std::string_view directoryField);
// Directory without trailing blanks, plus fileName, then one leading type
// marker ("~", "$", "^", "<") removed.
std::string AreaDirectory(const AreaEntry& area, std::string_view fileName = {});
// Text without trailing blanks.
std::string RTrim(std::string_view s);

// An area as a sysop names it (vx-util's AREA, the reader's "Move to area: "):
// its number as the area menu shows it (1, 2, ...) or its tag, letter case
// ignored. number 0 when it names none; error then says why ("no area 9",
// "tag GN names several areas: 1, 4").
struct AreaLookup {
  int number = 0;
  std::string error;
};
AreaLookup FindArea(const std::vector<AreaEntry>& areas, std::string_view arg);

}  // namespace vx
