// Terminal safety on the real vx: message texts, names, topics, area
// descriptions, user records and file records full of terminal attacks (OSC
// title and clipboard strings, colour and status report requests, DCS, APC,
// PM, SOS, C1 controls, cursor-save bombs, resets) are shown on every screen,
// and nothing but drawn cells and the renderer's own control sequences
// reaches the pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_pty.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What a stranger may put in a message to make a terminal act.
const std::vector<std::string>& Attacks() {
  static const std::vector<std::string> a = {
      "\x1b]0;PWNED-TITLE\x07",        // window title, BEL-terminated
      "\x1b]2;PWNED-TITLE2\x1b\\",     // window title, ST-terminated
      "\x1b]52;c;cHduZWQ=\x07",        // set the clipboard
      "\x1b]4;1;?\x07\x1b]10;?\x07",   // colour reports
      "\x1b]11;?\x1b\\",               // background colour report
      "\x1bP$q m\x1b\\",               // DECRQSS
      "\x1bP+q544e\x1b\\",             // terminfo query
      "\x1b_APC-STRING\x1b\\",         // APC
      "\x1b^PM-STRING\x1b\\",          // PM
      "\x1bXSOS-STRING\x1b\\",         // SOS
      "\x1b[6n\x1b[c\x1b[>c\x1b[21t",  // status, attributes, title report
      "\x1b[?1049l\x1b[?25h\x1b[2 q",  // modes and cursor shape
      "\x9b"
      "6n\x9d"
      "0;C1-TITLE\x9c",  // 8-bit CSI and OSC
      "\x90"
      "C1-DCS\x9c\x9e"
      "pm\x9c",  // 8-bit DCS and PM
      "\x05\x0e\x0f\x1b"
      "c\x1b#8",  // answerback, shifts, reset, fill
      Repeat("\x1b"
             "7",
             300) +
          Repeat("\x1b[s", 300) +
          Repeat("\x1b"
                 "8",
                 300),
      "\xc2\x9b"
      "6n\xc2\x9d"
      "0;U-TITLE\x07",  // C1 written as UTF-8
  };
  return a;
}

// Cuts or pads bytes into a record's text field.
template <size_t N>
void Raw(TextField<N>& f, const std::string& bytes) {
  for (size_t i = 0; i < N; ++i) f[i] = i < bytes.size() ? bytes[i] : ' ';
}

// A host whose every shown text holds attacks. The sysop's own name is clean
// so that start-up finds him.
struct AttackHost {
  AttackHost() : tree(dir.Path()) {
    const auto& a = Attacks();
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.WriteGtmDirLines(
        {"1 C:\\GT\\MSG1 " + a[0] + "General" + a[12], "2 C:\\GT\\MSG2 " + a[5] + a[13]});
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    for (size_t i = 0; i < a.size(); ++i) {
      UserRecord u = mkhost::MakeUser("x", int16_t(2000 + i));
      Raw(u.Name, a[i]);
      Raw(u.Home, a[(i + 3) % a.size()]);
      Raw(u.CBHandle, a[(i + 5) % a.size()]);
      tree.AddUser(u);
    }
    for (const char* area : {"C:\\GT\\MSG1", "C:\\GT\\MSG2"}) {
      tree.CreateArea(area, 0);
      for (size_t i = 0; i < a.size(); ++i) {
        const int n = int(i) + 1;
        MsgHeader h = mkhost::MakeMsg(n, "x", "Sam Sysop", "x");
        Raw(h.Sender, a[i]);
        Raw(h.Topic, a[(i + 1) % a.size()]);
        Raw(h.Date, a[(i + 2) % a.size()]);
        // A first line that differs in every cell from its neighbours' shows
        // in the output whole, as the renderer sends only changed cells.
        tree.AddMessage(area, h,
                        {std::string(12, char('A' + i)), a[i], a[(i + 7) % a.size()] + "end"});
      }
      tree.AddPointer(area, mkhost::MakePointer(1001, 1));
      tree.AddIndex(area, UserMsgIndexRecord{0x1b, 0x9b, 1001, 0});
    }
    for (size_t i = 0; i < a.size(); ++i) {
      FileRecord r;
      Raw(r.FileSpec, a[i]);
      Raw(r.FilePath, a[(i + 4) % a.size()]);
      tree.AddFile(r);
    }
  }

  std::vector<std::string> Env(const std::string& term = "xterm-256color",
                               const std::string& locale = "C.UTF-8") const {
    return {"GTPATH=C:\\GT",
            "STPATH=C:\\GT",
            "VX_DRIVE_C=" + dir.Path().string(),
            "TERM=" + term,
            "LANG=" + locale,
            "LC_ALL=" + locale,
            "HOME=" + dir.Path().string(),
            "PATH=/usr/bin:/bin",
            "VX_PRINTER=" + (dir.Path() / "printer.out").string()};
  }

  test::TempDir dir;
  mkhost::HostTree tree;
};

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F";

// Types keys one at a time, letting each screen arrive.
void Keys(PtyProgram& p, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    p.Type(k);
    p.Settle(80);
  }
}

std::string Findings(const std::string& out) {
  std::string s;
  for (const std::string& f : UnsafeSequences(out)) s += f + "\n";
  return s;
}

std::string Session() { return BuildDir() + "/vx"; }

struct TerminalKind {
  std::string term, locale;
};

// A terminal kind prints as its TERM and locale in failure reports.
void PrintTo(const TerminalKind& k, std::ostream* os) { *os << k.term << " " << k.locale; }

class TerminalSafetyOn : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(TerminalSafetyOn, NothingButCellsReachTheTerminalOnAnyScreen) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  AttackHost host;
  PtyProgram p(Session(), {"/m", "/n:Sam", "Sysop"}, host.Env(GetParam().term, GetParam().locale));
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  // Areas, file menu, the reader over every message, scan, print.
  Keys(p, {"1", "\r", "1\r", "1"});
  ASSERT_TRUE(p.WaitFor("T)ack")) << p.Output();
  for (size_t i = 0; i < Attacks().size(); ++i) Keys(p, {kUp});
  Keys(p, {kHome, "S", "1\r", kUp, kUp, kUp, kUp, "n", "P", kEnd, "x", "+", "-", "\x1b"});
  // The maintenance views.
  Keys(p,
       {"5", kUp, kUp, kUp, kEnd, "\x1b", "2", kUp, kEnd, "q", "3", kUp, kEnd, "\x1b", "4", "x"});
  // Back to the main menu: the user file view and the file library.
  Keys(p, {"p", "p\r"});
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  Keys(p, {"2"});
  for (size_t i = 0; i < Attacks().size(); ++i) Keys(p, {kDown, kRight});
  Keys(p, {"\x1b", "3"});
  for (size_t i = 0; i < Attacks().size(); ++i) Keys(p, {kUp});
  Keys(p, {"q", "q"});
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const std::string& out = p.Output();
  if (std::getenv("VX_PTY_DUMP")) std::fwrite(out.data(), 1, out.size(), stderr);
  EXPECT_EQ(Findings(out), "");
  // The attacks were drawn as cells (ESC as a glyph, the text after it as
  // itself), and the reader went through to the last message, whose first
  // line may come as one letter and a repeat.
  EXPECT_NE(out.find("]0;PWNED-TITLE"), std::string::npos) << "the topics were never drawn";
  const char last = char('A' + Attacks().size() - 1);
  EXPECT_TRUE(out.find(std::string(12, last)) != std::string::npos ||
              out.find(std::string(1, last) + "\x1b[11b") != std::string::npos)
      << "the reader never reached the last message";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalSafetyOn,
                         ::testing::Values(TerminalKind{"xterm-256color", "C.UTF-8"},
                                           TerminalKind{"xterm", "C"}),
                         [](const auto& info) {
                           return info.param.locale == "C" ? std::string("EightBit")
                                                           : std::string("Utf8");
                         });

// The last screen is printed to the normal screen on the way out: a report
// that shows a name typed on the command line must print it as cells too.
TEST(TerminalSafety, TheLastScreenPrintedAtTheEndCarriesNoSequence) {
  if (!fs::exists(Session())) GTEST_SKIP() << "no vx program beside the tests: " << Session();
  AttackHost host;
  PtyProgram p(Session(), {"/n:" + Attacks()[0] + Attacks()[12] + Attacks()[16]}, host.Env());
  const int status = p.WaitExit(15);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << p.Output();
  EXPECT_NE(p.Output().find("not found in User.CTL"), std::string::npos) << p.Output();
  EXPECT_EQ(Findings(p.Output()), "");
}

// The checker itself: each kind of unsafe output is found, drawn text and the
// renderer's own sequences are not.
TEST(TerminalSafety, CheckerTellsAttacksFromDrawing) {
  struct Case {
    std::string bytes;
    bool unsafe;
  };
  const Case cases[] = {
      {"\x1b[1;1H\x1b[0;37;40mHello \u2190]0;x\u2022\x1b[K\x1b[?25l\x1b(B\x1b[m\r\n\a", false},
      {"\x1b[?1049h\x1b[22;0;0t\x1b[4 q\x1b"
       "7\x1b"
       "8\x1b=\x1b>",
       false},
      {"\x1b]0;t\x07", true},
      {"\x1bPq\x1b\\", true},
      {"\x1b_a\x1b\\", true},
      {"\x1b^a\x1b\\", true},
      {"\x1b[6n", true},
      {"\x1b[c", true},
      {"\x1b[21t", true},
      {"\x9b", true},
      {"\xc2\x9d", true},
      {"\x05", true},
      {"\x1b"
       "c",
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(!UnsafeSequences(c.bytes).empty(), c.unsafe) << c.bytes;
}

}  // namespace
}  // namespace vx::hostile
