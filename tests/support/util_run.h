// vx-util's dispatcher run inside the test's own process, as a script calls
// the program: standard input from a string, standard output and error
// collected, standard error not a terminal.
#pragma once

#include <string>

#include "util/util.h"

namespace vx::test {

struct UtilRun {
  int status = -1;  // the exit status
  std::string out, err;
};

// clock: what post stamps with and purge counts ages from (the system's
// local clock when none is given).
UtilRun RunUtilHere(const Env& env, const util::Args& args, const std::string& input = "",
                    Clock* clock = nullptr);

}  // namespace vx::test
