// vx-util in the test's process, over string streams.
#include "util_run.h"

#include <sstream>

namespace vx::test {

UtilRun RunUtilHere(const Env& env, const util::Args& args, const std::string& input,
                    Clock* clock) {
  std::istringstream in(input);
  std::ostringstream out, err;
  util::Io io{in, out, err, false, clock};
  UtilRun r;
  r.status = util::Main(args, env, io);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace vx::test
