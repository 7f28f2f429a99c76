// vx --help and vx --version.
#include "startup/usage.h"

#include "ops/version.h"

namespace vx {

namespace {

// Plain text written out in full: the defaults in parentheses are typed here by hand, so a default
// changed elsewhere must be changed here too. The advice to put /m first follows from
// ReadCommandTail, which takes everything after "/N:" as the name: "/n:Jo /m" does switch
// maintenance mode on, but leaves "JO /M" as the name to look up.
constexpr const char* kHelp =
    "Usage: vx [/m] /n:Your Name\n"
    "       vx --help | -h | --version\n"
    "\n"
    "The sysop's full-screen utility for the host's message areas, users and file\n"
    "library. Needs a colour terminal of at least 80x25. F1 on a screen shows its\n"
    "keys.\n"
    "\n"
    "  /m          maintenance mode (write it before /n:)\n"
    "  /n:NAME     the user, looked up in the host's user.ctl (the rest of the line)\n"
    "  --help, -h  this text\n"
    "  --version   the version\n"
    "\n"
    "Environment:\n"
    "  GTPATH              the host directory (GT.CNF, GTMDIR.BBS, user.ctl, files.ctl)\n"
    "  STPATH              the host's second directory; must be present\n"
    "  VX_DRIVE_<letter>   the Linux directory a DOS drive letter stands for\n"
    "  VX_EDITOR           the editor for message text, run as EDITOR +7 FILE (ne)\n"
    "  VX_LISTER           the lister for the nodelist (list, else $PAGER, else less)\n"
    "  VX_PRINTER          a device or file to append to, or |command, which gets\n"
    "                      the job's title as $1 (default: |lpr, run as lpr -T \"$1\")\n"
    "  VX_PRINT_FORM       text (UTF-8, no escapes) or raw (the stored bytes, CR LF);\n"
    "                      text for a |command, raw for a device or file\n"
    "  VX_PRINT_TIMEOUT    seconds a print command (or a device) may take (30)\n"
    "  VX_LOCK_WAIT        seconds to retry a file the board holds before error 70 (1)\n"
    "  VX_COLORS           8, 16 or 256: the colours to draw with, whatever TERM's\n"
    "                      entry claims (TERM=xterm claims 8)\n"
    "\n"
    "Manual: man vx (from a source tree: man -l docs/vx.1)\n";

}  // namespace

// The words must not include the program name, since a lone "--help" has to be words[0] of a list
// of one. The match is exact and case-sensitive, so "--HELP" or "--help /m" gives -1.
int AnswerInfoRequest(const std::vector<std::string>& words, std::ostream& out) {
  if (words.size() != 1) return -1;
  if (words[0] == "--help" || words[0] == "-h") {
    out << kHelp;
    // A stream that has failed, even before this call, turns the status into 1, so a script can
    // tell that the text did not get out.
    return out.good() ? 0 : 1;
  }
  if (words[0] == "--version") {
    out << "Veltrix " << ops::kVersion << "\n";
    return out.good() ? 0 : 1;
  }
  // A lone word such as "/n:Jo" ends here; -1 cannot be mistaken for the exit statuses 0 and 1.
  return -1;
}

}  // namespace vx
