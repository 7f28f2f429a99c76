// W in the reader: the message shown appended to a file in the printer's
// text form, the default name from the area's tag and the number, and the
// files it refuses (the host tree, a link, a directory) with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "reader/reader.h"
#include "reader/reader.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Every entry under root but the files the reader itself writes as it shows
// a message (the received mark, the pointer): files with their bytes, links
// with their target.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name == "message.ctl" || name == "user_msg.ctl" || name == "user_msg.idx") continue;
    const std::string p = e.path().string();
    if (e.is_symlink()) s[p] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) s[p] = test::Slurp(p);
    else s[p] = e.is_directory() ? "<dir>" : "<other>";
  }
  return s;
}

// Rows 1 to 3 run together: a line the program prints there, wrapped at
// column 80 when it is longer.
std::string TopRows(const Screen& s) {
  std::string r = s.RowText(1) + s.RowText(2) + s.RowText(3);
  return r.substr(0, r.find_last_not_of(' ') + 1);
}

// Twenty messages, the sysop's pointer on 12; VX_SAVE_DIR a directory
// "saved" outside the host tree.
struct WriteHost {
  WriteHost() : p(h.tree.MakeEnv()) {
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
    p.vx.hostPaths.GTPATH = "C:\\GT";
    ParseAreaLine("GN C:\\GT\\MSG1 General chat for all callers", entry);
    p.vx.areas = {entry};
    fs::create_directories(Saved());
    p.env.Set("VX_SAVE_DIR", Saved().string());
    p.backend.onKey = [this](const Screen& s, const std::string&) { rows.push_back(TopRows(s)); };
  }
  fs::path Saved() const { return h.dir.Path() / "saved"; }
  bool Read() {
    std::string ctl = h.ctlFile, index = "1";
    return p.Call([&](Session& vx) { RDmessageCtl(vx, ctl, index); });
  }
  bool SawRow1(const std::string& text) const {
    for (const std::string& r : rows)
      if (r == text) return true;
    return false;
  }
  // What the printer's text form makes of message 12: printed to a file.
  std::string PrintedAsText() {
    const fs::path out = h.dir.Path() / "printed.txt";
    Env env = p.env;
    env.Set("VX_PRINTER", out.string());
    env.Set("VX_PRINT_FORM", "text");
    std::unique_ptr<Printer> printer = MakePrinter(env);
    Platform plat{p.env, p.clock, p.runner, *printer};
    Session vx(p.con, plat);
    p.backend.Push(" ");
    MsgHeader header = p.vx.CurrentHeader;
    EXPECT_TRUE(p.Call([&](Session&) { MsgPrint(vx, header, h.ctlFile, 12, entry); }));
    return h.tree.ReadBytes(out.string());
  }
  test::SmallHost h{20, 12};
  test::TestProgram p;
  AreaEntry entry;
  std::vector<std::string> rows;
};

// Enter takes the default name; the file holds the printer's text form,
// byte for byte, and a second W appends the message again.
TEST(ReaderWrite, EnterWritesTheDefaultFileInThePrintersTextForm) {
  WriteHost w;
  w.p.Key("W").Enter().Key(" ").Key("w").Enter().Key(" ").Esc();
  ASSERT_TRUE(w.Read()) << w.p.Dump();
  const std::string path = (w.Saved() / "GN-00012.txt").string();
  EXPECT_TRUE(w.SawRow1("Wrote message 12 to " + path)) << w.p.Dump();
  const std::string once =
      "General chat for all callers  Message#  12\n"
      "C:\\GT\\MSG1\\GTMSGS\\00002.MES\n\n"
      "    From: Ann Writer\n      To: Sam Sysop\n    Subj: Message 12\n"
      "    Date: 12-20-26\n    Time: 10:15\n\n"
      "Line 1 of 12\nLine 2 of 12\nLine 3 of 12\n\n\n";
  EXPECT_EQ(w.h.tree.ReadBytes(path), once + once);
  EXPECT_EQ(w.PrintedAsText(), once);
}

// The prompt on row 25 and the default named on row 24; a bare name typed
// goes into VX_SAVE_DIR, a path with a slash is taken as typed.
TEST(ReaderWrite, PromptShowsTheDefaultAndTypedNamesAreTaken) {
  WriteHost w;
  std::string prompt, defaultRow;
  const fs::path other = w.h.dir.Path() / "other.txt";
  w.p.Key("W");
  w.p.backend.onKey = [&](const Screen& s, const std::string&) {
    if (prompt.empty() && s.RowText(25).rfind("Write", 0) == 0) {
      prompt = s.RowText(25);
      defaultRow = s.RowText(24);
      defaultRow.erase(defaultRow.find_last_not_of(' ') + 1);
    }
    w.rows.push_back(TopRows(s));
  };
  w.p.Text("mine.txt").Enter().Key(" ").Key("W").Text(other.string()).Enter().Key(" ").Esc();
  ASSERT_TRUE(w.Read()) << w.p.Dump();
  EXPECT_EQ(prompt.rfind("Write to file: ", 0), 0u) << prompt;
  EXPECT_EQ(defaultRow, "Enter alone: " + (w.Saved() / "GN-00012.txt").string());
  EXPECT_TRUE(fs::exists(w.Saved() / "mine.txt"));
  EXPECT_FALSE(fs::exists(w.Saved() / "GN-00012.txt"));
  EXPECT_TRUE(w.SawRow1("Wrote message 12 to " + other.string())) << w.p.Dump();
  EXPECT_NE(w.h.tree.ReadBytes(other.string()).find("Line 3 of 12\n"), std::string::npos);
}

struct RefusedCase {
  std::string name;
  std::function<std::string(WriteHost&)> target;  // plants what it needs, returns the path typed
  std::string says;                               // what row 1 starts with after the path
};

// A path in the host tree, a link (to a host file or to a file outside)
// and a directory are refused with one line, and no file changes.
TEST(ReaderWrite, HostPathsLinksAndDirectoriesAreRefused) {
  const std::vector<RefusedCase> cases = {
      {"TheAreasMessageCtl", [](WriteHost& w) { return w.h.tree.Native(w.h.ctlFile).string(); },
       " lies in C:\\GT\\MSG1, where the board keeps its files; not written"},
      {"ANewFileInGtmsgs",
       [](WriteHost& w) { return (w.h.tree.Native("C:\\GT\\MSG1\\GTMSGS") / "new.txt").string(); },
       " lies in C:\\GT\\MSG1\\GTMSGS, where the board keeps its files; not written"},
      {"LinkToATextFile",
       [](WriteHost& w) {
         fs::create_symlink(w.h.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00002.MES"), w.Saved() / "x.txt");
         return (w.Saved() / "x.txt").string();
       },
       " is a symbolic link; no file is written through a link"},
      {"LinkToAFileOutside",
       [](WriteHost& w) {
         test::Spit((w.Saved() / "victim").string(), "victim\n");
         fs::create_symlink(w.Saved() / "victim", w.Saved() / "x.txt");
         return (w.Saved() / "x.txt").string();
       },
       " is a symbolic link; no file is written through a link"},
      {"HardLinkToATextFile",
       [](WriteHost& w) {
         fs::create_hard_link(w.h.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00002.MES"), w.Saved() / "x.txt");
         return (w.Saved() / "x.txt").string();
       },
       " has 2 names (hard links); only a file of one name is written"},
      {"ADirectory", [](WriteHost& w) { return w.Saved().string(); }, " is not a plain file; not written"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHost w;
    const std::string path = c.target(w);
    const auto before = Snapshot(w.h.dir.Path());
    w.p.Key("W").Text(path).Enter().Key(" ").Esc();
    ASSERT_TRUE(w.Read()) << w.p.Dump();
    EXPECT_TRUE(w.SawRow1(path + c.says)) << w.p.Dump();
    EXPECT_EQ(Snapshot(w.h.dir.Path()), before);
  }
}

// A directory that does not exist: a clear line, no end of the program.
TEST(ReaderWrite, AMissingDirectoryIsAClearLine) {
  WriteHost w;
  const std::string path = (w.h.dir.Path() / "nowhere" / "x.txt").string();
  w.p.Key("W").Text(path).Enter().Key(" ").Esc();
  ASSERT_TRUE(w.Read()) << w.p.Dump();
  EXPECT_FALSE(w.p.ended);
  bool said = false;
  for (const std::string& r : w.rows)
    said = said || r.rfind("Cannot write message 12 to " + path + " (error 76", 0) == 0;
  EXPECT_TRUE(said) << w.p.Dump();
}

}  // namespace
}  // namespace vx
