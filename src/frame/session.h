// The session: the console, the platform services and the program-wide state
// (the user, the mode, the host's paths and area table, the message on
// screen), one struct passed by reference to every procedure, so a test can
// run as many programs as it likes in one process. State that one screen
// alone uses lives in that screen (the text display's table, the entry's
// headers).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/records.h"
#include "ops/undo.h"
#include "ops/version.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "frame/pointerplaces.h"

namespace vx {

struct Session {
  Session(Console& c, Platform& p) : con(c), scr(c.screen), plat(p), env(p.env) {}

  Console& con;
  Screen& scr;
  Platform& plat;
  const Env& env;

  std::string ModName = "MainProgram";
  std::string UserName = "No Name";
  bool MaintenanceMode = false;
  UserRecord CurrentUser{};
  std::string TitleLine{ops::kTitleLine};
  HostPaths hostPaths;
  std::vector<AreaEntry> areas;  // area n is areas[n - 1]
  int AreaCount() const { return int(areas.size()); }

  MsgHeader CurrentHeader{};
  bool ReloadArea = false;
  int AreaType = 5;
  MemoryGauge memory;  // the status line's figures
  // The last message the reader's kill removed in this session, for U.
  std::optional<ops::KilledMessage> LastKill;
  PointerPlaces pointerPlaces;  // the pointer records found, kept while nobody changes their files
};

}  // namespace vx
