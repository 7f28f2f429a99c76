// vx-util's command table, --help and --version, and the one place that turns
// a usage error, a host failure, an exhausted memory or a lost standard output
// into its line and exit status.
#include <iostream>
#include <new>
#include <stdexcept>

#include "ops/version.h"
#include "platform/error.h"
#include "platform/stdoutput.h"
#include "util/options.h"
#include "util/util.h"

namespace vx::util {
namespace {

// The status of a command whose standard output could not be written.
constexpr int kExitOutputLost = 74;

// What each command leaves when only its output was lost.
constexpr const char* kListLost = "the list is incomplete";

constexpr Command kCommands[] = {
    {"areas", "one line per message area", "vx-util areas [--json]", RunAreas, kListLost},
    {"list", "one line per message of an area",
     "vx-util list AREA [--from N] [--to N] [--killed] [--json]", RunList, kListLost},
    {"read", "the header and text of one message", "vx-util read AREA N [--raw] [--json]", RunRead,
     "the message is not shown whole"},
    {"export", "an area as an mbox", "vx-util export AREA [-o FILE] [--killed]", RunExport,
     "the mbox is incomplete"},
    {"check", "the host's files checked against each other", "vx-util check [AREA...] [--json]",
     RunCheck, "the report is incomplete"},
    {"post", "append a message to an area",
     "vx-util post AREA --to NAME --subject TEXT [--from NAME] [--user NAME] [--private | --no-kill] "
     "[--sticky] [--net N --node N] [--cp437] [--json] [FILE]",
     RunPost, "the message was posted"},
    {"purge", "kill old messages of an area (--older-than, --keep or both must hold)",
     "vx-util purge AREA [--older-than DAYS] [--keep N] [--dry-run] [--json]", RunPurge,
     "the purge was done; its list is incomplete"},
    {"import", "append the messages of an mbox (or of one message) to an area",
     "vx-util import AREA FILE|- [--dry-run] [--skip-existing] [--json]", RunImport,
     "the import was done; its list is incomplete"},
    {"serve", "the message areas as newsgroups for newsreaders (NNTP)",
     "vx-util serve [--listen HOST:PORT] [--prefix NAME] [--allow-post] [--idle-timeout SECONDS]",
     RunServe, nullptr},
    {"move", "move a message to another area (copied there, then killed here)",
     "vx-util move AREA N --to AREA [--dry-run] [--json] [--quiet]", RunMove,
     "the move was done"},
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

// Flushes standard output; when it could not be written, its line and the
// status: a run whose work was done (0, or check's 1) ends with 74 and says
// what stands, one that failed keeps its own status (its line was printed).
int FlushOutput(std::string_view who, const char* afterLost, int status, Io& io) {
  if (io.out.flush()) return status;
  const std::string reason = io.outBuffer ? io.outBuffer->Reason() : "";
  const bool done = status == kExitOk || status == kExitFindings;
  io.err << who << ": standard output could not be written"
         << (reason.empty() ? "" : " (" + reason + ")")
         << (done && afterLost ? std::string("; ") + afterLost : std::string()) << "\n";
  return done ? kExitOutputLost : status;
}

// The command run under the one handler: usage errors, refusals, host
// failures and exhausted memory each become one line and a status.
int RunCaught(const Command& cmd, const Args& args, const Env& env, Io& io) {
  const std::string prefix = "vx-util " + std::string(cmd.name) + ": ";
  try {
    return cmd.run(args, env, io);
  } catch (const HelpRequested&) {
    io.out << "usage: " << cmd.usage << "\n  " << cmd.summary << "\n";
    return kExitOk;
  } catch (const UsageError& e) {
    io.err << prefix << e.what() << "\nusage: " << cmd.usage << "\n";
    return kExitUsage;
  } catch (const Refusal& e) {
    io.err << prefix << e.what() << "\n";
    return kExitUsage;
  } catch (const RuntimeError& e) {
    io.err << prefix << ErrorLine(e) << "\n";
    return ExitStatusOf(e);
  } catch (const std::bad_alloc&) {
    io.err << prefix << "error " << err::kOutOfMemory << ": out of memory\n";
    return err::kOutOfMemory;
  } catch (const std::length_error&) {
    io.err << prefix << "error " << err::kOutOfString << ": out of string space\n";
    return err::kOutOfString;
  }
}

}  // namespace

std::string ErrorLine(const RuntimeError& e) {
  const std::string line = FailureLine(e);
  return "error " + std::to_string(e.code) + ": " + Shown(line.empty() ? std::string(e.what()) : line);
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
    return FlushOutput("vx-util", nullptr, kExitOk, io);
  }
  if (name == "--version") {
    io.out << "Veltrix vx-util " << ops::kVersion << "\n";
    return FlushOutput("vx-util", nullptr, kExitOk, io);
  }
  const Command* cmd = FindCommand(name);
  if (!cmd) {
    io.err << "vx-util: unknown command '" << name << "'\n";
    PrintHelp(io.err);
    return kExitUsage;
  }
  const int status = RunCaught(*cmd, Args(argv.begin() + 1, argv.end()), env, io);
  return FlushOutput("vx-util " + std::string(cmd->name), cmd->afterLostOutput, status, io);
}

}  // namespace vx::util
