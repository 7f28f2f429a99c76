// The platform services a program uses, bundled so tests can swap them.
#pragma once

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/env.h"
#include "platform/printer.h"

namespace vx {

struct Platform {
  Env& env;
  Clock& clock;
  CommandRunner& runner;
  Printer& printer;
};

}  // namespace vx
