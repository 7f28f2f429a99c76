// vx: the sysop's message base utility. Builds the program's state on the
// real terminal and the real platform, runs it, and restores the terminal.
#include <cstdio>
#include <iostream>
#include <string>

#include "console/terminal.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/dirops.h"
#include "platform/env.h"
#include "platform/printer.h"
#include "startup/program.h"
#include "startup/usage.h"

int main(int argc, char** argv) {
  if (int status = vx::AnswerInfoRequest({argv + 1, argv + argc}, std::cout); status >= 0) return status;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  vx::IgnoreFileSizeSignal();  // a write past a size limit fails as on a full disk
  vx::Env env = vx::Env::FromProcess();
  vx::Terminal terminal;
  if (!terminal.Start()) {
    std::fprintf(stderr, "vx: standard input and output must be a terminal\n");
    return 1;
  }
  vx::Console console(terminal);
  vx::SystemClock clock;
  vx::ShellRunner runner;
  auto printer = vx::MakePrinter(env);
  vx::Platform platform{env, clock, runner, *printer};
  vx::Session state(console, platform);
  int status = 0;
  try {
    status = vx::RunProgram(state, tail).status;
  } catch (const vx::Interrupted& end) {
    // A terminating signal while waiting: files were closed as the stack
    // unwound; the terminal is restored below. The status says which signal
    // ended the program, as a shell reports it (128 + its number).
    status = 128 + end.signal;
  }
  terminal.Stop(&console.screen);
  return status;
}
