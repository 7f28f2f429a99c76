// Start-up, the host readers with their reports, and the screen dispatcher.
#include "startup/program.h"

#include <new>
#include <stdexcept>

#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/host.h"
#include "hostfiles/recordfile.h"
#include "ops/version.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/file.h"

namespace vx {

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
  throw ProgramEnd{false, kEndStatus};
}

// The title banner: a white block on rows 5-12 with the title and notice.
void Banner(Session& vx) {
  Screen& s = vx.scr;
  vx.TitleLine = std::string(ops::kTitleLine);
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
    EndProgram(vx, false, kEndStatus);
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
    LoadGtCnf(vx.env, vx.hostPaths);
  } catch (const RuntimeError& e) {
    vx.scr.PrintLn("Error finding/reading GT.CNF file." + PlainNumber(e.code));
    EndProgram(vx, e);
  }
}

// Reads the area directory into the area table; lines beyond the table's
// 200 entries are ignored.
void RDgtmDir(Session& vx, const std::string& dir, const std::string& fileName) {
  try {
    LoadAreaTable(vx.env, dir + fileName, vx.areas);
  } catch (const RuntimeError& e) {
    vx.scr.PrintLn("RDgtmError:" + PlainNumber(e.code));
    EndProgram(vx, e);
  }
}

void MainMenuFrame(Session& vx) { MENUBOX(vx, 3, 10, 60, 14, 15, 14, "Main Menu"); }

ProgramEnd RunProgram(Session& vx, const std::string& commandTail) {
  try {
    try {
      Startup(vx, commandTail);
      Dispatch(vx);
    } catch (const RuntimeError& e) {
      ReportError(vx, e);
    } catch (const std::bad_alloc&) {
      ReportError(vx, RuntimeError(err::kOutOfMemory));
    } catch (const std::length_error&) {
      ReportError(vx, RuntimeError(err::kOutOfString));
    }
  } catch (const ProgramEnd& end) {
    return end;
  }
  return ProgramEnd{false, kEndStatus};
}

}  // namespace vx
