// The real vx on a 256-colour pseudo-terminal: the main menu's yellow frame
// and the user view's yellow-on-brown frame arrive as the 256-colour palette's
// entries (brown 130), never as the theme's ANSI colours.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "hostile_pty.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

TEST(Palette, RealVxDrawsBrownAs256ColourEntry) {
  const std::string vx = BuildDir() + "/vx", mkhost = BuildDir() + "/vx-mkhost";
  if (!fs::exists(vx) || !fs::exists(mkhost)) GTEST_SKIP() << "no vx and vx-mkhost in " << BuildDir();
  test::TempDir dir;
  const std::string root = dir.Path().string();
  ASSERT_EQ(std::system(("'" + mkhost + "' '" + root + "' >/dev/null").c_str()), 0);
  PtyProgram p(vx, {"/n:Sam", "Sysop"},
               {"GTPATH=C:\\GT", "STPATH=C:\\GT", "VX_DRIVE_C=" + root, "TERM=xterm-256color",
                "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + root, "PATH=/usr/bin:/bin"});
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

}  // namespace
}  // namespace vx::hostile
