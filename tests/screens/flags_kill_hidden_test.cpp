// A kill removes only the blocks it was asked to: text that a board crash or
// another tool left behind a byte 26 stays byte for byte, whether the
// screen's K or vx-util's purge does the kill (both go through the same
// copy), so the sysop can still recover it and check still names the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"
#include "hostfiles/mestext.h"
#include "reader/reader.h"
#include "util_run.h"

namespace vx {
namespace {

// Messages 1 to 3 in 00001.MES, then a byte 26 and the block of a message 4
// whose record the board lost.
struct HiddenTextArea {
  HiddenTextArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(area);
    tree.AddAreaLine("1", area, "Hidden text");
    tree.CreateArea(area, 0);
    for (int n = 1; n <= 3; ++n)
      tree.AddMessage(area, mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Message"),
                      {"Text of " + std::to_string(n)});
    tree.AppendBytes(mes, "\x1a" + StartMarker(4) + "\r\nText of 4, behind the mark\r\n\x1a");
  }
  test::TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctl = area + "\\message.ctl";
  std::string mes = area + "\\GTMSGS\\00001.MES";
};

TEST(FlagsKill, KillKeepsTheBytesAfterByte26) {
  const struct {
    const char* what;
    std::function<void(HiddenTextArea&)> kill;  // kills message 1
  } cases[] = {
      {"K in the reader",
       [](HiddenTextArea& a) {
         test::TestProgram p(a.tree.MakeEnv());
         p.Key(" ");
         ASSERT_TRUE(p.Call([&](Session& vx) { KillMsg(vx, a.ctl, " 1", 1); }));
         EXPECT_FALSE(p.ended) << p.Dump();
       }},
      {"vx-util purge",
       [](HiddenTextArea& a) {
         const test::UtilRun r = test::RunUtilHere(a.tree.MakeEnv(), {"purge", "1", "--keep", "2"});
         EXPECT_EQ(r.status, 0) << r.err;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HiddenTextArea a;
    const std::string before = a.tree.ReadBytes(a.mes);
    const size_t from = before.find(StartMarker(1)), to = before.find(StartMarker(2));
    c.kill(a);
    EXPECT_EQ(a.tree.ReadBytes(a.mes), before.substr(0, from) + before.substr(to));
    const test::UtilRun check = test::RunUtilHere(a.tree.MakeEnv(), {"check", "1"});
    EXPECT_NE(check.out.find("text-hidden-by-eof"), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace vx
