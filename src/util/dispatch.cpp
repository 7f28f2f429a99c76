// vx-util's command table, --help and --version, and the one place that turns
// a usage error or a host failure into its line and exit status.
#include <iostream>

#include "platform/error.h"
#include "util/util.h"

namespace vx::util {
namespace {

constexpr const char* kVersion = "1.0.2";

constexpr Command kCommands[] = {
    {"areas", "one line per message area", "vx-util areas [--json]", RunAreas},
    {"list", "one line per message of an area",
     "vx-util list AREA [--from N] [--to N] [--killed] [--json]", RunList},
    {"read", "the header and text of one message", "vx-util read AREA N [--raw] [--json]", RunRead},
    {"export", "an area as an mbox", "vx-util export AREA [-o FILE] [--killed]", RunExport},
    {"check", "the host's files checked against each other", "vx-util check [AREA...] [--json]",
     RunCheck},
    {"post", "append a message to an area",
     "vx-util post AREA --to NAME --subject TEXT [--from NAME] [--user NAME] [--private | --no-kill] "
     "[--sticky] [--net N --node N] [--cp437] [--json] [FILE]",
     RunPost},
    {"purge", "kill old messages of an area (--older-than, --keep or both must hold)",
     "vx-util purge AREA [--older-than DAYS] [--keep N] [--dry-run] [--json]", RunPurge},
    {"import", "append the messages of an mbox (or of one message) to an area",
     "vx-util import AREA FILE|- [--dry-run] [--skip-existing] [--json]", RunImport},
};

void PrintHelp(std::ostream& out) {
  out << "usage: vx-util COMMAND [ARGS]\n\n"
         "The host's message base from scripts: the host is found as vx finds it\n"
         "(GTPATH, STPATH, VX_DRIVE_<letter>). AREA is an area's number as the\n"
         "area menu shows it or its two-character tag.\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "\nvx-util COMMAND --help shows one command; vx-util --version the version.\n"
         "The manual: man vx-util.\n";
}

const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

std::string ErrorLine(const RuntimeError& e) {
  const std::string line = FailureLine(e);
  return "error " + std::to_string(e.code) + ": " + (line.empty() ? std::string(e.what()) : line);
}

int ExitStatusOf(const RuntimeError& e) { return e.code >= 1 && e.code <= 255 ? e.code : 1; }

int Main(const Args& argv, const Env& env, Io& io) {
  if (argv.empty()) {
    io.err << "vx-util: no command given\n";
    PrintHelp(io.err);
    return kExitUsage;
  }
  const std::string& name = argv[0];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(io.out);
    return kExitOk;
  }
  if (name == "--version") {
    io.out << "Veltrix vx-util " << kVersion << "\n";
    return kExitOk;
  }
  const Command* cmd = FindCommand(name);
  if (!cmd) {
    io.err << "vx-util: unknown command '" << name << "'\n";
    PrintHelp(io.err);
    return kExitUsage;
  }
  Args args(argv.begin() + 1, argv.end());
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      io.out << "usage: " << cmd->usage << "\n  " << cmd->summary << "\n";
      return kExitOk;
    }
  }
  try {
    return cmd->run(args, env, io);
  } catch (const UsageError& e) {
    io.err << "vx-util " << cmd->name << ": " << e.what() << "\nusage: " << cmd->usage << "\n";
    return kExitUsage;
  } catch (const RuntimeError& e) {
    io.err << "vx-util " << cmd->name << ": " << ErrorLine(e) << "\n";
    return ExitStatusOf(e);
  }
}

}  // namespace vx::util
