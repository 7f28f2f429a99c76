// The demo host as a newcomer meets it: the program, headless, opens every
// demo area for the sysop and shows the message the sysop's pointer names.
#include <gtest/gtest.h>

#include <string>

#include "builder.h"
#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/recordfile.h"
#include "platform/textfile.h"

namespace vx::test {
namespace {

TEST(MkhostTour, EveryDemoAreaOpensInTheReader) {
  TempDir dir;
  mkhost::WriteDemoHost(dir.Path());
  const Env env = mkhost::HostTree(dir.Path()).MakeEnv();
  TextReader in = TextReader::Open("C:\\GT\\GTMDIR.BBS", Access::TextInputDenyWrite, env);
  int n = 0;
  while (!in.Eof()) {
    AreaEntry a;
    ASSERT_TRUE(ParseAreaLine(in.ReadLine(), a));
    ++n;
    // The topic of the message at the sysop's pointer (record 1 in the demo).
    HostFile ctl = HostFile::Open(AreaDirectory(a, "\\message.ctl"), Access::BinaryReadDenyWrite, env);
    const std::string topic = FieldText(ReadMsgHeader(ctl, 128).Topic);
    ctl.Close();

    TestProgram p(env);
    p.Key("1").Text(std::to_string(n)).Enter().Key("1");
    EXPECT_FALSE(p.Run("/n:Sam Sysop")) << "area " << n << "\n" << p.Dump();
    EXPECT_FALSE(p.ScreenHas("Error#")) << "area " << n << "\n" << p.Dump();
    EXPECT_TRUE(p.ScreenHas(topic)) << "area " << n << " topic " << topic << "\n" << p.Dump();
  }
  EXPECT_EQ(n, 7);
}

}  // namespace
}  // namespace vx::test
