// Running commands: paths reach the program as exact arguments and shell
// characters in them run nothing; the editor and lister choices; the UTF-8
// round trip of the editor's text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "testfiles.h"
#include "platform/command.h"
#include "platform/env.h"
#include "platform/error.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

namespace fs = std::filesystem;

class PlatformCommand : public ::testing::Test {
 protected:
  PlatformCommand() : root(dir.Path().string()) {}
  // An executable script that records each argument it receives, one per
  // line in brackets.
  std::string Recorder() {
    std::string script = root + "/rec.sh";
    Spit(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + root + "/args'\n");
    chmod(script.c_str(), 0755);
    return script;
  }
  test::TempDir dir;
  std::string root;
};

TEST_F(PlatformCommand, PathsArePassedExactlyAndRunNothing) {
  const std::string evil = root + "/a b'c\";$(touch " + root + "/pwned)`touch " + root +
                           "/pwned2` && touch " + root + "/pwned3 | x > y";
  ShellRunner runner;
  runner.Run(Command{"'" + Recorder() + "' -u NONE", {"+7", evil, ""}});
  EXPECT_EQ(Slurp(root + "/args"), "[-u]\n[NONE]\n[+7]\n[" + evil + "]\n[]\n");
  EXPECT_FALSE(fs::exists(root + "/pwned"));
  EXPECT_FALSE(fs::exists(root + "/pwned2"));
  EXPECT_FALSE(fs::exists(root + "/pwned3"));
  EXPECT_FALSE(fs::exists(root + "/y"));
}

// vx ignores SIGXFSZ for itself; the editor and lister it runs must not
// inherit that (nor any other signal it ignores or holds off).
TEST_F(PlatformCommand, CommandsGetDefaultSignalHandling) {
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old);
  sigaction(SIGPIPE, &ign, nullptr);
  ShellRunner runner;
  runner.Run(Command{"sh -c 'grep ^SigIgn: /proc/$$/status > \"$1\"' sh", {root + "/ign"}});
  sigaction(SIGXFSZ, &old, nullptr);
  const std::string line = Slurp(root + "/ign");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << line;
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(PlatformCommand, ExitStatusIsReturnedNotRaisedAndBlankProgramRefused) {
  ShellRunner runner;
  int status = -1;
  EXPECT_EQ(ErrorOf([&] { status = runner.Run(Command{"false", {}}); }), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ErrorOf([&] { status = runner.Run(Command{"no-such-program-vx", {"x"}}); }), 0);
  EXPECT_EQ(status, 127);
  EXPECT_EQ(runner.Run(Command{"true", {}}), 0);
  // A blank program would make the shell run the first argument (the path).
  std::string script = Recorder();
  EXPECT_EQ(ErrorOf([&] { runner.Run(Command{"  ", {script}}); }), err::kIllegalFunction);
  EXPECT_FALSE(fs::exists(root + "/args"));
}

TEST_F(PlatformCommand, EditorAndListerChoices) {
  fs::create_directories(root + "/bin");
  Spit(root + "/bin/list", "#!/bin/sh\n");
  chmod((root + "/bin/list").c_str(), 0755);
  fs::create_directories(root + "/nolist");
  Spit(root + "/nolist/list", "not executable");
  struct Case {
    std::vector<std::string> env;
    std::string editor, lister;
  } cases[] = {
      {{}, "ne", "less"},
      {{"VX_EDITOR=vim -u NONE", "PAGER=more"}, "vim -u NONE", "more"},
      {{"VX_EDITOR=", "PATH=/nonexistent:" + root + "/bin"}, "ne", "list"},
      {{"PATH=" + root + "/nolist", "PAGER=most"}, "ne", "most"},
      {{"PATH=" + root + "/bin", "VX_LISTER=view -R"}, "ne", "view -R"},
  };
  for (const Case& c : cases) {
    Env env(c.env);
    Command ed = EditorCommand(env, "/h/x y.TMP");
    EXPECT_EQ(ed.program, c.editor);
    EXPECT_EQ(ed.args, (std::vector<std::string>{"+7", "/h/x y.TMP"}));
    Command ls = ListerCommand(env, "/h/nodelist.bbs");
    EXPECT_EQ(ls.program, c.lister);
    EXPECT_EQ(ls.args, std::vector<std::string>{"/h/nodelist.bbs"});
  }
}

TEST_F(PlatformCommand, LocaleIsUtf8) {
  struct Case {
    std::vector<std::string> env;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{"LANG=en_GB.UTF-8"}, true},
      {{"LANG=C.utf8"}, true},
      {{"LANG=de_DE.ISO-8859-1"}, false},
      {{"LANG=en_US.UTF-8", "LC_CTYPE=C"}, false},
      {{"LANG=C", "LC_CTYPE=", "LC_ALL=en_US.UTF-8"}, true},
      {{"LC_ALL=", "LC_CTYPE=fr_FR.UTF-8"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleIsUtf8(Env(c.env)), c.utf8) << ::testing::PrintToString(c.env);
}

TEST_F(PlatformCommand, EditorTextRoundTripThroughUtf8) {
  // The border line, a box corner, accented letters, control bytes and CR LF.
  const std::string cp437 = "\xC9\xCD\xCD\xBB\r\nCaf\x82 \x84\r\n\x1a\x01\t\x7f\r\n";
  const std::string path = root + "/00001.TMP";
  Spit(path, cp437);
  FileCp437ToUtf8(path, root + "/tempfile.vx");
  const std::string utf8 = Slurp(path);
  EXPECT_EQ(utf8.substr(0, 14), "\u2554\u2550\u2550\u2557\r\n");
  EXPECT_NE(utf8.find("Caf\u00e9 \u00e4\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\n\x1a\x01\t\x7f\r\n"), std::string::npos);
  // The editor appends a line with a byte that is not UTF-8; it is kept.
  Spit(path, utf8 + "\xFF\r\n");
  FileUtf8ToCp437(path, root + "/tempfile.vx");
  EXPECT_EQ(Slurp(path), cp437 + "\xFF\r\n");
}

}  // namespace
}  // namespace vx
