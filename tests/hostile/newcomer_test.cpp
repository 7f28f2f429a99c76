// The real vx on a pseudo-terminal as a new user meets it: a name with
// accented letters on the command line, the file library while the board
// takes files.ctl, and keys that are no text as the first key of a header
// field; each case compares the host's bytes afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "hostile_pty.h"
#include "hostile_support.h"
#include "platform/file.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

std::string Session() { return BuildDir() + "/vx"; }

struct Host {
  test::SmallHost host;
  std::string Root() const { return fs::absolute(host.dir.Path()).string(); }
  std::vector<std::string> Env() const {
    return {"GTPATH=C:\\GT", "STPATH=C:\\GT", "VX_DRIVE_C=" + Root(), "TERM=xterm-256color",
            "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + Root(), "PATH=/usr/bin:/bin",
            "VX_EDITOR=true"};
  }
};

// Types each key and lets its screen arrive (a lone Esc needs the pause to
// be taken as Esc).
void Keys(PtyProgram& p, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    p.Type(k);
    p.Settle(100);
  }
}

TEST(NewcomerOnTheRealVx, AccentedNameOnTheCommandLineFindsItsUser) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  Host h;
  h.host.tree.AddUser(mkhost::MakeUser("J\x81rgen M\x81ller", 1002));
  const Snapshot before = Take(h.host.dir.Path());
  PtyProgram p(Session(), {"/n:j\xC3\xBCrgen"}, h.Env());
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  EXPECT_NE(p.Output().find("J\xC3\xBCrgen M\xC3\xBCller 1002"), std::string::npos) << p.Output();
  Keys(p, {"4"});
  const int st = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
}

// The name typed in capitals, accented ones included: the start-up search
// and the user view find the stored small letters, and the name is
// capitalised "Jürgen", never "JÜrgen" (no Ü is ever on the screen, as the
// stored name has none).
TEST(NewcomerOnTheRealVx, AccentedNameInCapitalsFindsItsUser) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  const struct {
    const char* tail;
    const char* shown;  // the user view's title, UTF-8
  } cases[] = {{"/n:J\xC3\x9CRGEN", "[J\xC3\xBCrgen]"}, {"/n:M\xC3\x9CLLER", "[M\xC3\xBCller]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Host h;
    h.host.tree.AddUser(mkhost::MakeUser("J\x81rgen M\x81ller", 1002));
    const Snapshot before = Take(h.host.dir.Path());
    PtyProgram p(Session(), {c.tail}, h.Env());
    ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
    EXPECT_NE(p.Output().find("J\xC3\xBCrgen M\xC3\xBCller 1002"), std::string::npos) << p.Output();
    p.Mark();
    Keys(p, {"2"});
    ASSERT_TRUE(p.WaitFor(c.shown)) << p.Output();
    EXPECT_TRUE(p.WaitFor("Name: J\xC3\xBCrgen M\xC3\xBCller")) << p.Output();
    p.Mark();
    Keys(p, {"q"});
    ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
    Keys(p, {"4"});
    const int st = p.WaitExit();
    ASSERT_TRUE(WIFEXITED(st)) << p.Output();
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(p.Output().find("\xC3\x9C"), std::string::npos) << p.Output();
    EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
  }
}

TEST(NewcomerOnTheRealVx, FileLibraryGoesOnWhileTheBoardHoldsFilesCtl) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  Host h;
  for (int n = 1; n <= 5; ++n) {
    FileRecord r;
    SetField(r.FileSpec, "UPLOAD" + std::to_string(n) + ".ZIP");
    h.host.tree.AddFile(r);
  }
  const Snapshot before = Take(h.host.dir.Path());
  PtyProgram p(Session(), {"/n:Sam", "Sysop"}, h.Env());
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  Keys(p, {"3"});
  ASSERT_TRUE(p.WaitFor("UPLOAD2.ZIP")) << p.Output();
  {
    Env env = h.host.tree.MakeEnv();
    HostFile board = HostFile::Open("C:\\GT\\files.ctl", Access::BinaryReadWriteExclusive, env);
    // Each key draws its record at once (no open waits a second for the
    // lock, none ends in a report).
    p.Mark();
    Keys(p, {"\x1b[A", "\x1b[A", "\x1b[F", "\x1b[B", "\x1b[H"});
    p.Settle(300);
    EXPECT_EQ(p.Output().find("PrintFields"), std::string::npos) << p.Output();
    EXPECT_EQ(p.WaitExit(0.2), -1) << "the view ended while the board held files.ctl";
    Keys(p, {"q"});
    EXPECT_TRUE(p.WaitFor("Main Menu", 3)) << p.Output();
  }
  Keys(p, {"4"});
  const int st = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(st)) << p.Output();
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadOnlyViolations(before, Take(h.host.dir.Path())), "");
}

// Esc before the topic and an Up arrow before the addressee of a reply: the
// saved records hold only what was typed after them.
TEST(NewcomerOnTheRealVx, EscAndArrowsAreNoTextInTheHeaderFields) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  Host h;
  PtyProgram p(Session(), {"/n:Sam", "Sysop"}, h.Env());
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  Keys(p, {"1", "1", "\r", "1"});
  ASSERT_TRUE(p.WaitFor("msg#:")) << p.Output();
  // A new message: addressee, Esc then the topic, both flag stops, "y", the
  // editor (true, which changes nothing), "s".
  Keys(p, {"e", "b", "o", "b", "\r", "\x1b", "L", "u", "n", "c", "h", "\r", "\r", "\r", "y", "\r"});
  ASSERT_TRUE(p.WaitFor("Abort; Save:")) << p.Output();
  p.Mark();
  Keys(p, {"s"});
  ASSERT_TRUE(p.WaitFor("msg#:")) << p.Output();
  // A reply to the message shown: Up before the addressee, Left before the
  // topic, both flag stops, "s" at the edit prompt, "s" at the save prompt.
  p.Mark();
  Keys(p, {"r", "\x1b[A", "a", "l", "\r", "\x1b[D", "R", "e", "\r", "\r", "\r", "s", "\r"});
  ASSERT_TRUE(p.WaitFor("Abort; Save:")) << p.Output();
  p.Mark();
  Keys(p, {"s"});
  ASSERT_TRUE(p.WaitFor("msg#:")) << p.Output();
  Keys(p, {"\x1b"});
  p.Settle(200);
  Keys(p, {"q"});
  EXPECT_EQ(p.WaitExit(), 0) << p.Output();
  const std::string ctl = h.host.tree.ReadBytes("C:\\GT\\MSG1\\message.ctl");
  ASSERT_EQ(test::RecordCount(ctl), 13u) << p.Output();
  EXPECT_EQ(FieldText(test::RecordAt(ctl, 11).Addressee), "Bob");
  EXPECT_EQ(FieldText(test::RecordAt(ctl, 11).Topic), "Lunch");
  EXPECT_EQ(FieldText(test::RecordAt(ctl, 12).Addressee), "Al");
  EXPECT_EQ(FieldText(test::RecordAt(ctl, 12).Topic), "Re");
}

}  // namespace
}  // namespace vx::hostile
