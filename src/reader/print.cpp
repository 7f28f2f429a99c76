// Message printing (P in the reader): the heading, the header fields and the
// stored text of one message to the printer. Its own module with its own
// error handler: any fault reports "MsgPrint" and the number and ends; a
// finished print says where it went and waits for a key.
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "hostfiles/mestext.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/printer.h"
#include "reader/reader.h"
#include "startup/helpers.h"
#include "startup/program.h"

namespace vx {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr size_t kPrintPiece = 64 * 1024;  // a long line goes out in writes of about this size

// The decimal text of a number: a leading blank (or minus sign), the digits.
std::string DecimalText(int n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

// A label and a field sent up to and including its NUL; only a field that
// holds a NUL ends the printer line, so a full one runs on into the next.
template <size_t N>
void PrintField(PrinterJob& job, const char* label, const TextField<N>& f) {
  std::string line = std::string(label) + FieldThroughNul(f);
  if (FieldHasNul(f)) line += kCrLf;
  job.Write(line);
}

// The heading and the header fields, each on its printer line.
void PrintHeading(PrinterJob& job, const MsgHeader& h, const std::string& path, int n) {
  job.Write(path + "  Message# " + DecimalText(n) + kCrLf);
  job.Write(kCrLf);
  PrintField(job, "    From: ", h.Sender);
  PrintField(job, "      To: ", h.Addressee);
  PrintField(job, "    Subj: ", h.Topic);
  job.Write("    Date: " + FieldBytes(h.Date) + kCrLf);
  job.Write("    Time: " + FieldBytes(h.MsgTime) + kCrLf);
  job.Write(kCrLf);
}

// The lines of the first block of n as they are stored (escape sequences
// included), up to the next marker or the end of the file. A line goes to
// the printer in one write with its line end; only a line longer than the
// reader's pieces goes in several.
void PrintText(Vx& vx, PrinterJob& job, const std::string& path, int n) {
  std::string out;
  auto take = [&](std::string_view piece, bool last) {
    out.append(piece);
    if (last) out += kCrLf;
    if (!last && out.size() < kPrintPiece) return;
    job.Write(out);
    out.clear();
  };
  MesReader mes(path, Access::TextInputCompat, vx.env);
  if (mes.FindBlock(n))
    while (mes.StreamBlockLine(take)) {
    }
  mes.Close();
}

// The whole print job: progress lines on the screen, then the printer lines.
void PrintMessage(Vx& vx, const MsgHeader& header, const std::string& ctlFile, int n) {
  Screen& s = vx.scr;
  s.Clear();
  s.PrintLn("Message Print routine");
  s.PrintLn();
  const std::string path = MesPath(ctlFile, n);
  s.Print("Printing Message#");
  s.PrintNum(n);
  s.PrintLn();

  // A print command is waited for in the kernel; a terminating signal ends
  // the program (and the command's process group) while it runs.
  // The progress lines are in view while it runs.
  vx.con.Show();
  Backend& backend = vx.con.backend();
  PrintWait wait{backend.SignalFd(), [&backend] { backend.CheckSignals(); }};
  std::unique_ptr<PrinterJob> job = vx.plat.printer.Open(wait);
  PrintHeading(*job, header, path, n);
  PrintText(vx, *job, path, n);
  job->Write(std::string(kCrLf) + kCrLf);
  job->Close();
  // What happened stays on the screen until the next key.
  s.PrintLn("Printed message " + std::to_string(n) + " to " + vx.plat.printer.Target());
  WaitKey(vx);
}

}  // namespace

// Prints message n under the module's own handler: a printer fault or a
// missing text file reports "MsgPrint" and the error number, then ends.
void MsgPrint(Vx& vx, const MsgHeader& header, const std::string& ctlFile, int n) {
  try {
    PrintMessage(vx, header, ctlFile, n);
  } catch (const RuntimeError& e) {
    vx.scr.Print("MsgPrint");
    vx.scr.PrintNum(e.code);
    vx.scr.PrintLn();
    EndProgram(vx, false);
  }
}

}  // namespace vx
