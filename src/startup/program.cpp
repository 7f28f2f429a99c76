// Start-up, the error handler, the program end and the screen dispatcher.
#include "startup/program.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "console/numbers.h"
#include "hostfiles/recordfile.h"
#include "platform/command.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"
#include "startup/helpers.h"

namespace vx {

namespace {

// An exit status from an error number (the statuses 1 to 255 a process has).
int StatusOf(int code) { return code >= 1 && code <= 255 ? code : 1; }

// The line under a report that names the file or directory the failure
// concerns; nothing when it concerns none. The Linux path is shown in the
// PC character set of the screen, one row after another where it is longer
// than a row, so the report's rows above stay where they are.
void FailureLineUnderReport(Session& vx, const RuntimeError& e) {
  RuntimeError shown = e;
  if (LocaleIsUtf8(vx.env)) shown.nativePath = Utf8ToCp437(e.nativePath);
  for (const std::string& row : ReportRows(FailureLine(shown), Screen::kCols)) vx.scr.PrintLn(row);
}

// The status of an end that is not a quit: the number of the failure being
// handled, whose file is named under the report, or 1 when the end follows
// no run-time failure.
int FailureStatus(Session& vx) {
  const std::exception_ptr failure = std::current_exception();
  if (!failure) return 1;
  try {
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    FailureLineUnderReport(vx, e);
    return StatusOf(e.code);
  } catch (const std::bad_alloc&) {
    return err::kOutOfMemory;
  } catch (const std::length_error&) {
    return err::kOutOfString;
  } catch (...) {
    return 1;
  }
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

void EndProgram(Session& vx, bool clear) {
  const int status = clear ? 0 : FailureStatus(vx);
  vx.scr.SetColor(7, 0);
  if (clear) vx.scr.Clear();
  throw ProgramEnd{clear, status};
}

void ReportError(Session& vx, int code) {
  vx.scr.PrintLn("Error#" + PlainNumber(code) + vx.ModName);
  if (vx.ModName == "GetPriorRead" && code == err::kProgram)
    vx.scr.PrintLn("User " + vx.UserName + " has not used this message area!");
  EndProgram(vx, false);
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

namespace {

// The command tail in the PC character set, read as typed keys are: in a
// UTF-8 locale each character becomes its CP437 code ("?" when it has none),
// so "Jürgen" meets the 0x81 of user.ctl; bytes that are no UTF-8 are taken
// as CP437 bytes as they are (a sysop may pass the stored bytes on purpose).
// In any other locale the bytes are taken as they are.
std::string TailText(const Session& vx, const std::string& rawTail) {
  return LocaleIsUtf8(vx.env) ? Utf8ToCp437(rawTail) : rawTail;
}

// The command tail: leading blanks off, upper-cased as names are (a-z and
// the accented letters that have a capital); "/M" anywhere
// switches maintenance mode on, the name is everything after the first "/N:".
void ReadCommandTail(Session& vx, const std::string& rawTail) {
  const std::string text = TailText(vx, rawTail);
  std::string tail = UpperCp437Text(text.substr(std::min(text.find_first_not_of(' '), text.size())));
  if (tail.empty()) return;
  if (tail.find("/M") != std::string::npos) vx.MaintenanceMode = true;
  size_t n = tail.find("/N:");
  if (n != std::string::npos) vx.UserName = tail.substr(n + 3);
}

// The name of a video mode number.
std::string VideoModeName(int mode) {
  static const char* const kNames[] = {
      "CGA 40x25 line Text, mode 0",     "CGA 40x25 line Text, mode 1",
      "CGA 80x25 line Text, mode 2",     "CGA 80x25 line Text, mode 3",
      "CGA 40x25 line Graphics, mode 4", "CGA 40x25 line Graphics, mode 5",
      "CGA 80x25 line Graphics, mode 6", "PCjr not supported, mode 7",
      "PCjr not supported, mode 8",      "PCjr not supported, mode 9"};
  if (mode >= 0 && mode <= 9) return kNames[mode];
  return "EGA/VGA MCGA/VGA not supported";
}

// The video check: modes 0-6 go on, any other ends the program at once.
void GETVID(Session& vx) {
  std::string name = VideoModeName(vx.con.VideoMode());
  char last = name.back();
  if (last >= '0' && last <= '6') {
    vx.scr.PrintLn("Detected " + name);
    return;
  }
  vx.scr.PrintLn(name);
  vx.scr.PrintLn("Sorry this program not compatible!");
  std::string problem = vx.con.VideoProblem();
  if (!problem.empty()) vx.scr.PrintLn(problem);
  throw ProgramEnd{false};
}

// The title banner: a white block on rows 5-12 with the title and notice.
void Banner(Session& vx) {
  Screen& s = vx.scr;
  vx.TitleLine = "Veltrix, ver 1.02";
  s.SetColor(0, 15);
  for (int r = 5; r <= 12; ++r) {
    s.Locate(r, 5);
    s.Print(std::string(52, ' '));
  }
  s.Locate(6, 6);
  s.Print(vx.TitleLine);
  static const struct { int row, col; const char* text; } kNotice[] = {
      {7, 6, "Message base utility for the host sysop"},
      {8, 8, "Reads, writes and inspects message areas,"},
      {9, 8, "user pointers, the user and file libraries."},
      {10, 9, "Works beside the running board."},
      {11, 12, "Free to use; no warranty given."},
  };
  for (const auto& n : kNotice) {
    s.Locate(n.row, n.col);
    s.Print(n.text);
  }
  s.SetColor(7, 0);
}

// Searches user.ctl for the person named on the command line; prints the
// not-found lines and ends the program when nobody matches.
void FindStartupUser(Session& vx) {
  HostFile f = HostFile::Open(vx.hostPaths.GTPATH + "\\user.ctl", Access::BinaryReadDenyWrite, vx.env);
  std::optional<int64_t> at = FindUserByName(f, vx.UserName);
  if (!at) {
    f.Close();
    vx.scr.PrintLn("User \"" + vx.UserName + "\" not found in User.CTL file");
    vx.scr.PrintLn("Have user log on to system via Host");
    vx.scr.PrintLn("                OR");
    vx.scr.PrintLn("USAGE:  vx [/m] /n:Your Name");
    EndProgram(vx, false);
  }
  vx.CurrentUser = ReadUserRecord(f, *at);
  f.Close();
  vx.scr.Print(FieldText(vx.CurrentUser.Name));
  vx.scr.PrintNum(vx.CurrentUser.HashCode);
  if (vx.MaintenanceMode) vx.scr.Print("Maintenance Mode");
  vx.scr.PrintLn();
}

// Start-up in its order, up to the main menu's frame.
void Startup(Session& vx, const std::string& tail) {
  vx.ModName = "MainProgram";
  vx.UserName = "No Name";
  vx.MaintenanceMode = false;
  ReadCommandTail(vx, tail);
  vx.UserName = PROPER(vx.UserName);
  vx.scr.SetColor(7, 0);
  vx.scr.Clear();
  if (vx.MaintenanceMode) vx.scr.Print("Detected Maintenance Mode!");
  GETVID(vx);
  Banner(vx);
  TIMEIT(vx, 2);
  vx.scr.Clear();
  GTENV(vx);
  FindStartupUser(vx);
  GETGTCNF(vx);
  RDgtmDir(vx, vx.hostPaths.GTPATH, "\\gtmdir.bbs");
  MainMenuFrame(vx);
}

// Runs one screen after another; each returns where to go next.
void Dispatch(Session& vx) {
  Next next{Next::MainMenu, {}};
  for (;;) {
    switch (next.kind) {
      case Next::MainMenu: next = Menu1(vx); break;
      case Next::AreaMenu: next = MenuMsgArea(vx); break;
      case Next::FileMenu: {
        std::string text = next.areaText;
        next = MsgFileMenu(vx, text);
        break;
      }
    }
  }
}

}  // namespace

void GTENV(Session& vx) {
  if (!ReadEnvPaths(vx.env, vx.hostPaths)) {
    vx.scr.PrintLn("GTpath or STpath NOT found in enviroment!");
    vx.scr.PrintLn("Please check and correct your DOS enviroment");
    throw RuntimeError(err::kPathNotFound);
  }
}

void GETGTCNF(Session& vx) {
  try {
    TextReader in = TextReader::Open(vx.hostPaths.GTPATH + "\\gt.cnf", Access::TextInputDenyWrite, vx.env);
    while (!in.Eof()) ApplyGtCnfLine(in.ReadLine(), vx.hostPaths);
  } catch (const RuntimeError& e) {
    vx.scr.PrintLn("Error finding/reading GT.CNF file." + PlainNumber(e.code));
    EndProgram(vx, false);
  }
}

// Reads the area directory into the area table; lines beyond the table's
// 200 entries are ignored.
void RDgtmDir(Session& vx, const std::string& dir, const std::string& fileName) {
  try {
    TextReader in = TextReader::Open(dir + fileName, Access::TextInputCompat, vx.env);
    while (vx.areas.size() < kMaxAreas && !in.Eof()) {
      std::string line = in.ReadLine();
      AreaEntry e;
      if (ParseAreaLine(line, e)) vx.areas.push_back(e);
    }
  } catch (const RuntimeError& e) {
    vx.scr.PrintLn("RDgtmError:" + PlainNumber(e.code));
    EndProgram(vx, false);
  }
}

void MainMenuFrame(Session& vx) { MENUBOX(vx, 3, 10, 60, 14, 15, 14, "Main Menu"); }

ProgramEnd RunProgram(Session& vx, const std::string& commandTail) {
  try {
    try {
      Startup(vx, commandTail);
      Dispatch(vx);
    } catch (const RuntimeError& e) {
      ReportError(vx, e.code);
    } catch (const std::bad_alloc&) {
      ReportError(vx, err::kOutOfMemory);
    } catch (const std::length_error&) {
      ReportError(vx, err::kOutOfString);
    }
  } catch (const ProgramEnd& end) {
    return end;
  }
  return ProgramEnd{false};
}

}  // namespace vx
