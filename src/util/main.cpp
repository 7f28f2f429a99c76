// vx-util: parses nothing itself; hands the command line, the environment and
// the standard streams to the dispatcher and exits with its status. A write
// past a file size limit and a write to a pipe whose reader has gone fail as
// writes (61, or a lost standard output) instead of ending the program with
// a signal in the middle of its work.
#include <unistd.h>

#include <iostream>

#include "platform/dirops.h"
#include "platform/stdoutput.h"
#include "util/util.h"

int main(int argc, char** argv) {
  vx::IgnoreFileSizeSignal();
  vx::IgnoreBrokenPipeSignal();
  vx::util::Args args(argv + 1, argv + argc);
  vx::Env env = vx::Env::FromProcess();
  vx::DescriptorOutput outBuffer(STDOUT_FILENO);
  std::ostream out(&outBuffer);
  vx::util::Io io{std::cin, out, std::cerr, vx::IsTerminal(STDERR_FILENO), nullptr,
                  vx::IsTerminal(STDOUT_FILENO), &outBuffer};
  return vx::util::Main(args, env, io);
}
