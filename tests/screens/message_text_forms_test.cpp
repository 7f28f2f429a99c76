// One stored text, three readers: the reader's screen, vx-util read and the
// text form a print command gets show the same characters of every line.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/records.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "reader/reader.h"
#include "util_run.h"

namespace vx::test {
namespace {

const std::string kArea = "C:\\GT\\MSG1";
const std::string kCtl = kArea + "\\message.ctl";

// Each line as stored and the characters all three show (UTF-8).
struct Line {
  std::string stored, shown;
};
const std::vector<Line> kLines = {
    {"A\x1b]0;t\x1b[31mHello", "AHello"},
    {"\x1b[[1m", ""},
    {"\x1b[[1;33mBright \x1b[[0mplain", "Bright plain"},
    {"a\x1b\x7f" "b \x1b[[[1m", "a\xe2\x8c\x82" "b 1m"},
};

// The lines of a text after its first `skip` lines, up to `count` of them.
std::vector<std::string> LinesOf(const std::string& text, size_t skip, size_t count) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  for (size_t i = 0; i < skip && std::getline(in, l); ++i) {
  }
  while (out.size() < count && std::getline(in, l)) out.push_back(l);
  return out;
}

TEST(MessageTextForms, ScreenReadAndPrintShowTheSameCharacters) {
  TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.WriteDefaultGtCnf(kArea);
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  tree.AddAreaLine("1", kArea, "Forms");
  tree.CreateArea(kArea, 0);
  std::vector<std::string> stored;
  std::vector<std::string> shown;
  for (const Line& l : kLines) {
    stored.push_back(l.stored);
    shown.push_back(l.shown);
  }
  tree.AddMessage(kArea, mkhost::MakeMsg(1, "Ann Writer", "All", "Forms"), stored);
  tree.AddPointer(kArea, mkhost::MakePointer(1001, 1));
  AreaEntry area;
  ParseAreaLine("1 " + kArea + " Forms", area);

  // The reader: the text starts on row 9.
  TestProgram p(tree.MakeEnv());
  EXPECT_FALSE(p.Call([&](Session& vx) {
    vx.UserName = "Sam Sysop";
    vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
    vx.areas = {area};
    std::string ctl = kCtl;
    std::string idx = " 1";
    RDmessageCtl(vx, ctl, idx);
  }));
  std::vector<std::string> rows;
  for (size_t i = 0; i < kLines.size(); ++i) rows.push_back(p.Row(9 + int(i)));
  EXPECT_EQ(rows, shown);

  // vx-util read: the text after the header's empty line.
  const UtilRun read = RunUtilHere(tree.MakeEnv(), {"read", "1", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(LinesOf(read.out.substr(read.out.find("\n\n") + 2), 0, kLines.size()), shown);

  // The print command: the text after the nine header lines.
  const std::string spooled = (dir.Path() / "spooled.txt").string();
  Env env = p.env;
  env.Set("VX_PRINTER", "|cat > '" + spooled + "'");
  std::unique_ptr<Printer> printer = MakePrinter(env);
  Platform plat{p.env, p.clock, p.runner, *printer};
  Session vx(p.con, plat);
  const std::string ctlBytes = tree.ReadBytes(kCtl);
  std::array<uint8_t, MsgHeader::kSize> record{};
  std::copy_n(ctlBytes.begin() + MsgHeader::kSize, MsgHeader::kSize, record.begin());
  p.Key("x");
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx, DecodeMsgHeader(record), kCtl, 1, AreaEntry{"GN", kArea, "General"}); }));
  EXPECT_EQ(LinesOf(tree.ReadBytes(spooled), 9, kLines.size()), shown);
}

}  // namespace
}  // namespace vx::test
