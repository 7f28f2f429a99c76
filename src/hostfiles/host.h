// The host as both programs find it: GTPATH and STPATH from the environment,
// GT.CNF in the host directory and the area table of GTMDIR.BBS. vx reads
// the pieces one by one between its start-up steps, each with its own
// report; vx-util reads them all at once.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"

namespace vx {

class Env;

struct Host {
  const Env& env;
  HostPaths paths;
  std::vector<AreaEntry> areas;  // area n is areas[n - 1]
};

// Applies every line of GT.CNF in paths.GTPATH to paths (read as text
// input, deny write). A failure to open or read it is a RuntimeError.
void LoadGtCnf(const Env& env, HostPaths& paths);
// Appends the areas of the area directory file at path (read as text input
// in compatibility mode) to areas; lines beyond the table's kMaxAreas
// entries are ignored. A failure to open or read it is a RuntimeError.
void LoadAreaTable(const Env& env, const std::string& path, std::vector<AreaEntry>& areas);
// The whole host: the environment's paths (error 76 when GTPATH or STPATH is
// missing), GT.CNF and GTMDIR.BBS in GTPATH.
Host LoadHost(const Env& env);

}  // namespace vx
