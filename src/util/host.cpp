// What vx-util's commands share about the host: the command's clock and the
// areas named on the command line.
#include <cctype>

#include "platform/error.h"
#include "util/util.h"

namespace vx::util {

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
