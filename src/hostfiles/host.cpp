// The host's configuration files read for both programs.
#include "hostfiles/host.h"

#include "platform/error.h"
#include "platform/textfile.h"

namespace vx {

// Builds the host's configuration in a fixed order: the environment supplies GTPATH, which locates
// both GT.CNF and the area file, so it must be set before either loader runs.
void LoadGtCnf(const Env& env, HostPaths& paths) {
  TextReader in = TextReader::Open(paths.GTPATH + "\\gt.cnf", Access::TextInputDenyWrite, env);
  while (!in.Eof()) ApplyGtCnfLine(in.ReadLine(), paths);
}

void LoadAreaTable(const Env& env, const std::string& path, std::vector<AreaEntry>& areas) {
  TextReader in = TextReader::Open(path, Access::TextInputCompat, env);
  while (areas.size() < kMaxAreas && !in.Eof()) {
    AreaEntry e;
    // A rejected line takes no slot, so with areas empty at the start, an empty first line still
    // leaves the next area as number 1.
    if (ParseAreaLine(in.ReadLine(), e)) areas.push_back(e);
  }
}

Host LoadHost(const Env& env) {
  // Host holds env by reference, so env must outlive the returned Host.
  Host host{env, {}, {}};
  if (!ReadEnvPaths(env, host.paths))
    throw RuntimeError(err::kPathNotFound, "GTPATH or STPATH not found in the environment");
  LoadGtCnf(env, host.paths);
  LoadAreaTable(env, host.paths.GTPATH + "\\gtmdir.bbs", host.areas);
  return host;
}

}  // namespace vx
