// Message printing (P in the reader): the heading, the header fields and the
// stored text of one message to the printer, as a job titled with the area
// and the message. Its own module with its own error handler: any fault
// reports "MsgPrint" and the number and ends; a finished print says where it
// went and waits for a key.
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/plaintext.h"
#include "platform/printer.h"
#include "reader/reader.h"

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

// The area's description without its padding; the tag where it is blank.
std::string AreaName(const AreaEntry& area) {
  for (const std::string& name : {area.Description, area.Tag}) {
    const size_t end = name.find_last_not_of(' ');
    if (end != std::string::npos) return name.substr(0, end + 1);
  }
  return "area";
}

// The job's title, for the spooler's listing: the area and the message, in
// UTF-8 and without control characters.
std::string JobTitle(const AreaEntry& area, int n) {
  return PlainTextLine(AreaName(area)) + ", message " + std::to_string(n);
}

// The heading and the header fields, each on its printer line. The line
// printer's heading is the text file's path and the number; the text form,
// read by people from a spooler's pages, names the area by its description
// first and gives the path on a line of its own.
void PrintHeading(PrinterJob& job, PrintForm form, const MsgHeader& h, const AreaEntry& area,
                  const std::string& path, int n) {
  if (form == PrintForm::Text) {
    job.Write(AreaName(area) + "  Message# " + DecimalText(n) + kCrLf);
    job.Write(path + kCrLf);
  } else {
    job.Write(path + "  Message# " + DecimalText(n) + kCrLf);
  }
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
void PrintText(Session& vx, PrinterJob& job, const std::string& path, int n) {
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
void PrintMessage(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n,
                  const AreaEntry& area) {
  Screen& s = vx.scr;
  s.Clear();
  s.PrintLn("Message Print routine");
  s.PrintLn();
  s.Print("Printing Message#");
  s.PrintNum(n);
  s.PrintLn();

  // A print command is waited for in the kernel; a terminating signal ends
  // the program (and the command's process group) while it runs.
  // The progress lines are in view while it runs.
  vx.con.Show();
  Backend& backend = vx.con.backend();
  PrintWait wait{backend.SignalFd(), [&backend] { backend.CheckSignals(); }};
  std::unique_ptr<PrinterJob> job = vx.plat.printer.Open(wait, JobTitle(area, n));
  WriteMessageJob(vx, *job, vx.plat.printer.Form(), header, ctlFile, n, area);
  job->Close();
  // What happened stays on the screen until the next key.
  s.PrintLn("Printed message " + std::to_string(n) + " to " + vx.plat.printer.Target());
  WaitKey(vx);
}

}  // namespace

void WriteMessageJob(Session& vx, PrinterJob& job, PrintForm form, const MsgHeader& header,
                     const std::string& ctlFile, int n, const AreaEntry& area) {
  const std::string path = AreaPaths::OfMessageCtl(ctlFile).Mes(n);
  PrintHeading(job, form, header, area, path, n);
  PrintText(vx, job, path, n);
  job.Write(std::string(kCrLf) + kCrLf);
}

// Prints message n under the module's own handler: a printer fault or a
// missing text file reports "MsgPrint" and the error number, then ends.
void MsgPrint(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area) {
  try {
    PrintMessage(vx, header, ctlFile, n, area);
  } catch (const RuntimeError& e) {
    vx.scr.Print("MsgPrint");
    vx.scr.PrintNum(e.code);
    vx.scr.PrintLn();
    EndProgram(vx, e);
  }
}

}  // namespace vx
