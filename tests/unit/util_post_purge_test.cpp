// vx-util post and purge, run in-process through vx::util::Main: the block
// post writes is the screen's save's for the same text, the record is the
// entry form's, refused input and a held message.ctl write nothing; purge
// by age and by count spares sticky and no-kill messages and those whose
// date cannot be read, a dry run changes nothing, each text file is
// rewritten once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "mesfiles.h"
#include "ops/text.h"
#include "platform/file.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG1";

using test::UtilRun;

UtilRun RunUtil(const Env& env, const Args& argv, const std::string& input = "") {
  return test::RunUtilHere(env, argv, input);
}

// 25 messages over three text files from Ann to Joe; the sysop first with
// privilege "0". Messages 1-10 are from 2020, 3 has a date no one can read,
// the rest are from 2079; 4 is sticky, 6 no-kill.
struct UtilArea {
  UtilArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("1", kArea, "Util area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 25; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic " + std::to_string(n),
                                    n == 3 ? "xx-yy-zz" : n <= 10 ? "01-15-20" : "06-01-79");
      if (n == 4) h.MsgFlags = 1;
      if (n == 6) h.PermPvt = 2;
      tree.AddMessage(kArea, h, {"Text of " + std::to_string(n)});
    }
    tree.AddPointer(kArea, mkhost::MakePointer(1001, 1));
  }
  std::string Read(const std::string& host) const { return tree.ReadBytes(host); }
  std::string Ctl() const { return Read(kArea + "\\message.ctl"); }
  MsgHeader Record(int i) const {
    const std::string ctl = Ctl();
    std::array<uint8_t, 128> r{};
    std::copy_n(ctl.begin() + long(i) * 128, 128, r.begin());
    return DecodeMsgHeader(r);
  }
  std::vector<std::string> Block(int n) const {
    const test::TextScan s = test::ScanMesBytes(Read(AreaPaths(kArea).Mes(n)), FileNumber(n));
    for (const test::TextBlock& b : s.blocks)
      if (b.number == n) return b.lines;
    return {};
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

TEST(UtilPost, AppendsTheScreensBlockAndTheFormsRecord) {
  UtilArea a;
  const UtilRun r = RunUtil(a.tree.MakeEnv(),
                        {"post", "1", "--to", "joe user", "--subject",
                         "A subject far longer than thirty characters"},
                        "Hello\nCaf\xc3\xa9 \xe2\x80\xa2 done\r\nlast line without an end");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "26\n");
  const MsgHeader h = a.Record(26);
  EXPECT_EQ(h.MsgNum, 26);
  EXPECT_EQ(FieldText(h.Sender), "Sam Sysop");
  EXPECT_EQ(FieldText(h.Addressee), "Joe User");
  // Cut to 30 and stored as the form stores a topic: NUL-padded, the last
  // byte a blank.
  EXPECT_EQ(FieldBytes(h.Topic), "A subject far longer than thir ");
  EXPECT_TRUE(std::regex_match(FieldText(h.Date), std::regex("[0-9]{2}-[0-9]{2}-[0-9]{2}")));
  EXPECT_TRUE(std::regex_match(FieldText(h.MsgTime), std::regex("[0-9]{2}:[0-9]{2}")));
  EXPECT_GE(h.Weekday, 1);
  EXPECT_LE(h.Weekday, 7);
  EXPECT_EQ(h.Deleted, 0);
  EXPECT_EQ(a.Block(26), (std::vector<std::string>{ops::BorderLine(), "Hello", "Caf\x82 o done",
                                                    "last line without an end", "",
                                                    std::string(ops::kTitleLine)}));
  const std::string mes = a.Read(kArea + "\\GTMSGS\\00003.MES");
  EXPECT_EQ(mes.substr(mes.size() - 2), "\r\n");

  // The screen's save of the same text writes the same block.
  UtilArea b;
  test::TestProgram p(b.tree.MakeEnv());
  p.runner.action = [](const vx::Command& c) {
    if (c.args.size() == 2)
      std::ofstream(c.args[1], std::ios::binary | std::ios::app)
          << "Hello\r\nCaf\x82 o done\r\nlast line without an end\r\n";
  };
  p.Key("1").Text("1").Enter().Key("1");
  p.Key("E").Text("joe user").Enter().Text("Topic").Enter().Enter().Enter().Text("y").Enter();
  p.Key("s").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_EQ(b.Block(26), a.Block(26));

  const UtilRun j = RunUtil(a.tree.MakeEnv(), {"post", "1", "--to", "Ann", "--subject", "s", "--json",
                                           "--from", "cron job"},
                        "x\n");
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out, "{\"area\":1,\"number\":27}\n");
  EXPECT_EQ(FieldText(a.Record(27).Sender), "Cron Job");
}

// Record 0 marked killed is the template of every new message; a post is
// live all the same: the number it prints is a message every reader shows.
TEST(UtilPost, KilledTemplateRecordStillPostsALiveMessage) {
  UtilArea a;
  std::string ctl = a.Ctl();
  ctl[0] = 1;  // record 0's Deleted byte
  a.tree.WriteBytes(kArea + "\\message.ctl", ctl);
  const UtilRun r = RunUtil(a.tree.MakeEnv(), {"post", "1", "--to", "all", "--subject", "News"}, "x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "26\n");
  EXPECT_EQ(a.Record(26).Deleted, 0);
  EXPECT_EQ(a.Record(0).Deleted, 1);  // the template itself is left as it is
  const UtilRun list = RunUtil(a.tree.MakeEnv(), {"list", "1", "--json"});
  EXPECT_NE(list.out.find("{\"number\":26,\"killed\":false,"), std::string::npos) << list.out;
}

// A text of 1 MB with a line of 100 KB in it goes through whole.
TEST(UtilPost, LargeTextsAndLongLines) {
  UtilArea a;
  std::string text(100 * 1024, 'w');
  text += "\n";
  while (text.size() < 1024 * 1024) text += "a line of a long bulletin\n";
  const UtilRun r = RunUtil(a.tree.MakeEnv(), {"post", "1", "--to", "all", "--subject", "big"}, text);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> block = a.Block(26);
  ASSERT_GT(block.size(), 3u);
  EXPECT_EQ(block[1], std::string(100 * 1024, 'w'));
  size_t bytes = 0;
  for (size_t i = 1; i + 2 < block.size(); ++i) bytes += block[i].size() + 1;
  EXPECT_EQ(bytes, text.size());
}

TEST(UtilPost, RefusedInputAndAHeldControlFileWriteNothing) {
  struct Case {
    std::string name;
    Args argv;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"NUL in the text", {"post", "1", "--to", "x", "--subject", "s"}, std::string("a\0b", 3), 2},
      {"byte 26 in the text", {"post", "1", "--to", "x", "--subject", "s"}, "a\x1a" "b", 2},
      {"destination outside a network area",
       {"post", "1", "--to", "x", "--subject", "s", "--net", "1", "--node", "2"}, "a", 2},
      {"no addressee", {"post", "1", "--subject", "s"}, "a", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UtilArea a;
    const std::string ctl = a.Ctl(), mes = a.Read(kArea + "\\GTMSGS\\00003.MES");
    const UtilRun r = RunUtil(a.tree.MakeEnv(), c.argv, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err, "");
    EXPECT_EQ(a.Ctl(), ctl);
    EXPECT_EQ(a.Read(kArea + "\\GTMSGS\\00003.MES"), mes);
  }
  UtilArea a;
  const std::string ctl = a.Ctl();
  HostFile held = HostFile::OpenNative(a.tree.Native(kArea + "\\message.ctl").string(),
                                       Access::BinaryReadWriteExclusive);
  const UtilRun r = RunUtil(a.tree.MakeEnv(), {"post", "1", "--to", "x", "--subject", "s"}, "a\n");
  held.Close();
  EXPECT_EQ(r.status, 70) << r.err;
  EXPECT_EQ(a.Ctl(), ctl);
}

TEST(UtilPurge, ByAgeAndByCountSparingWhatMayNotGo) {
  struct Case {
    std::string name;
    Args options;
    std::vector<int> killed;
  };
  const std::vector<Case> cases = {
      {"older than 30 days", {"--older-than", "30"}, {1, 2, 5, 7, 8, 9, 10}},
      {"all but the newest 20", {"--keep", "20"}, {1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UtilArea a;
    Args dry = {"purge", "1", "--dry-run"};
    dry.insert(dry.end(), c.options.begin(), c.options.end());
    const std::string ctl = a.Ctl(), mes1 = a.Read(kArea + "\\GTMSGS\\00001.MES");
    const UtilRun d = RunUtil(a.tree.MakeEnv(), dry);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(a.Ctl(), ctl);
    EXPECT_EQ(a.Read(kArea + "\\GTMSGS\\00001.MES"), mes1);
    for (int n : c.killed)
      EXPECT_NE(d.out.find("kill\t" + std::to_string(n) + "\t"), std::string::npos) << n;

    Args real = {"purge", "1"};
    real.insert(real.end(), c.options.begin(), c.options.end());
    const UtilRun r = RunUtil(a.tree.MakeEnv(), real);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n = 1; n <= 25; ++n) {
      const bool killed = std::find(c.killed.begin(), c.killed.end(), n) != c.killed.end();
      EXPECT_EQ(a.Record(n).Deleted, killed ? 1 : 0) << n;
      EXPECT_EQ(a.Block(n).empty(), killed) << n;
      if (killed) {
        EXPECT_NE(r.out.find("killed\t" + std::to_string(n) + "\t"), std::string::npos) << n;
      }
    }
    EXPECT_NE(r.out.find(", 1 text files rewritten\n"), std::string::npos) << r.out;
    if (c.options[0] == "--older-than") {
      EXPECT_NE(r.out.find("spared\t3\t"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\tunreadable date\n"), std::string::npos) << r.out;
    }
  }
  UtilArea a;
  const UtilRun j = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "24", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out,
            "{\"area\":1,\"number\":1,\"action\":\"killed\",\"date\":\"01-15-20\",\"sender\":\"Ann Writer\","
            "\"topic\":\"Topic 1\"}\n"
            "{\"summary\":\"purge\",\"area\":1,\"dry_run\":false,\"killed\":1,\"spared\":0,\"sticky\":0,"
            "\"no_kill\":0,\"unreadable_date\":0,\"kept\":24,\"gone\":0,\"files_rewritten\":1}\n");
  EXPECT_EQ(RunUtil(a.tree.MakeEnv(), {"purge", "1"}).status, 2);
}

}  // namespace
}  // namespace vx::util
