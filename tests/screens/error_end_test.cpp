// The program's ends: the exit status of a quit, of an end without an error
// number, of the error handler's report and of every module's own report,
// and the line under a report that names the file or directory it concerns.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/file.h"
#include "startup/program.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// The first screen row holding text, or 0.
int RowWith(const TestProgram& p, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (p.Row(r).find(text) != std::string::npos) return r;
  return 0;
}

struct EndCase {
  const char* name;
  // Breaks the host (or holds one of its files) before the run.
  std::function<void(SmallHost&, Env&)> prepare;
  const char* keys;         // typed after start-up; "\r" is Enter
  const char* report;       // the report line as the screen shows it
  int status;               // the exit status
  std::string fileLine;     // the line under the report ("" for none); ROOT is the drive's directory
};

// The rows of a line under a report, from row from to the first empty row.
std::vector<std::string> LineRows(const TestProgram& p, int from) {
  std::vector<std::string> rows;
  for (int r = from; r <= 25 && !p.Row(r).empty(); ++r) rows.push_back(p.Row(r));
  return rows;
}

// The line the rows show: a row that ends in a path separator runs on into
// the next, any other row was broken at a blank. A word cut in two would
// come back with a blank inside it.
std::string Joined(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    out += rows[i];
    const char last = rows[i].empty() ? ' ' : rows[i].back();
    if (i + 1 < rows.size() && last != '/' && last != '\\') out += ' ';
  }
  return out;
}

// The rows the screen shows from row from, as one line.
std::string RowsFrom(const TestProgram& p, int from) { return Joined(LineRows(p, from)); }

std::string WithRoot(std::string line, const std::string& root) {
  const std::string mark = "ROOT";
  for (size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), root);
  return line;
}

TEST(ErrorEnd, EveryEndGivesItsStatusAndNamesTheFileUnderTheReport) {
  const EndCase cases[] = {
      {"quit from the main menu", [](SmallHost&, Env&) {}, "4", nullptr, 0, ""},
      {"user not found", [](SmallHost& h, Env&) { h.tree.WriteBytes("C:\\GT\\user.ctl", ""); }, "",
       "User \"Sam Sysop\" not found in User.CTL file", 1, ""},
      {"missing .MES",
       [](SmallHost& h, Env&) { fs::remove(h.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES")); }, "11\r1",
       "Error# 53 ShowText", 53,
       "C:\\GT\\MSG1\\GTMSGS\\00001.MES = ROOT/GT/MSG1/GTMSGS/00001.MES: No such file or directory"},
      {"missing drive mapping",
       [](SmallHost&, Env& env) {
         env.Set("GTPATH", "D:\\GT");
         env.Set("STPATH", "D:\\GT");
       },
       "", "Error# 76 MainProgram", 76, "D:\\GT\\user.ctl: no mapping for drive D:"},
      {"missing directory", [](SmallHost&, Env& env) { env.Set("GTPATH", "C:\\NOPE\\GT"); }, "",
       "Error# 76 MainProgram", 76, "C:\\NOPE\\GT\\user.ctl = ROOT/NOPE/GT/user.ctl: No such file or directory"},
      {"empty message.ctl (the read at offset -128)",
       [](SmallHost& h, Env&) { h.tree.WriteBytes("C:\\GT\\MSG1\\message.ctl", ""); }, "11\r1",
       "Error# 63 RDmessageCtl", 63,
       "C:\\GT\\MSG1\\message.ctl = ROOT/GT/MSG1/message.ctl: read at offset -128, before the start of "
       "the file"},
      {"no pointer record", [](SmallHost& h, Env&) { h.tree.WriteBytes("C:\\GT\\MSG1\\user_msg.ctl", ""); },
       "11\r1", "Error# 255 GetPriorRead", 255, ""},
      {"GT.CNF missing (its own report)",
       [](SmallHost& h, Env&) { fs::remove(h.tree.Native("C:\\GT\\GT.CNF")); }, "",
       "Error finding/reading GT.CNF file. 53", 53,
       "C:\\GT\\gt.cnf = ROOT/GT/gt.cnf: No such file or directory"},
      {"GTMDIR.BBS missing (its own report)",
       [](SmallHost& h, Env&) { fs::remove(h.tree.Native("C:\\GT\\GTMDIR.BBS")); }, "",
       "RDgtmError: 53", 53, "C:\\GT\\gtmdir.bbs = ROOT/GT/gtmdir.bbs: No such file or directory"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmallHost host;
    Env env = host.tree.MakeEnv();
    c.prepare(host, env);
    TestProgram p(env);
    p.Text(c.keys);
    ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
    EXPECT_EQ(p.status, c.status) << p.Dump();
    if (!c.report) continue;
    const int row = RowWith(p, c.report);
    ASSERT_GT(row, 0) << p.Dump();
    const std::string root = fs::absolute(host.dir.Path()).string();
    if (c.fileLine.empty()) {
      EXPECT_EQ(p.Row(row + 1).find(" = "), std::string::npos) << p.Dump();
    } else {
      EXPECT_EQ(RowsFrom(p, row + 1), WithRoot(c.fileLine, root)) << p.Dump();
    }
  }
}

// A module's own report that concerns no file: the printer's fault ends with
// its number as the status and nothing under the report.
TEST(ErrorEnd, APrinterFaultEndsWithItsNumberAndNamesNoFile) {
  SmallHost host;
  TestProgram p(host.tree.MakeEnv());
  p.printer.failOpenWith = 25;
  p.Text("11\r1p");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_EQ(p.status, 25);
  const int row = RowWith(p, "MsgPrint 25");
  ASSERT_GT(row, 0) << p.Dump();
  EXPECT_EQ(p.Row(row + 1), "") << p.Dump();
}

// A file the board holds: the report of the refused open, the file named
// with "held by another program", and status 70; the module reports of the
// file library view end the same way.
TEST(ErrorEnd, AFileHeldByTheBoardIsNamedUnderEachReport) {
  struct Held {
    const char* file;
    const char* keys;
    const char* report;
  } cases[] = {
      {"C:\\GT\\MSG1\\message.ctl", "11\r1", "Error# 70 RDmessageCtl"},
      {"C:\\GT\\MSG1\\GTMSGS\\00001.MES", "11\r1", "Error# 70 ShowText"},
      {"C:\\GT\\files.ctl", "3", "FC002, DisplayFields 70"},
  };
  for (const Held& c : cases) {
    SCOPED_TRACE(c.file);
    SmallHost host;
    host.tree.AddFile(FileRecord{});
    Env env = host.tree.MakeEnv();
    env.Set("VX_LOCK_WAIT", "0.1");  // the report, not the wait, is under test
    HostFile board = HostFile::Open(c.file, Access::BinaryReadWriteExclusive, env);
    TestProgram p(env);
    p.Text(c.keys);
    ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
    EXPECT_EQ(p.status, 70);
    const int row = RowWith(p, c.report);
    ASSERT_GT(row, 0) << p.Dump();
    // The view's report stands between two empty lines.
    const int first = p.Row(row + 1).empty() ? row + 2 : row + 1;
    const std::string below = RowsFrom(p, first);
    EXPECT_EQ(below, std::string(c.file) + " = " + board.NativePath() + ": held by another program")
        << p.Dump();
  }
}

// The rows of a long line: broken at the last blank or after the last path
// separator that fits, cut only where a stretch has neither.
TEST(ErrorEnd, ReportRowsBreakAtBlanksAndAfterSeparators) {
  struct Case {
    const char* line;
    size_t width;
    std::vector<std::string> rows;
  } cases[] = {
      {"", 80, {}},
      {"fits", 80, {"fits"}},
      {"held by another program", 20, {"held by another", "program"}},
      {"/srv/dos/c/GT/MSG1/GTMSGS/00001.MES", 20, {"/srv/dos/c/GT/MSG1/", "GTMSGS/00001.MES"}},
      {"C:\\GT\\MSG1\\GTMSGS\\00001.MES", 12, {"C:\\GT\\MSG1\\", "GTMSGS\\", "00001.MES"}},
      {"x = /a/bb/cc: gone", 10, {"x = /a/bb/", "cc: gone"}},  // the later place wins
      {"abcdefg hij", 7, {"abcdefg", "hij"}},                  // a blank just past the row
      {"abc defg", 7, {"abc", "defg"}},
      {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportRows(c.line, c.width), c.rows) << c.line;
}

// At 80 columns: the file line of a report in the reader, and one whose
// paths are longer than a row, come out broken at blanks and after path
// separators, the report and the screen above it where they were.
TEST(ErrorEnd, ALongFileLineIsBrokenBetweenWordsAndPathNames) {
  {
    SmallHost host;
    fs::remove(host.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES"));
    TestProgram p(host.tree.MakeEnv());
    p.Text("11\r1");
    ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
    // The header as the reader drew it, then the report right under it.
    EXPECT_TRUE(p.Row(1).starts_with("Messages:  1  to  10")) << p.Dump();
    EXPECT_EQ(p.Row(4), "  Number:     1") << p.Dump();
    EXPECT_EQ(p.Row(9), "Error# 53 ShowText") << p.Dump();
    const std::string root = fs::absolute(host.dir.Path()).string();
    const std::string line = "C:\\GT\\MSG1\\GTMSGS\\00001.MES = " + root +
                             "/GT/MSG1/GTMSGS/00001.MES: No such file or directory";
    EXPECT_EQ(LineRows(p, 10), ReportRows(line)) << p.Dump();
    EXPECT_EQ(RowsFrom(p, 10), line) << p.Dump();
  }
  SmallHost host;
  Env env = host.tree.MakeEnv();
  std::string dir = "C:\\NOPE";
  for (int i = 0; i < 9; ++i) dir += "\\DIR" + std::to_string(10000 + i);
  env.Set("GTPATH", dir);
  TestProgram p(env);
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  const int row = RowWith(p, "Error# 76 MainProgram");
  ASSERT_GT(row, 0) << p.Dump();
  const std::vector<std::string> rows = LineRows(p, row + 1);
  ASSERT_GE(rows.size(), 3u) << p.Dump();
  // The DOS path alone is longer than a row: it goes on after a "\\".
  EXPECT_TRUE(rows[0].ends_with("\\")) << p.Dump();
  for (const std::string& r : rows) EXPECT_LE(r.size(), 80u);
  std::string native = fs::absolute(host.dir.Path()).string() + "/NOPE";
  for (int i = 0; i < 9; ++i) native += "/DIR" + std::to_string(10000 + i);
  EXPECT_EQ(Joined(rows), dir + "\\user.ctl = " + native + "/user.ctl: No such file or directory") << p.Dump();
}

}  // namespace
}  // namespace vx::test
