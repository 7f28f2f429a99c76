// The program end, the error handler's report and running a command.
#include "frame/end.h"

#include "console/numbers.h"
#include "platform/command.h"
#include "platform/cp437.h"
#include "platform/error.h"

namespace vx {

namespace {

// An exit status from an error number (the statuses 1 to 255 a process has).
int StatusOf(int code) { return code >= 1 && code <= 255 ? code : kEndStatus; }

// The line under a report that names the file or directory the failure
// concerns; nothing when it concerns none. The Linux path is shown in the
// PC character set of the screen, one row after another where it is longer
// than a row, so the report's rows above stay where they are.
void FailureLineUnderReport(Session& vx, const RuntimeError& e) {
  RuntimeError shown = e;
  if (LocaleIsUtf8(vx.env)) shown.nativePath = Utf8ToCp437(e.nativePath);
  for (const std::string& row : ReportRows(FailureLine(shown), Screen::kCols)) vx.scr.PrintLn(row);
}

}  // namespace

std::vector<std::string> ReportRows(std::string_view line, size_t width) {
  std::vector<std::string> rows;
  while (line.size() > width) {
    size_t cut = 0, next = 0;  // the row's length, and where the next row starts
    for (size_t i = 1; i <= width; ++i) {
      if (line[i] == ' ') cut = i, next = i + 1;
      else if (line[i - 1] == '/' || line[i - 1] == '\\') cut = i, next = i;
    }
    if (cut == 0) cut = next = width;
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(next);
  }
  if (!line.empty()) rows.emplace_back(line);
  return rows;
}

void EndProgram(Session& vx, bool clear, int status) {
  vx.scr.SetColor(7, 0);
  if (clear) vx.scr.Clear();
  throw ProgramEnd{clear, status};
}

void EndProgram(Session& vx, const RuntimeError& failure) {
  FailureLineUnderReport(vx, failure);
  EndProgram(vx, false, StatusOf(failure.code));
}

void ReportError(Session& vx, const RuntimeError& failure) {
  vx.scr.PrintLn("Error#" + PlainNumber(failure.code) + vx.ModName);
  if (vx.ModName == "GetPriorRead" && failure.code == err::kProgram)
    vx.scr.PrintLn("User " + vx.UserName + " has not used this message area!");
  EndProgram(vx, failure);
}

int RunExternal(Session& vx, const Command& cmd) {
  struct Resume {
    Backend& b;
    ~Resume() { b.Resume(); }
  };
  vx.con.backend().Suspend();
  Resume resume{vx.con.backend()};
  return vx.plat.runner.Run(cmd);
}

}  // namespace vx
