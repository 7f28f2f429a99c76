// vx-util areas (not built yet: the command's issue builds it).
#include <ostream>

#include "util/util.h"

namespace vx::util {

int RunAreas(const Args&, const Env&, Io& io) {
  io.err << "vx-util areas: not built yet\n";
  return 70;
}

}  // namespace vx::util
