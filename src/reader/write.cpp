// Write to file (W in the reader): the message shown appended to a file
// outside the host in the printer's text form (plain UTF-8, the header lines
// and then the text), never into the host tree, through a link or into a
// directory. What happened stays on the screen until the next key.
#include <memory>
#include <string>
#include <string_view>

#include "console/input.h"
#include "console/screen.h"
#include "hostfiles/gtmdir.h"
#include "ops/hosttree.h"
#include "platform/beside.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/printer.h"
#include "reader/reader.h"
#include "frame/helpers.h"

namespace vx {

namespace {

// The job's bytes gathered, so the file gets them in one append.
class GatheredJob : public PrinterJob {
 public:
  explicit GatheredJob(std::string& out) : out_(out) {}
  void Write(std::string_view bytes) override { out_.append(bytes); }
  void Close() override {}

 private:
  std::string& out_;
};

// A text of the program's (UTF-8, a path among it) for the screen: in the
// PC character set, control bytes shown as "?" so none reaches the console.
std::string ScreenText(std::string_view utf8) {
  std::string s = Utf8ToCp437(utf8);
  for (char& c : s)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) c = '?';
  return s;
}

// The default file: the area's tag (letters and digits kept, anything else
// "_") and the five-digit number, "GN-00042.txt", in VX_SAVE_DIR or here.
std::string DefaultPath(const Env& env, const AreaEntry& area, int n) {
  std::string name;
  for (char c : RTrim(area.Tag))
    name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  if (name.empty()) name = "area";
  std::string digits = std::to_string(n);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  name += "-" + digits + ".txt";
  const std::string dir = env.Get("VX_SAVE_DIR").value_or("");
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The path typed (blanks around it removed, the PC character set read back
// as UTF-8): a bare name goes where the default goes; "" takes the default.
std::string ChosenPath(const Env& env, const std::string& typed, const std::string& fallback) {
  const size_t b = typed.find_first_not_of(' ');
  if (b == std::string::npos) return fallback;
  const std::string name = Cp437ToUtf8(typed.substr(b, typed.find_last_not_of(' ') - b + 1));
  const std::string dir = env.Get("VX_SAVE_DIR").value_or("");
  if (name.find('/') != std::string::npos || dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Row 25: the prompt; row 24 names the default file Enter alone takes.
std::string AskPath(Session& vx, const std::string& fallback) {
  Screen& s = vx.scr;
  s.Locate(24, 1);
  s.Print(std::string(80, ' '));
  s.Locate(24, 1);
  s.Print(ScreenText(("Enter alone: " + fallback).substr(0, 79)));
  s.Locate(25, 1, true);
  s.Print(std::string(79, ' '));
  s.Locate(25, 1, true);
  return ChosenPath(vx.env, ReadLine(vx.con, "Write to file: ", true), fallback);
}

// The message appended to path; the line that says what happened.
std::string Write(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n,
                  const AreaEntry& area, const std::string& path) {
  try {
    FileAppended file(path);
    const std::string refused = ops::OutputRefusal(path, file.Target(), file.Directory(),
                                                   ops::HostTree(vx.hostPaths, vx.areas, vx.env));
    if (!refused.empty()) return refused;
    std::string bytes;
    std::unique_ptr<PrinterJob> job = TextFormJobOf(std::make_unique<GatheredJob>(bytes));
    WriteMessageJob(vx, *job, PrintForm::Text, header, ctlFile, n, area);
    job->Close();
    file.Append(bytes);
  } catch (const RuntimeError& e) {
    const std::string line = FailureLine(e);
    return "Cannot write message " + std::to_string(n) + " to " + path + " (error " +
           std::to_string(e.code) + (line.empty() ? std::string(e.what()) : ": " + line) + ")";
  }
  return "Wrote message " + std::to_string(n) + " to " + path;
}

}  // namespace

void WriteToFile(Session& vx, const MsgHeader& header, const std::string& ctlFile, int n, const AreaEntry& area) {
  vx.ModName = "WriteToFile";
  const std::string path = AskPath(vx, DefaultPath(vx.env, area, n));
  const std::string said = Write(vx, header, ctlFile, n, area, path);
  vx.scr.Clear();
  vx.scr.PrintLn(ScreenText(said));
  WaitKey(vx);
}

}  // namespace vx
