// The printer: VX_PRINTER names a device or file to append to, or |command to
// pipe into; the default is "|lpr". Faults are error 25 (or 27/24/68).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vx {

class Env;

class PrinterJob {
 public:
  virtual ~PrinterJob() = default;
  virtual void Write(std::string_view bytes) = 0;  // throws RuntimeError on a fault
  virtual void Close() = 0;                        // finishes the job; may throw
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual std::unique_ptr<PrinterJob> Open() = 0;  // throws RuntimeError on a fault
};

// The printer VX_PRINTER names.
std::unique_ptr<Printer> MakePrinter(const Env& env);

}  // namespace vx
