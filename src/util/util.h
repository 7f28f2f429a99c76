// vx-util: the host's message base from scripts. What every command shares:
// the host found as vx finds it, areas named by number or tag, the exit
// statuses, and the streams a command writes to.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/host.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/error.h"

namespace vx {
class DescriptorOutput;
}

namespace vx::util {

// Exit statuses besides the host's error numbers (53, 70, 76, ...).
constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;  // check: something was found
constexpr int kExitUsage = 2;

// A command line that cannot be run: the text says what is wrong; the
// caller prints it with the command's usage and exits with kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command refused before it did anything (an output file it will not
// write through a link or into the host tree): the text is the one line
// printed, and the exit status is kExitUsage.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a command reads and writes: data on out, messages on err.
struct Io {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress lines only go to a terminal
  // The clock post stamps its messages with and purge counts ages from;
  // the system's local clock when none is given.
  Clock* clock = nullptr;
  bool outIsTerminal = false;  // read --raw shows control bytes as stand-ins there
  // The buffer behind out when it is the process's standard output, which
  // knows why a write failed; null for other streams.
  const DescriptorOutput* outBuffer = nullptr;
};
// The local date and time of the command's clock.
DateTime NowOf(const Io& io);

// The host is found as vx finds it (Host and LoadHost, hostfiles/host.h).

// An area named on the command line: its number as the area menu shows it
// (1, 2, ...) or its two-character tag, case-insensitive. An unknown area or
// a tag several areas share is a UsageError (the latter lists them).
int ResolveArea(const Host& host, std::string_view arg);

// The arguments after the command name; the command parses them itself.
using Args = std::vector<std::string>;

// One command: its name, one line for --help, its usage line, its run, and
// what stands when its work ended but its standard output could not be
// written ("the message was posted", "the list is incomplete").
struct Command {
  const char* name;
  const char* summary;
  const char* usage;
  int (*run)(const Args& args, const Env& env, Io& io);
  const char* afterLostOutput;
};

// The commands, each in a file of its own.
int RunAreas(const Args& args, const Env& env, Io& io);
int RunList(const Args& args, const Env& env, Io& io);
int RunRead(const Args& args, const Env& env, Io& io);
int RunExport(const Args& args, const Env& env, Io& io);
int RunCheck(const Args& args, const Env& env, Io& io);
int RunPost(const Args& args, const Env& env, Io& io);
int RunPurge(const Args& args, const Env& env, Io& io);
int RunServe(const Args& args, const Env& env, Io& io);
int RunImport(const Args& args, const Env& env, Io& io);
int RunMove(const Args& args, const Env& env, Io& io);

// A host path, a Linux path or a field of a host file as vx-util writes it in
// a line of its own: read as the PC character set (as vx's screen shows
// it), ANSI sequences and control bytes removed, in UTF-8. Every line about
// a host path or field passes through here, so a byte a board user or a
// broken file put there never reaches the terminal.
std::string Shown(std::string_view bytes);
// Stored bytes for a terminal, as `cat -v` shows them: line feed and TAB as
// they are, every other control byte as ^ and a letter (^[ for ESC, ^? for
// 127), bytes from 128 as M- and the same for the byte less 128.
std::string VisibleControls(std::string_view bytes);

// A host failure as vx-util reports it after "vx-util COMMAND: ": the error
// number and the line naming the DOS path, the Linux path and the reason,
// through Shown.
std::string ErrorLine(const RuntimeError& e);
// The exit status of a host failure: its error number (1 when it has none
// that fits an exit status).
int ExitStatusOf(const RuntimeError& e);

// The whole program behind main: parses the command name and dispatches;
// prints usage errors and host failures and returns the exit status.
int Main(const Args& argv, const Env& env, Io& io);

}  // namespace vx::util
