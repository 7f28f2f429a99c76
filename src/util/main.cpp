// vx-util: parses nothing itself; hands the command line, the environment and
// the standard streams to the dispatcher and exits with its status.
#include <unistd.h>

#include <iostream>

#include "util/util.h"

int main(int argc, char** argv) {
  vx::util::Args args(argv + 1, argv + argc);
  vx::Env env = vx::Env::FromProcess();
  vx::util::Io io{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  int status = vx::util::Main(args, env, io);
  std::cout.flush();
  return std::cout.fail() ? 74 : status;
}
