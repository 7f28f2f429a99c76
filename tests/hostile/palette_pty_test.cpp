// The real vx on pseudo-terminals of 256 and of 8 colours. On 256 colours
// the main menu's yellow frame and the user view's yellow-on-brown frame
// arrive as the 256-colour palette's entries (brown 130), never as the
// theme's ANSI colours, also where VX_COLORS=256 raises an xterm entry that
// claims 8. On TERM=xterm (8 colours) the colours read back from the bytes
// show no glyph in its background's hue on any screen a sysop passes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_screen.h"
#include "harness.h"
#include "hostile_pty.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

// A demo tree and the environment vx runs in on it, with the terminal type
// and settings given.
struct DemoRun {
  explicit DemoRun(const std::vector<std::string>& terminal) : root(dir.Path().string()) {
    env = {"GTPATH=C:\\GT", "STPATH=C:\\GT", "VX_DRIVE_C=" + root, "LANG=C.UTF-8",
           "LC_ALL=C.UTF-8", "HOME=" + root, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), terminal.begin(), terminal.end());
  }
  bool Ready() const { return fs::exists(vx) && fs::exists(mkhost); }
  int Write() const { return std::system(("'" + mkhost + "' '" + root + "' >/dev/null").c_str()); }
  const std::string vx = BuildDir() + "/vx", mkhost = BuildDir() + "/vx-mkhost";
  test::TempDir dir;
  std::string root;
  std::vector<std::string> env;
};

TEST(Palette, RealVxDrawsBrownAs256ColourEntry) {
  // TERM=xterm-256color, and plain xterm raised by VX_COLORS=256.
  const std::vector<std::vector<std::string>> terminals = {{"TERM=xterm-256color"},
                                                           {"TERM=xterm", "VX_COLORS=256"}};
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.back());
    DemoRun run(terminal);
    if (!run.Ready()) GTEST_SKIP() << "no vx and vx-mkhost in " << BuildDir();
    ASSERT_EQ(run.Write(), 0);
    PtyProgram p(run.vx, {"/n:Sam", "Sysop"}, run.env);
    ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
    p.Settle();
    // The main menu's frame: 15 on 14, white on yellow.
    EXPECT_TRUE(Has(p.Output(), "\x1b[38;5;231m")) << p.Output();
    EXPECT_TRUE(Has(p.Output(), "48;5;227m")) << p.Output();
    p.Mark();
    p.Type("2");
    ASSERT_TRUE(p.WaitFor("Sam Sysop")) << p.Output();
    p.Settle();
    const std::string view = p.Output();
    // The user view's frame and record: 14 on 6, yellow on brown.
    EXPECT_TRUE(Has(view, "48;5;130m")) << view;
    EXPECT_FALSE(Has(view, "\x1b[43m")) << "brown sent as the theme's yellow";
    EXPECT_FALSE(Has(view, "\x1b[33m")) << "brown sent as the theme's yellow";
    p.Type("q");
    p.Settle();
    p.Type("q");
    const int status = p.WaitExit();
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  }
}

// The glyphs of a drawn screen that stand in their background's hue, one
// line each ("row,col 'c' 3 on 3"). On 8 colours a colour is its number
// (bold only brightens it); the terminal's defaults are 7 on 0.
std::vector<std::string> SameHue(const test::DrawnScreen& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Cols(); ++c) {
      const test::DrawnCell& cell = s.At(r, c);
      if (cell.ch == U' ') continue;
      const int fg = cell.fg < 0 ? 7 : cell.fg, bg = cell.bg < 0 ? 0 : cell.bg;
      if ((fg & 7) == (bg & 7))
        out.push_back(std::to_string(r) + "," + std::to_string(c) + " " + std::to_string(fg) + " on " +
                      std::to_string(bg));
    }
  return out;
}

// xterm as Debian starts it (TERM=xterm, 8 colours): the menus, the user
// view's and the area list's yellow on brown, the reader on the colour
// message, each read back cell by cell from the bytes vx sent. No glyph is
// drawn in its background's hue; yellow on brown arrives as black on
// yellow (ANSI 3), the table's substitute.
TEST(Palette, RealVxOnXtermDrawsNoGlyphInItsBackgroundsHue) {
  DemoRun run({"TERM=xterm"});
  if (!run.Ready()) GTEST_SKIP() << "no vx and vx-mkhost in " << BuildDir();
  ASSERT_EQ(run.Write(), 0);
  PtyProgram p(run.vx, {"/n:Sam", "Sysop"}, run.env);
  test::DrawnScreen drawn;
  size_t fed = 0;
  // Types keys, waits for text and the screen to settle, and brings the
  // model up to date with every byte sent so far.
  auto step = [&](const std::string& keys, const std::string& until) {
    p.Mark();
    p.Type(keys);
    const bool seen = p.WaitFor(until);
    p.Settle();
    drawn.Feed(std::string_view(p.Output()).substr(fed));
    fed = p.Output().size();
    return seen;
  };
  struct Screen {
    const char* keys;
    const char* until;  // text on the screen once it is drawn
  } screens[] = {
      {"", "Please select:"},           // the main menu: 15 on 14
      {"2", "Sam Sysop"},               // the user view: 14 on 6
      {"q", "Please select:"},
      {"1", "Number of directories:"},  // the area list: 14 on 6
      {"1\r", "1.  Read messages"},      // the file menu
      {"1", "msg#:"},                     // the reader on message 1
      {"3\r", "Bright yellow"},          // the colour message
  };
  for (const Screen& sc : screens) {
    SCOPED_TRACE(sc.until);
    ASSERT_TRUE(step(sc.keys, sc.until)) << p.Output();
    EXPECT_TRUE(drawn.Unknown().empty()) << drawn.Unknown().front();
    const std::vector<std::string> bad = SameHue(drawn);
    EXPECT_TRUE(bad.empty()) << bad.size() << " glyphs in their background's hue, first " << bad.front()
                             << "\n" << drawn.Row(bad.empty() ? 1 : std::stoi(bad.front()));
    if (std::string(sc.until) != "Sam Sysop") continue;
    // The user view's record, yellow on brown on the PC: black on ANSI 3.
    const auto [row, col] = drawn.Find("Sam Sysop");
    ASSERT_GT(row, 0);
    EXPECT_EQ(drawn.At(row, col).fg, 0);
    EXPECT_EQ(drawn.At(row, col).bg, 3);
    EXPECT_FALSE(drawn.At(row, col).bold);
  }
  EXPECT_FALSE(Has(p.Output(), "38;5;")) << "256-colour sequences sent to an 8-colour entry";
  p.Type("\x1b");
  p.Settle();
  p.Type("q");
  const int status = p.WaitExit();
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
}

}  // namespace
}  // namespace vx::hostile
