// The printer: VX_PRINTER names a device or file to append to, or |command to
// pipe into; the default is "|lpr", which gives each job its title (lpr -T).
// VX_PRINT_FORM chooses what the job carries (the stored bytes, or plain
// UTF-8 text for a spooler) and VX_PRINT_TIMEOUT how long a print command may
// take. Faults are error 25 (or 24/27/61/68).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

class Env;

// What a printed job carries. Raw: the bytes the program writes, CR LF line
// ends, NULs, CP437 and escape sequences as stored (a line printer's input).
// Text: each line as plain UTF-8 (CP437 converted, escape sequences and
// control bytes removed) ending in LF, which is what a spooler takes as text.
enum class PrintForm { Raw, Text };

// How a job waits for a print command: a descriptor that turns readable when
// the program is asked to end (-1: none), and the check that acts on it (it
// throws to end the program, or returns to go on waiting).
struct PrintWait {
  int wakeFd = -1;
  std::function<void()> check;
};

class PrinterJob {
 public:
  virtual ~PrinterJob() = default;
  virtual void Write(std::string_view bytes) = 0;  // throws RuntimeError on a fault
  virtual void Close() = 0;                        // finishes the job; may throw
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Starts a job called title (UTF-8: the area and the message), which a
  // command receives as its first argument ("$1"; the default command
  // passes it to lpr -T, so the spooler lists the job by it); a device or
  // file has no use for it. Throws RuntimeError on a fault. A job that is
  // dropped unfinished (a fault, the program ending) ends its command's
  // process group.
  virtual std::unique_ptr<PrinterJob> Open(const PrintWait& wait, const std::string& title) = 0;
  // What the setting names ("|lpr", "/dev/usb/lp0"), for the screen.
  virtual std::string Target() const = 0;
  // What a job carries; the text form's heading may say more than the line
  // printer's.
  virtual PrintForm Form() const = 0;
};

// The printer VX_PRINTER names, in the form VX_PRINT_FORM chooses ("text" or
// "raw"; otherwise text for a command and raw for a device or file), with
// VX_PRINT_TIMEOUT seconds (30 unless a positive number) for a command.
// Unset, empty or "|lpr": lpr with the job's title, lpr -T "$1".
std::unique_ptr<Printer> MakePrinter(const Env& env);

// A job in the text form written through inner: the bytes cut at each CR LF,
// each line passed on as plain UTF-8 (PlainTextLine) ending in LF. The
// printer's text form, and the form of a message the reader writes to a file.
std::unique_ptr<PrinterJob> TextFormJobOf(std::unique_ptr<PrinterJob> inner);

// The default time a print command may take, in seconds.
constexpr double kPrintTimeoutSeconds = 30;

}  // namespace vx
