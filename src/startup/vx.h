// Program-wide state: one struct passed by reference to every procedure, so a
// test can run as many programs as it likes in one process.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/records.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "reader/pointerplaces.h"

namespace vx {

constexpr int kTextTableSize = 506;
constexpr int kTextLineWidth = 128;

struct Vx {
  Vx(Console& c, Platform& p) : con(c), scr(c.screen), plat(p), env(p.env) {}

  Console& con;
  Screen& scr;
  Platform& plat;
  const Env& env;

  std::string ModName = "MainProgram";
  std::string UserName = "No Name";
  bool MaintenanceMode = false;
  UserRecord CurrentUser{};
  std::string TitleLine = "Veltrix, ver 1.02";
  HostPaths hostPaths;
  std::vector<AreaEntry> areas;  // area n is areas[n - 1]
  int AreaCount() const { return int(areas.size()); }

  MsgHeader CurrentHeader{};
  MsgHeader NewHeader{};
  MsgHeader ReplyHeader{};
  bool ReplyMode = false;
  bool ReloadArea = false;
  int AreaType = 5;
  std::vector<std::string> TextTable;  // entries 1..506 at [0..505]
  size_t TextTableWritten = 0;         // entries from here on are all blank
  int LineCount = 0;
  bool TooLong = false;
  MemoryGauge memory;  // the status line's figures
  PointerPlaces pointerPlaces;  // the pointer records found, kept while nobody changes their files
};

}  // namespace vx
