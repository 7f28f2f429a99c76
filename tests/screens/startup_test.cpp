// Start-up: the command tail, the banner, the user search and every way the
// start can fail, each with exactly what the user sees.
#include <gtest/gtest.h>

#include "area_files.h"
#include "harness.h"
#include <sstream>

#include "frame/helpers.h"
#include "startup/program.h"

namespace vx::test {
namespace {

// Rows 1.. of the screen as text, for failure messages.
std::string Rows(const TestProgram& p, int from, int to) {
  std::string out;
  for (int r = from; r <= to; ++r) out += p.Row(r) + "\n";
  return out;
}

TEST(StartupTest, ReachesTheMainMenuWithTheUserLine) {
  SmallHost host;
  TestProgram p(host.tree.MakeEnv());
  EXPECT_FALSE(p.Run("/n:sam sysop"));
  EXPECT_EQ(p.vx.UserName, "Sam Sysop");
  EXPECT_EQ(p.Slice(1, 1, 15), "Sam Sysop 1001 ");
  EXPECT_EQ(p.Slice(3, 34, 11), "[Main Menu]");
  EXPECT_EQ(p.Slice(5, 12, 18), " 1.  Message Files");
  EXPECT_EQ(p.Slice(8, 17, 4), "Quit");
  EXPECT_EQ(p.Slice(15, 17, 15), "Please select: ");
  EXPECT_EQ(p.Slice(1, 45, 8), " Stack =");
  // Column 11 keeps the black of the clear; columns 12-68 are blue.
  EXPECT_EQ(p.Bg(10, 11), 0);
  EXPECT_EQ(p.Bg(10, 12), 1);
  EXPECT_EQ(p.Bg(10, 68), 1);
  // The banner waited two seconds on the clock.
  EXPECT_GE(p.clock.slept, 2.0);
}

// A clock that keeps the screen as it stood when the banner wait began.
struct BannerClock : FakeClock {
  const Screen* screen = nullptr;
  std::string seen;
  void Sleep(double s) override {
    if (seen.empty() && screen) seen = screen->Dump();
    FakeClock::Sleep(s);
  }
};

TEST(StartupTest, BannerShowsTitleOnWhiteBlockForTwoSeconds) {
  SmallHost host;
  Env env = host.tree.MakeEnv();
  HeadlessBackend backend;
  Console con(backend);
  BannerClock clock;
  clock.screen = &con.screen;
  RecordingRunner runner;
  RecordingPrinter printer;
  Platform plat{env, clock, runner, printer};
  Session vx(con, plat);
  EXPECT_THROW(RunProgram(vx, "/n:Sam Sysop"), ScriptExhausted);
  EXPECT_NE(clock.seen.find("Veltrix, ver 1.02"), std::string::npos) << clock.seen;
  EXPECT_DOUBLE_EQ(clock.slept, 2.0);
  // The block is cleared after the wait; rows 5-12 held black on white.
  std::istringstream rows(clock.seen);
  std::string line;
  for (int r = 1; r <= 6 && std::getline(rows, line); ++r) {
    if (r == 1) {
      EXPECT_EQ(line, "Detected CGA 80x25 line Text, mode 3");
    }
    if (r == 6) {
      EXPECT_EQ(line.substr(0, 22), "     Veltrix, ver 1.02");
    }
  }
}

struct TailCase {
  const char* tail;
  const char* userName;
  bool maintenance;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, NameAndMode) {
  SmallHost host;
  TestProgram p(host.tree.MakeEnv());
  p.Run(GetParam().tail);
  EXPECT_EQ(p.vx.UserName, GetParam().userName);
  EXPECT_EQ(p.vx.MaintenanceMode, GetParam().maintenance);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(TailCase{"", "No Name", false},
                      TailCase{"/n:john doe /m", "John Doe /m", true},
                      TailCase{"/m /n:john doe", "John Doe", true},
                      TailCase{"   /N:JOHN DOE", "John Doe", false},
                      TailCase{"/n:Al/Mo", "Al/mo", true},
                      TailCase{"/n: John", " John", false},
                      TailCase{"/n:", "", false}));

// A name with accented letters on the command line is read as typed keys
// are: in a UTF-8 locale "ü" becomes its CP437 code 0x81, the code user.ctl
// holds; a character without a CP437 code becomes "?"; bytes that are no
// UTF-8 are CP437 bytes as they stand. Outside a UTF-8 locale the bytes are
// taken as they are.
TEST(StartupTest, CommandTailIsReadInThePcCharacterSet) {
  struct Case {
    const char* locale;
    std::string tail;
    std::string userName;  // CP437
    bool found;
  } cases[] = {
      {"C.UTF-8", "/n:J\xC3\xBCrgen M\xC3\xBCller", "J\x81rgen M\x81ller", true},
      {"de_DE.utf8", "/n:j\xC3\xBCrgen", "J\x81rgen", true},
      {"C.UTF-8", "/n:J\x81rgen", "J\x81rgen", true},  // the stored byte itself
      {"C.UTF-8", "/n:J\xC3\xBCrgen\xE2\x82\xAC", "J\x81rgen?", false},  // no CP437 euro sign
      {"C", "/n:J\x81rgen", "J\x81rgen", true},
      {"C", "/n:J\xC3\xBCrgen", "J\xC3\xBCrgen", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.tail);
    SmallHost host;
    host.tree.AddUser(mkhost::MakeUser("J\x81rgen M\x81ller", 1002));
    TestProgram p(host.tree.MakeEnv());
    p.env.Set("LANG", c.locale);
    p.Run(c.tail);
    EXPECT_EQ(p.vx.UserName, c.userName);
    if (c.found) {
      EXPECT_EQ(p.Slice(1, 1, 19), "J\x81rgen M\x81ller 1002 ") << Rows(p, 1, 3);
    } else {
      // The refusal line shows the name as the screen's characters.
      EXPECT_EQ(p.Slice(1, 1, int(7 + c.userName.size())), "User \"" + c.userName + "\"") << Rows(p, 1, 3);
    }
  }
}

// Names match across letter case in the PC character set, not in a-z only:
// the typed name (UTF-8, as a terminal sends it) is upper-cased with its
// accented letters, as is each stored name, and capitalised the same way.
// A small letter without a capital in the set (á, ß) matches only itself.
TEST(StartupTest, AccentedNamesMatchInEitherCase) {
  struct Case {
    std::string stored;    // CP437, in user.ctl
    std::string tail;      // UTF-8
    bool found;
    std::string userName;  // CP437, capitalised
  } cases[] = {
      {"J\x81rgen M\x81ller", "/n:J\xC3\x9CRGEN", true, "J\x81rgen"},
      {"J\x81rgen M\x81ller", "/n:M\xC3\x9CLLER", true, "M\x81ller"},
      {"J\x81rgen M\x81ller", "/n:j\xC3\xBCrgen m\xC3\xBCller", true, "J\x81rgen M\x81ller"},
      {"J\x9ARGEN M\x9ALLER", "/n:j\xC3\xBCrgen", true, "J\x81rgen"},
      {"Ren\x82 Fran\x87ois", "/n:REN\xC3\x89 FRAN\xC3\x87OIS", true, "Ren\x82 Fran\x87ois"},
      {"\x8Fsa Bj\x94rk \x92lund", "/n:\xC3\xA5sa bj\xC3\xB6rk \xC3\xA6lund", true,
       "\x8Fsa Bj\x94rk \x92lund"},
      {"Jos\xA0 Nu\xA4" "ez", "/n:NU\xC3\x91" "EZ", true, "Nu\xA4" "ez"},
      {"Jos\xA0 Garc\xA1" "a", "/n:jos\xC3\xA1 garc\xC3\xAD" "a", true, "Jos\xA0 Garc\xA1" "a"},
      {"Jos\xA0 Garc\xA1" "a", "/n:JOSA", false, "Josa"},
      {"Gro\xE1", "/n:GROSS", false, "Gross"},
      {"J\x81rgen M\x81ller", "/n:J\xC3\x9CRGENS", false, "J\x81rgens"},
      {"Zed Tinker", "/n:ZED TINKER", true, "Zed Tinker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.tail);
    SmallHost host;
    host.tree.AddUser(mkhost::MakeUser(c.stored, 1002));
    TestProgram p(host.tree.MakeEnv());
    p.env.Set("LANG", "C.UTF-8");
    p.Run(c.tail);
    EXPECT_EQ(p.vx.UserName, c.userName);
    const std::string found = c.stored + " 1002 ";
    const std::string refusal = "User \"" + c.userName + "\" not found in User.CTL file";
    EXPECT_EQ(p.Slice(1, 1, int((c.found ? found : refusal).size())), c.found ? found : refusal)
        << Rows(p, 1, 3);
  }
}

// The same user through the whole program: a message addressed to him gets
// its received mark when he reads it, and a new message he writes carries
// his CP437 name as its Sender.
TEST(StartupTest, AccentedNameFromTheCommandLineReadsAndWrites) {
  TempDir dir;
  mkhost::HostTree tree(dir.Path());
  const std::string name = "J\x81rgen M\x81ller";
  tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
  tree.AddAreaLine("1", "C:\\GT\\MSG1", "General");
  tree.AddUser(mkhost::MakeUser(name, 1002, '1'));
  tree.CreateArea("C:\\GT\\MSG1", 0);
  tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(1, "Ann Writer", name, "Hallo"), {"Text"});
  tree.AddPointer("C:\\GT\\MSG1", mkhost::MakePointer(1002, 1));
  TestProgram p(tree.MakeEnv());
  p.env.Set("LC_ALL", "C.UTF-8");
  // The reader on message 1, then E: addressee, topic, the privacy stop, "y",
  // the editor (which changes nothing), "s".
  p.Text("11\r1").Text("e").Text("ann writer\r").Text("Re\r").Text("\r").Text("y\r").Text("s");
  p.Run("/n:j\xC3\xBCrgen m\xC3\xBCller");
  const std::string ctl = tree.ReadBytes("C:\\GT\\MSG1\\message.ctl");
  ASSERT_EQ(test::RecordCount(ctl), 3u) << p.Dump();
  EXPECT_EQ(test::RecordAt(ctl, 1).Rcvd, 33) << "the received mark";
  EXPECT_EQ(FieldBytes(test::RecordAt(ctl, 2).Sender).substr(0, name.size() + 1),
            name + std::string(1, '\0'));
}

// Each start that ends or finds nobody: the situation, the command tail and
// the rows left on the screen.
TEST(StartupTest, EachFailingStartLeavesItsLines) {
  namespace fs = std::filesystem;
  using Tree = std::function<void(SmallHost&, Env&)>;
  using Terminal = std::function<void(TestProgram&)>;
  // The environment without GTPATH, or with its name in lower case.
  auto withoutGtPath = [](bool lowerCase) {
    return [lowerCase](SmallHost&, Env& env) {
      std::vector<std::string> entries;
      for (const auto& e : env.Entries()) {
        if (e.rfind("GTPATH=", 0) != 0) entries.push_back(e);
        else if (lowerCase) entries.push_back("gtpath=" + e.substr(7));
      }
      env = Env(entries);
    };
  };
  auto removing = [](const char* file) {
    return [file](SmallHost& h, Env&) { fs::remove(h.tree.Native(file)); };
  };
  struct Case {
    const char* what;
    Tree tree;          // changes to the host tree or the environment
    Terminal terminal;  // what the terminal reports
    const char* tail;
    std::vector<std::pair<int, std::string>> rows;
  };
  const Case cases[] = {
      {"unknown user", {}, {}, "/n:Nobody Here",
       {{1, "User \"Nobody Here\" not found in User.CTL file"},
        {2, "Have user log on to system via Host"},
        {3, "                OR"},
        {4, "USAGE:  vx [/m] /n:Your Name"}}},
      {"no name searches for No Name", {}, {}, "", {{1, "User \"No Name\" not found in User.CTL file"}}},
      {"missing GTPATH", withoutGtPath(false), {}, "/n:Sam Sysop",
       {{1, "GTpath or STpath NOT found in enviroment!"},
        {2, "Please check and correct your DOS enviroment"},
        {3, "Error# 76 MainProgram"}}},
      {"a lower-case variable name does not count", withoutGtPath(true), {}, "/n:Sam Sysop",
       {{3, "Error# 76 MainProgram"}}},
      {"missing host directory", [](SmallHost&, Env& env) { env.Set("GTPATH", "C:\\NOWHERE"); }, {},
       "/n:Sam Sysop", {{1, "Error# 76 MainProgram"}}},
      {"missing user file (created empty)", removing("C:\\GT\\user.ctl"), {}, "/n:Sam Sysop",
       {{1, "User \"Sam Sysop\" not found in User.CTL file"}}},
      {"missing GT.CNF", removing("C:\\GT\\gt.cnf"), {}, "/n:Sam Sysop",
       {{1, "Sam Sysop 1001"}, {2, "Error finding/reading GT.CNF file. 53"}}},
      {"missing GTMDIR.BBS", removing("C:\\GT\\gtmdir.bbs"), {}, "/n:Sam Sysop", {{2, "RDgtmError: 53"}}},
      {"video mode outside 0 to 6", {},
       [](TestProgram& p) {
         p.backend.videoMode = 255;
         p.backend.videoProblem = "Terminal is 60x25; Veltrix needs at least 80x25 with colours.";
       },
       "/m /n:Sam Sysop",
       {{1, "Detected Maintenance Mode!EGA/VGA MCGA/VGA not supported"},
        {2, "Sorry this program not compatible!"},
        {3, "Terminal is 60x25; Veltrix needs at least 80x25 with colours."}}},
      {"maintenance mode on mode 7", {}, [](TestProgram& p) { p.backend.videoMode = 7; }, "/m /n:Sam Sysop",
       {{1, "Detected Maintenance Mode!PCjr not supported, mode 7"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallHost host;
    Env env = host.tree.MakeEnv();
    if (c.tree) c.tree(host, env);
    TestProgram p(env);
    if (c.terminal) c.terminal(p);
    ASSERT_TRUE(p.Run(c.tail)) << p.Dump();
    EXPECT_TRUE(p.ended);
    EXPECT_FALSE(p.endCleared);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(p.Row(row), text) << p.Dump();
  }
}

// The report of a start without its environment is in the normal colours, and
// a missing user file is left created, empty.
TEST(StartupTest, FailingStartsLeaveNormalColoursAndAnEmptyUserFile) {
  SmallHost host;
  Env env = host.tree.MakeEnv();
  env.Set("GTPATH", "");
  TestProgram p(env);
  ASSERT_TRUE(p.Run("/n:Sam Sysop"));
  EXPECT_EQ(p.Row(3), "Error# 76 MainProgram") << p.Dump();
  EXPECT_EQ(p.Fg(3, 1), 7);

  SmallHost bare;
  std::filesystem::remove(bare.tree.Native("C:\\GT\\user.ctl"));
  TestProgram q(bare.tree.MakeEnv());
  ASSERT_TRUE(q.Run("/n:Sam Sysop"));
  EXPECT_TRUE(std::filesystem::exists(bare.tree.Native("C:\\GT\\user.ctl")));
  EXPECT_EQ(std::filesystem::file_size(bare.tree.Native("C:\\GT\\user.ctl")), 0u);
}

// The starts that reach the main menu with a surprising user line.
TEST(StartupTest, UserLineOfAnEmptyNameAndOfMaintenanceMode) {
  const struct {
    const char* tail;
    int width;
    const char* line;
  } cases[] = {{"/n:", 16, "Ann Writer 1000 "}, {"/m /n:Sam Sysop", 31, "Sam Sysop 1001 Maintenance Mode"}};
  for (const auto& c : cases) {
    SmallHost host;
    TestProgram p(host.tree.MakeEnv());
    EXPECT_FALSE(p.Run(c.tail)) << c.tail;
    EXPECT_EQ(p.Slice(1, 1, c.width), c.line) << c.tail;
  }
}

TEST(StartupTest, PartialLastUserRecordIsTested) {
  SmallHost host;
  UserRecord u = mkhost::MakeUser("Zed Last", 77);
  auto bytes = Encode(u);
  host.tree.AppendBytes("C:\\GT\\user.ctl", std::string(reinterpret_cast<const char*>(bytes.data()), 40));
  TestProgram p(host.tree.MakeEnv());
  EXPECT_FALSE(p.Run("/n:zed"));
  // The name ends with its NUL; the HashCode of the missing bytes reads 0.
  EXPECT_EQ(p.Slice(1, 1, 11), "Zed Last 0 ");
}

TEST(StartupTest, StoredNameWithoutNulPrintsAllThirtyOneCharacters) {
  SmallHost host;
  UserRecord u = mkhost::MakeUser("", 5);
  SetField(u.Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ     ");  // 31 characters, no NUL
  host.tree.AddUser(u);
  TestProgram p(host.tree.MakeEnv());
  EXPECT_FALSE(p.Run("/n:abcdefghij"));
  EXPECT_EQ(p.Slice(1, 1, 34), "ABCDEFGHIJKLMNOPQRSTUVWXYZ      5 ");
}

}  // namespace
}  // namespace vx::test
