// The host for vx-util, found and read exactly as vx reads it at start-up.
#include <cctype>

#include "hostfiles/gtcnf.h"
#include "platform/error.h"
#include "platform/textfile.h"
#include "util/util.h"

namespace vx::util {

Host LoadHost(const Env& env) {
  Host host{env, {}, {}};
  if (!ReadEnvPaths(env, host.paths))
    throw RuntimeError(err::kPathNotFound, "GTPATH or STPATH not found in the environment");
  {
    TextReader in = TextReader::Open(host.paths.GTPATH + "\\gt.cnf", Access::TextInputDenyWrite, env);
    while (!in.Eof()) ApplyGtCnfLine(in.ReadLine(), host.paths);
  }
  TextReader in = TextReader::Open(host.paths.GTPATH + "\\gtmdir.bbs", Access::TextInputCompat, env);
  while (host.areas.size() < kMaxAreas && !in.Eof()) {
    AreaEntry e;
    if (ParseAreaLine(in.ReadLine(), e)) host.areas.push_back(e);
  }
  return host;
}

DateTime NowOf(const Io& io) {
  if (io.clock) return io.clock->Now();
  SystemClock system;
  return system.Now();
}

int ResolveArea(const Host& host, std::string_view arg) {
  const AreaLookup found = FindArea(host.areas, arg);
  if (found.number == 0) throw UsageError(found.error);
  return found.number;
}

}  // namespace vx::util
