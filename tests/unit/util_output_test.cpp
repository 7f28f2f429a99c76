// What vx-util writes outside the host and to the user: the output file
// (never through a link, over a file with other names or into the host
// tree, and never half), standard output that cannot be written, stored
// bytes shown on a terminal, and host paths in its own lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "area_files.h"
#include "harness.h"
#include "platform/stdoutput.h"
#include "testfiles.h"
#include "util/output.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;

// Two areas with a message each, STPATH a directory of its own, and a
// directory "out" outside the host tree with a victim file in it.
struct OutputHost {
  OutputHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.AddAreaLine("GN", "C:\\GT\\MSG1", "General");
    tree.AddAreaLine("SY", "C:\\GT\\MSG2", "Sysop");
    for (const char* area : {"C:\\GT\\MSG1", "C:\\GT\\MSG2"}) {
      tree.CreateArea(area, 0);
      tree.AddMessage(area, mkhost::MakeMsg(1, "Ann Writer", "All", "Hello"), {"Text"});
    }
    fs::create_directories(tree.Native("C:\\ST"));
    test::Spit(tree.Native("C:\\ST\\state.dat").string(), "state");
    fs::create_directories(Out());
    test::Spit(Victim().string(), "the victim's bytes\n");
    env = tree.MakeEnv();
    env.Set("STPATH", "C:\\ST");
  }
  fs::path Out() const { return dir.Path() / "out"; }
  fs::path Victim() const { return Out() / "victim.txt"; }
  test::TempDir dir;
  mkhost::HostTree tree;
  Env env;
};

struct RefusedCase {
  std::string name;
  // Plants what the case needs and returns the -o path.
  std::function<std::string(OutputHost&)> target;
  std::string says;  // what the one line says
};

// Fault: export -o followed a link at its name or wrote over a host file
// anywhere but three directories of the exported area, emptying it: a link
// to message.ctl, another area's message.ctl, a .MES file, a hard link to
// one. Every such target is refused with one line before anything is
// written, and nothing is created.
TEST(UtilOutput, ExportRefusesLinksLinkedFilesAndTheHostTree) {
  const std::vector<RefusedCase> cases = {
      {"LinkToTheAreasMessageCtl",
       [](OutputHost& h) {
         fs::create_symlink(h.tree.Native("C:\\GT\\MSG1\\message.ctl"), h.Out() / "gn.mbox");
         return (h.Out() / "gn.mbox").string();
       },
       "is a symbolic link"},
      {"LinkToAFileOutside",
       [](OutputHost& h) {
         fs::create_symlink(h.Victim(), h.Out() / "gn.mbox");
         return (h.Out() / "gn.mbox").string();
       },
       "is a symbolic link"},
      {"LinkToNothing",
       [](OutputHost& h) {
         fs::create_symlink(h.Out() / "missing", h.Out() / "gn.mbox");
         return (h.Out() / "gn.mbox").string();
       },
       "is a symbolic link"},
      {"HardLinkToATextFile",
       [](OutputHost& h) {
         fs::create_hard_link(h.tree.Native("C:\\GT\\MSG2\\GTMSGS\\00001.MES"), h.Out() / "gn.mbox");
         return (h.Out() / "gn.mbox").string();
       },
       "has 2 names (hard links)"},
      {"FileWithTwoNamesOutside",
       [](OutputHost& h) {
         fs::create_hard_link(h.Victim(), h.Out() / "gn.mbox");
         return (h.Out() / "gn.mbox").string();
       },
       "has 2 names (hard links)"},
      {"AnotherAreasMessageCtl",
       [](OutputHost& h) { return h.tree.Native("C:\\GT\\MSG2\\message.ctl").string(); },
       "lies in C:\\GT\\MSG2, where the board keeps its files"},
      {"ATextFile",
       [](OutputHost& h) { return h.tree.Native("C:\\GT\\MSG2\\GTMSGS\\00001.MES").string(); },
       "lies in C:\\GT\\MSG2\\GTMSGS,"},
      {"ANewFileInAnotherAreasGtmsgs",
       [](OutputHost& h) { return (h.tree.Native("C:\\GT\\MSG2\\GTMSGS") / "new.mbox").string(); },
       "lies in C:\\GT\\MSG2\\GTMSGS,"},
      {"UserCtlInTheHostDirectory",
       [](OutputHost& h) { return (h.tree.Native("C:\\GT") / "user.ctl").string(); },
       "lies in C:\\GT,"},
      {"AFileInStpath",
       [](OutputHost& h) { return h.tree.Native("C:\\ST\\state.dat").string(); },
       "lies in C:\\ST,"},
      {"ThroughALinkedDirectory",
       [](OutputHost& h) {
         fs::create_directory_symlink(h.tree.Native("C:\\GT\\MSG2"), h.Out() / "board");
         return (h.Out() / "board" / "message.ctl").string();
       },
       "lies in C:\\GT\\MSG2,"},
      {"ThroughDotDot",
       [](OutputHost& h) {
         return (h.tree.Native("C:\\GT\\MSG2\\GTMSGS") / ".." / "message.ctl").string();
       },
       "lies in C:\\GT\\MSG2,"},
      {"ADirectory", [](OutputHost& h) { return h.Out().string(); }, "is not a plain file"},
      {"AFifo",
       [](OutputHost& h) {
         mkfifo((h.Out() / "gn.mbox").c_str(), 0600);
         return (h.Out() / "gn.mbox").string();
       },
       "is not a plain file"},
      {"ADevice", [](OutputHost&) { return std::string("/dev/full"); }, "/dev/full is not a plain file"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    OutputHost h;
    const std::string target = c.target(h);
    const auto before = test::TreeSnapshot(h.dir.Path());
    const test::UtilRun r = test::RunUtilHere(h.env, {"export", "1", "-o", target});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vx-util export: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::TreeSnapshot(h.dir.Path()), before);
  }
}

// The new file replaces the one named only when committed; an output given
// up leaves the old file and nothing beside it; the replacement keeps the
// old file's permission bits.
TEST(UtilOutput, FileIsReplacedOnlyWhenCommitted) {
  OutputHost h;
  const Host host = LoadHost(h.env);
  const fs::path target = h.Out() / "gn.mbox";
  test::Spit(target.string(), "the last good backup\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const auto before = test::TreeSnapshot(h.dir.Path());
  {
    OutputFile f(target.string(), host);
    f.Write("half of a new ");
    EXPECT_EQ(test::Slurp(target.string()), "the last good backup\n");
  }  // given up: a failed write, an unreadable text
  EXPECT_EQ(test::TreeSnapshot(h.dir.Path()), before);
  {
    OutputFile f(target.string(), host);
    f.Write(std::string(100000, 'x'));
    f.Write("end\n");
    f.Commit();
  }
  EXPECT_EQ(test::Slurp(target.string()), std::string(100000, 'x') + "end\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 1u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(h.Out())) ++entries;
  EXPECT_EQ(entries, 2u);  // victim.txt and gn.mbox: no new file left beside
  // A new file where none was: created with the usual mode.
  const fs::path fresh = h.Out() / "fresh.mbox";
  OutputFile f(fresh.string(), host);
  f.Write("x");
  f.Commit();
  EXPECT_EQ(test::Slurp(fresh.string()), "x");
}

// An export whose text file is there but cannot be read (a directory in its
// place here; the board holding it is the real program's case) leaves FILE
// as it was; a missing text file is noted in its messages and FILE is
// replaced, since the mbox then holds all the area has.
TEST(UtilOutput, ExportReplacesTheFileOnlyWithTheWholeText) {
  OutputHost h;
  const fs::path target = h.Out() / "gn.mbox";
  test::Spit(target.string(), "the last good backup\n");
  const fs::path mes = h.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES");
  const std::string text = test::Slurp(mes.string());
  fs::remove(mes);
  fs::create_directory(mes);
  const test::UtilRun unread = test::RunUtilHere(h.env, {"export", "1", "-o", target.string()});
  EXPECT_NE(unread.status, 0);
  EXPECT_EQ(test::Slurp(target.string()), "the last good backup\n");
  fs::remove(mes);
  const test::UtilRun missing = test::RunUtilHere(h.env, {"export", "1", "-o", target.string()});
  EXPECT_EQ(missing.status, 53) << missing.err;
  EXPECT_NE(test::Slurp(target.string()).find("X-Veltrix-Text: 00001.MES unreadable (error 53)"),
            std::string::npos);
  test::Spit(mes.string(), text);
  const test::UtilRun whole = test::RunUtilHere(h.env, {"export", "1", "-o", target.string()});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(test::Slurp(target.string()), test::RunUtilHere(h.env, {"export", "1"}).out);
}

// Fault: read --raw passed a board user's escape sequences to the sysop's
// terminal. On a terminal the bytes are shown as `cat -v` shows them: the
// same stand-ins for all 256 byte values as cat itself prints.
TEST(UtilShown, StoredBytesOnATerminalAsCatShowsThem) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  all += "\x1b]52;c;cHduZWQ=\x07\x1b]0;title\x07\x1b[2J\x1bP$q m\x1b\\\r\n";
  test::TempDir dir;
  const fs::path in = dir.Path() / "bytes";
  test::Spit(in.string(), all);
  const std::string command = "cat -v " + in.string();
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string cat;
  std::array<char, 4096> buf{};
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) cat.append(buf.data(), n);
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(VisibleControls(all), cat);
  for (char c : VisibleControls(all))
    EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 32 && c < 127)) << int(c);
}

// Fault: the error lines of list, read, export, post, purge and areas printed
// the control bytes of a GTMDIR.BBS directory field as they were (an OSC
// title, a screen clear). Each line names the area's directory cleaned.
TEST(UtilShown, ErrorLinesCarryNoControlByteOfAHostPath) {
  OutputHost h;
  h.tree.AddAreaLine("EV", "C:\\GT\\\x1b]0;T\x07\x1b[2JZ9", "Evil");
  const std::vector<Args> commands = {
      {"list", "3"},  {"read", "3", "1"},      {"export", "3"},
      {"areas"},      {"purge", "3", "--keep", "1"}, {"post", "3", "--to", "all", "--subject", "x", "--from", "x"},
  };
  for (const Args& args : commands) {
    SCOPED_TRACE(args[0]);
    const test::UtilRun r = test::RunUtilHere(h.env, args, "text\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("C:\\GT\\Z9"), std::string::npos) << r.err;
    for (char c : r.err + r.out)
      EXPECT_TRUE(c == '\n' || c == '\t' || uint8_t(c) >= 32) << "byte " << int(c) << " in " << r.err;
  }
}

// Fault: a write to standard output that failed (a full disk) ended the
// command with 74 and nothing on standard error, so a cron job retried a post
// that had been saved. The line names the reason and what was done.
TEST(UtilLostOutput, TheLineNamesTheReasonAndWhatWasDone) {
  OutputHost h;
  h.tree.AddAreaLine("NO", "C:\\GT\\NONE", "Not there");
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    Args args;
    int status;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"list", "1"}, 74, "vx-util list: standard output could not be written (No space left "
                               "on device); the list is incomplete\n"},
           {{"post", "2", "--to", "all", "--subject", "Lost", "--from", "x"}, 74,
            "vx-util post: standard output could not be written (No space left on device); the "
            "message was posted\n"},
           // A failure of its own keeps its status; the line says only what was lost.
           {{"areas"}, 76, "vx-util areas: standard output could not be written (No space left on "
                           "device)\n"},
       }) {
    SCOPED_TRACE(c.args[0]);
    DescriptorOutput buffer(fd);
    std::ostream out(&buffer);
    std::istringstream in("text\n");
    std::ostringstream err;
    Io io{in, out, err, false, nullptr, false, &buffer};
    EXPECT_EQ(Main(c.args, h.env, io), c.status);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  close(fd);
  EXPECT_NE(test::RunUtilHere(h.env, {"list", "2"}).out.find("\tLost\t"), std::string::npos);
}

}  // namespace
}  // namespace vx::util
