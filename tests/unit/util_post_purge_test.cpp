// vx-util post and purge, run in-process through vx::util::Main: the block
// post writes is the screen's save's for the same text, the record is the
// entry form's, refused input and a held message.ctl write nothing; purge
// by age and by count spares sticky and no-kill messages and those whose
// date cannot be read, a dry run changes nothing, each text file is
// rewritten once; every rule is decided again under the kill's lock when
// the board changes or renumbers the area between the listing and the
// kill; the dry run and the real run agree on the files they rewrite and
// name those with bytes behind a byte 26, whose live texts survive.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_pack.h"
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
            "\"no_kill\":0,\"unreadable_date\":0,\"kept\":24,\"gone\":0,\"changed_meanwhile\":0,\"files_rewritten\":1}\n");
  EXPECT_EQ(RunUtil(a.tree.MakeEnv(), {"purge", "1"}).status, 2);
}

// ---- purge against a board that changes the area meanwhile ----

// 30 messages, NumberBase 0, each with the topic "M<n>" and the text
// "Text of M<n>" so a message is known whatever number it carries later:
// 1-10 killed long ago (no text), 11-25 from 2020, 26-30 from 2079.
struct ChangingArea {
  ChangingArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("1", kArea, "Changing area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 30; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "All", "M" + std::to_string(n),
                                    n <= 25 ? "01-15-20" : "06-01-79");
      h.Deleted = n <= 10;
      tree.AddMessage(kArea, h, {"Text of M" + std::to_string(n)}, n > 10);
    }
  }
  fs::path AreaDir() const { return tree.Native(kArea); }
  // Rewrites the record that carries topic through edit.
  void Edit(const std::string& topic, const std::function<void(MsgHeader&)>& edit) {
    std::string ctl = tree.ReadBytes(kArea + "\\message.ctl");
    for (size_t at = 128; at + 128 <= ctl.size(); at += 128) {
      std::array<uint8_t, 128> r{};
      std::copy_n(ctl.begin() + long(at), 128, r.begin());
      MsgHeader h = DecodeMsgHeader(r);
      if (FieldText(h.Topic) != topic) continue;
      edit(h);
      EncodeMsgHeader(h, r);
      std::copy(r.begin(), r.end(), ctl.begin() + long(at));
    }
    tree.WriteBytes(kArea + "\\message.ctl", ctl);
  }
  // The topics of the live records in their order; each must have its own
  // text under the number it carries now, or the topic is marked "!".
  std::vector<std::string> Live() const {
    const std::string ctl = tree.ReadBytes(kArea + "\\message.ctl");
    std::vector<std::string> live;
    for (size_t at = 128; at + 128 <= ctl.size(); at += 128) {
      std::array<uint8_t, 128> r{};
      std::copy_n(ctl.begin() + long(at), 128, r.begin());
      const MsgHeader h = DecodeMsgHeader(r);
      if (h.Deleted == 1) continue;
      const std::string topic = FieldText(h.Topic);
      const test::TextScan s = test::ScanMesBytes(
          tree.ReadBytes(AreaPaths::OfMessageCtl(kArea + "\\message.ctl").Mes(h.MsgNum)), FileNumber(h.MsgNum));
      const test::TextBlock* b = nullptr;
      for (const test::TextBlock& x : s.blocks)
        if (x.number == h.MsgNum && !b) b = &x;
      const bool own = b && b->lines == std::vector<std::string>{"Text of " + topic};
      live.push_back(own ? topic : topic + "!");
    }
    return live;
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

// "M<n>" for each n of the ranges, in order.
std::vector<std::string> Topics(const std::vector<std::pair<int, int>>& ranges) {
  std::vector<std::string> v;
  for (const auto& [from, to] : ranges)
    for (int n = from; n <= to; ++n) v.push_back("M" + std::to_string(n));
  return v;
}

// Runs the purge with change made between its listing and its kill: the
// test holds message.ctl as a reader does (read, deny write), so the
// listing reads it while the kill's exclusive open waits; once the listing
// has closed the file, the change is made and the file let go.
UtilRun PurgeChangedMeanwhile(const ChangingArea& a, const Args& argv,
                              const std::function<void()>& change) {
  const std::string ctl = a.tree.Native(kArea + "\\message.ctl").string();
  HostFile held = HostFile::OpenNative(ctl, Access::BinaryReadDenyWrite);
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, ctl.c_str(), IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
  UtilRun r;
  std::thread purge([&] { r = RunUtil(a.tree.MakeEnv(), argv); });
  pollfd p{watch, POLLIN, 0};
  const bool listed = poll(&p, 1, 10000) == 1;
  if (listed) change();
  held.Close();
  purge.join();
  close(watch);
  EXPECT_TRUE(listed) << "the purge never read message.ctl";
  return r;
}

// Fault: the purge killed the numbers it had listed, judging under the lock
// only stickiness, no-kill and age, so after the board packed the area
// between the listing and the kill, --keep 5 killed the newest messages the
// numbers then named, and a newest one the board killed meanwhile left
// fewer than 5. Every rule is now decided on the records under the lock.
TEST(UtilPurge, ChangeBetweenListingAndKillKilledMessagesNotDueToGo) {
  struct Case {
    std::string name;
    Args options;
    std::function<void(ChangingArea&)> change;
    std::vector<std::string> live;  // afterwards, in record order
    std::string summaryHas;
  };
  auto pack = [](ChangingArea& a) { EXPECT_EQ(test::PackArea(a.AreaDir()), 10); };
  const std::vector<Case> cases = {
      {"keep 5, the board packs the area", {"--keep", "5"}, pack,
       Topics({{11, 20}, {26, 30}}),
       "5 killed, 0 spared (0 sticky, 0 no-kill, 0 unreadable date), 5 kept, 5 gone meanwhile, "
       "5 spared because they changed meanwhile, 1 text files rewritten"},
      {"older than 30 days, the board packs the area", {"--older-than", "30"}, pack,
       Topics({{11, 20}, {26, 30}}),
       "5 killed, 0 spared (0 sticky, 0 no-kill, 0 unreadable date), 5 kept, 5 gone meanwhile, "
       "5 spared because they changed meanwhile, 1 text files rewritten"},
      {"keep 5, the board kills one of the newest",
       {"--keep", "5"},
       [](ChangingArea& a) { a.Edit("M28", [](MsgHeader& h) { h.Deleted = 1; }); },
       {"M25", "M26", "M27", "M29", "M30"},
       "14 killed, 0 spared (0 sticky, 0 no-kill, 0 unreadable date), 5 kept, "
       "1 spared because they changed meanwhile, 2 text files rewritten"},
      {"older than 30 days, the board makes one sticky and one no-kill",
       {"--older-than", "30"},
       [](ChangingArea& a) {
         a.Edit("M12", [](MsgHeader& h) { h.MsgFlags = 1; });
         a.Edit("M13", [](MsgHeader& h) { h.PermPvt = 2; });
       },
       Topics({{12, 13}, {26, 30}}),
       "13 killed, 2 spared (1 sticky, 1 no-kill, 0 unreadable date), 5 kept, "
       "2 spared because they changed meanwhile, 2 text files rewritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangingArea a;
    Args argv = {"purge", "1"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const UtilRun r = PurgeChangedMeanwhile(a, argv, [&] { c.change(a); });
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> live = a.Live();
    EXPECT_EQ(live, c.live) << r.out;
    EXPECT_NE(r.out.find("area 1: " + c.summaryHas + "\n"), std::string::npos) << r.out;
    const UtilRun check = RunUtil(a.tree.MakeEnv(), {"check", "1"});
    EXPECT_EQ(check.out.find("error "), std::string::npos) << check.out;
  }
}

// ---- purge and text files: missing ones, bytes behind a byte 26 ----

// The lines of a purge's output that name a text file with bytes behind a
// byte 26, and the summary's count of files rewritten.
struct FilesSaid {
  std::vector<std::string> hidden;
  std::string rewritten;
};
FilesSaid FilesOf(const std::string& out) {
  FilesSaid f;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("hidden\t", 0) == 0) f.hidden.push_back(l);
    const size_t at = l.find(" text files rewritten");
    if (l.rfind("area ", 0) == 0 && at != std::string::npos)
      f.rewritten = l.substr(l.rfind(", ", at) + 2, at - l.rfind(", ", at) - 2);
  }
  return f;
}

// Fault: the dry run counted every text file of the messages due to go as
// rewritten, while the real run does not rewrite a missing one (its records
// are only marked). Both runs also name each file they rewrite that holds
// bytes behind a byte 26, which the copy keeps and no reader sees.
TEST(UtilPurge, DryRunAndRealRunAgreeOnTheTextFilesTheyRewrite) {
  struct Case {
    std::string name;
    std::function<void(UtilArea&)> prepare;
    std::string rewritten;
    std::vector<std::string> hidden;
  };
  const std::string hidden2 =
      "hidden\tC:\\GT\\MSG1\\GTMSGS\\00002.MES\tbytes after a byte 26 that no reader sees "
      "(vx-util check: text-hidden-by-eof)";
  const std::vector<Case> cases = {
      {"every text file there", [](UtilArea&) {}, "3", {}},
      {"the first text file missing",
       [](UtilArea& a) { fs::remove(a.tree.Native(kArea + "\\GTMSGS\\00001.MES")); }, "2", {}},
      {"bytes behind a byte 26 in the second",
       [](UtilArea& a) {
         const std::string p = kArea + "\\GTMSGS\\00002.MES";
         a.tree.WriteBytes(p, a.Read(p) + "\x1a" "old bytes\r\n");
       },
       "3", {hidden2}},
      {"a run of byte 26 ending the second hides nothing",
       [](UtilArea& a) {
         const std::string p = kArea + "\\GTMSGS\\00002.MES";
         a.tree.WriteBytes(p, a.Read(p) + "\x1a\x1a\x1a");
       },
       "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UtilArea a;
    c.prepare(a);
    const UtilRun dry = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const UtilRun real = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1"});
    ASSERT_EQ(real.status, 0) << real.err;
    for (const UtilRun* run : {&dry, &real}) {
      const FilesSaid said = FilesOf(run->out);
      EXPECT_EQ(said.rewritten, c.rewritten) << run->out;
      EXPECT_EQ(said.hidden, c.hidden) << run->out;
    }
  }
  UtilArea a;
  const std::string p = kArea + "\\GTMSGS\\00002.MES";
  a.tree.WriteBytes(p, a.Read(p) + "\x1a" "old bytes\r\n");
  const UtilRun j = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1", "--json", "--dry-run"});
  EXPECT_NE(j.out.find("{\"area\":1,\"hidden_text\":\"C:\\\\GT\\\\MSG1\\\\GTMSGS\\\\00002.MES\"}\n"),
            std::string::npos) << j.out;
}

// Fault: the kill's copy stopped at a byte 26, so a purge in a file whose
// live messages' blocks stood behind one (a board crash, another tool)
// destroyed their texts. The bytes behind it are copied as they are: no
// reader sees them before or after, and check still reports them so the
// sysop can recover them.
TEST(UtilPurge, LiveTextsBehindAByte26SurviveAPurge) {
  UtilArea a;
  const std::string p = kArea + "\\GTMSGS\\00001.MES";
  const std::string old = a.Read(p);
  const size_t at = old.find(StartMarker(3));
  ASSERT_NE(at, std::string::npos);
  const std::string behind = "\x1a" + old.substr(at);  // the blocks of 3 to 10
  a.tree.WriteBytes(p, old.substr(0, at) + behind);
  const UtilRun r = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--older-than", "30"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int n : {1, 2, 5}) EXPECT_EQ(a.Record(n).Deleted, 1) << n;
  for (int n : {3, 4, 6}) EXPECT_EQ(a.Record(n).Deleted, 0) << n;
  const std::string after = a.Read(p);
  ASSERT_NE(after.find('\x1a'), std::string::npos) << "the byte 26 and what follows it are gone";
  EXPECT_EQ(after.substr(0, after.find('\x1a')), "") << "the blocks of 1 and 2 before it go";
  EXPECT_EQ(after.substr(after.find('\x1a')), behind);
  const UtilRun check = RunUtil(a.tree.MakeEnv(), {"check", "1"});
  EXPECT_NE(check.out.find("00001.MES"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("text-hidden-by-eof"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace vx::util
