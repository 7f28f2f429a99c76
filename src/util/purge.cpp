// vx-util purge (not built yet: the command's issue builds it).
#include <ostream>

#include "util/util.h"

namespace vx::util {

int RunPurge(const Args&, const Env&, Io& io) {
  io.err << "vx-util purge: not built yet\n";
  return 70;
}

}  // namespace vx::util
