// vx-util post and purge, run in process through vx::util::Main on host
// trees the builder writes. Post: the header it fills by table (template,
// names, topic, flags, destination, the settable clock's date and time),
// its text read and converted, the refusals that write nothing, a 1 MB text
// with a 100 KB line, the block and record equal to the screen's own save,
// error 70 on a held lock. Purge: the messages it kills and spares by table
// (age by date, the newest kept, sticky, no-kill and unreadable dates
// spared), its dry run, JSON lines, each text file replaced once, a purge
// stopped by a held file; every rule decided again under the kill's lock
// when the board changes or renumbers the area between the listing and the
// kill; the dry run and the real run agree on the files they rewrite and
// name those with bytes behind a byte 26, whose live texts survive.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "area_files.h"
#include "board_pack.h"
#include "harness.h"
#include "hostfiles/mestext.h"
#include "ops/text.h"
#include "platform/file.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kMain = "C:\\GT\\MSG1";
const std::string kNet = "C:\\GT\\NET";
const std::string kOld = "C:\\GT\\OLD";

using test::UtilRun;

// clock: what post stamps with and purge counts ages from (nullptr: the
// system's local clock).
UtilRun RunUtil(const Env& env, const Args& argv, Clock* clock, const std::string& input = "") {
  return test::RunUtilHere(env, argv, input, clock);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  return f;
}

// The template every post starts from: record 0 with fields of its own,
// which a new message keeps where entry does not set them.
MsgHeader Template() {
  MsgHeader t;
  t.Filler = 5;
  t.Rcvd = 7;
  t.DestNet = 9;
  t.DestNode = 99;
  t.OrigMsg = 3;
  t.PermPvt = 0;
  return t;
}

// Area 1 "GN" (five messages), area 2 "NT" a network area, area 3 "OL" the
// purge's area (see PurgeArea); users Ann Writer, a killed sysop record and
// Sam Sysop (privilege "0").
struct Host {
  explicit Host(bool withSysop = true) : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kMain);
    tree.AddAreaLine("GN", kMain, "General");
    tree.AddAreaLine("NT", "~" + kNet, "Net mail");
    tree.AddAreaLine("OL", kOld, "Old messages");
    tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
    UserRecord gone = mkhost::MakeUser("Old Sysop", 999, '0');
    gone.Deleted = 1;
    tree.AddUser(gone);
    if (withSysop) tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    for (const std::string& a : {kMain, kNet}) {
      tree.CreateArea(a, 0, Template());
      for (int n = 1; n <= 5; ++n)
        tree.AddMessage(a, mkhost::MakeMsg(n, "Ann Writer", "All", "T" + std::to_string(n)),
                        {"text " + std::to_string(n)});
    }
    PurgeArea();
  }

  // Area 3, NumberBase 0, against the clock's 12-23-26 10:30: 1 old, 2 old
  // sticky, 3 old no-kill, 4 an unreadable date, 5 in 1999, 6 in 2079,
  // 7 three days old, 8 one day old, 9 killed, 10 old, 11 this morning,
  // 12 old and private. Messages 1-10 share 00001.MES, 11-12 00002.MES.
  void PurgeArea() {
    tree.CreateArea(kOld, 0);
    const char* dates[] = {"01-15-26", "02-15-26", "03-15-26", "13-40-26", "06-01-99", "06-01-79",
                           "12-20-26", "12-22-26", "01-01-26", "11-01-26", "12-23-26", "11-30-26"};
    for (int n = 1; n <= 12; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "All", "Old " + std::to_string(n), dates[n - 1]);
      if (n == 2) h.MsgFlags = 1;
      if (n == 3) h.PermPvt = 2;
      if (n == 9) h.Deleted = 1;
      if (n == 12) h.PermPvt = 1;
      tree.AddMessage(kOld, h, {"old text " + std::to_string(n)});
    }
  }

  int Records(const std::string& area) const { return int(test::RecordCount(tree, area)); }
  MsgHeader Record(const std::string& area, int i) const { return test::ReadRecord(tree, area, size_t(i)); }
  // The lines of message n's first block, or nullopt when it has none.
  std::optional<std::vector<std::string>> Block(const std::string& area, int n) const {
    return test::ReadBlock(tree, area, n);
  }

  test::TempDir dir;
  mkhost::HostTree tree;
  FakeClock clock;  // 12-23-26 10:30, a Wednesday
};

// The record a post is expected to append: the template with what entry
// sets, stamped by the test clock.
MsgHeader Expected(int n, const std::string& sender, const std::string& addressee,
                   const std::string& topic) {
  MsgHeader h = Template();
  h.MsgNum = int16_t(n);
  SetField(h.Sender, sender);
  SetField(h.Addressee, addressee);
  SetFieldNulPadded(h.Topic, topic);
  SetField(h.Date, "12-23-26");
  SetField(h.MsgTime, "10:30");
  h.Weekday = 4;
  return h;
}

struct PostCase {
  std::string name;
  Args args;
  int status;
  std::string errHas;                     // standard error holds this
  std::function<void(MsgHeader&)> adjust;  // from the default expectation (status 0)
  std::string area = kMain;
};

TEST(UtilPost, CommandLinesAndTheHeaderTheyGive) {
  const std::string long40 = "A subject of forty characters, no less!!";
  const std::vector<PostCase> cases = {
      {"Defaults", {"post", "1", "--to", "joe user", "--subject", "Hi"}, 0, "", nullptr},
      {"ByTag", {"post", "gn", "--to", "JOE USER", "--subject", "Hi"}, 0, "", nullptr},
      {"FromCapitalised", {"post", "1", "--to", "joe user", "--subject", "Hi", "--from", "NWS feed"}, 0, "",
       [](MsgHeader& h) { SetField(h.Sender, "Nws Feed"); }},
      {"UserCapitalised", {"post", "1", "--to", "joe user", "--subject", "Hi", "--user", "ann writer"}, 0, "",
       [](MsgHeader& h) { SetField(h.Sender, "Ann Writer"); }},
      {"AddresseeWords", {"post", "1", "--to", "mc donald,ronald  x", "--subject", "Hi"}, 0, "",
       [](MsgHeader& h) { SetField(h.Addressee, "Mc Donald, Ronald  X"); }},
      {"TopicCutToThirty", {"post", "1", "--to", "joe user", "--subject", long40}, 0, "",
       [&](MsgHeader& h) { SetFieldNulPadded(h.Topic, long40.substr(0, 30)); }},
      {"Private", {"post", "1", "--to", "joe user", "--subject", "Hi", "--private"}, 0, "",
       [](MsgHeader& h) { h.PermPvt = 1; }},
      {"NoKill", {"post", "1", "--to", "joe user", "--subject", "Hi", "--no-kill"}, 0, "",
       [](MsgHeader& h) { h.PermPvt = 2; }},
      {"StickyAsSysop", {"post", "1", "--to", "joe user", "--subject", "Hi", "--sticky"}, 0, "",
       [](MsgHeader& h) { h.MsgFlags = 1; }},
      {"Destination", {"post", "NT", "--to", "joe user", "--subject", "Hi", "--net", "3", "--node", "45"}, 0, "",
       [](MsgHeader& h) { h.DestNet = 3, h.DestNode = 45; }, kNet},
      {"NetKeepsTemplateDestination", {"post", "2", "--to", "joe user", "--subject", "Hi"}, 0, "", nullptr, kNet},
      {"Utf8Names", {"post", "1", "--to", "jürgen", "--subject", "Grüße ═"}, 0, "",
       [](MsgHeader& h) {
         SetField(h.Addressee, "J\x81rgen");
         SetFieldNulPadded(h.Topic, "Gr\x81\xE1" "e \xCD");
       }},
      {"Utf8CapitalsCapitalised", {"post", "1", "--to", "JÜRGEN MÜLLER", "--subject", "Hi"}, 0, "",
       [](MsgHeader& h) { SetField(h.Addressee, "J\x81rgen M\x81ller"); }},
      {"Cp437Names", {"post", "1", "--to", "j\x81rgen", "--subject", "Hi", "--cp437"}, 0, "",
       [](MsgHeader& h) { SetField(h.Addressee, "J\x81rgen"); }},
      {"StickyNeedsTheSysop", {"post", "1", "--to", "x", "--subject", "Hi", "--user", "ann", "--sticky"}, 2,
       "privilege 0", nullptr},
      {"UnknownUser", {"post", "1", "--to", "x", "--subject", "Hi", "--user", "nobody"}, 2, "no user", nullptr},
      {"NetOutsideNetwork", {"post", "1", "--to", "x", "--subject", "Hi", "--net", "1", "--node", "2"}, 2,
       "network areas", nullptr},
      {"NetWithoutNode", {"post", "2", "--to", "x", "--subject", "Hi", "--net", "1"}, 2, "go together", nullptr},
      {"BadNet", {"post", "2", "--to", "x", "--subject", "Hi", "--net", "40000", "--node", "1"}, 2, "bad number",
       nullptr},
      {"NoTo", {"post", "1", "--subject", "Hi"}, 2, "no --to", nullptr},
      {"EmptyTo", {"post", "1", "--to", "  ", "--subject", "Hi"}, 2, "--to is empty", nullptr},
      {"NoSubject", {"post", "1", "--to", "x"}, 2, "no --subject", nullptr},
      {"ControlInSubject", {"post", "1", "--to", "x", "--subject", "a\x1b[2Jb"}, 2, "control character", nullptr},
      {"PrivateAndNoKill", {"post", "1", "--to", "x", "--subject", "H", "--private", "--no-kill"}, 2, "exclude",
       nullptr},
      {"NoArea", {"post", "--to", "x", "--subject", "Hi"}, 2, "no area", nullptr},
      {"UnknownArea", {"post", "9", "--to", "x", "--subject", "Hi"}, 2, "no area 9", nullptr},
      {"MissingFile", {"post", "1", "--to", "x", "--subject", "Hi", "/nonexistent/text"}, 53, "/nonexistent/text",
       nullptr},
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    const auto before = test::TreeSnapshot(host.dir.Path());
    const UtilRun r = RunUtil(host.tree.MakeEnv(), c.args, &host.clock, "Body\n");
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before) << "a refused post changed the host";
      continue;
    }
    EXPECT_EQ(r.out, "6\n");
    ASSERT_EQ(host.Records(c.area), 7);
    MsgHeader want = Expected(6, "Sam Sysop", "Joe User", "Hi");
    if (c.adjust) c.adjust(want);
    EXPECT_EQ(host.Record(c.area, 6), want);
    EXPECT_EQ(host.Block(c.area, 6), ops::SavedTextLines({"Body"}, ops::kTitleLine));
  }
  // The cut topic as the form stores it: the first 30 characters, NUL-padded,
  // the last byte a blank.
  Host host;
  ASSERT_EQ(RunUtil(host.tree.MakeEnv(), {"post", "1", "--to", "x", "--subject", long40}, &host.clock).status, 0);
  EXPECT_EQ(FieldBytes(host.Record(kMain, 6).Topic), long40.substr(0, 30) + " ");
}

TEST(UtilPost, JsonAndTheDefaultSenderWithoutASysop) {
  Host host(false);
  const Env env = host.tree.MakeEnv();
  UtilRun r = RunUtil(env, {"post", "1", "--to", "x", "--subject", "Hi"}, &host.clock);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no --from given and no user with privilege 0"), std::string::npos) << r.err;
  r = RunUtil(env, {"post", "GN", "--to", "x", "--subject", "Hi", "--from", "Cron", "--json"}, &host.clock);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"area\":1,\"number\":6}\n");
  EXPECT_EQ(FieldText(host.Record(kMain, 6).Sender), "Cron");
}

// The text as stored: lines after the border line, before the closing pair.
struct TextCase {
  std::string name;
  std::string input;
  Args extra;
  int status;
  std::vector<std::string> stored;  // the text lines (status 0)
  std::string errHas;
};

TEST(UtilPost, TextFromStandardInput) {
  const std::vector<TextCase> cases = {
      {"LfLines", "one\ntwo\n", {}, 0, {"one", "two"}, ""},
      {"CrLfAndAnUnendedLastLine", "one\r\ntwo", {}, 0, {"one", "two"}, ""},
      {"Utf8AccentAndBullet", "Hello\nCaf\xc3\xa9 \xe2\x80\xa2 done\r\nlast line without an end", {}, 0,
       {"Hello", "Caf\x82 o done", "last line without an end"}, ""},
      {"EmptyLinesKept", "\n\nthree\n", {}, 0, {"", "", "three"}, ""},
      {"NoText", "", {}, 0, {}, ""},
      {"Utf8ToCp437", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x90\xE2\x95\x97 \xE2\x82\xAC\n", {}, 0,
       {"Gr\x81\xE1" "e \xCD\xBB ?"}, ""},
      {"ByteOrderMarkDropped", "\xEF\xBB\xBFHi\n", {}, 0, {"Hi"}, ""},
      {"AnsiColourKept", "\x1b[1;31mred\x1b[0m\n", {}, 0, {"\x1b[1;31mred\x1b[0m"}, ""},
      {"Cp437AsItIs", "\x81\xCD\xBB\n", {"--cp437"}, 0, {"\x81\xCD\xBB"}, ""},
      {"ForgedMarkerNeutralised", "\x18SOM3 forged\nok\n", {}, 0, {" SOM3 forged", "ok"}, "saved with a blank"},
      {"NulRefused", "one\ntw\0o\n"s, {}, 2, {}, "NUL byte in line 2"},
      {"CtrlZRefused", "one\n\x1a", {}, 2, {}, "byte 26 (Ctrl-Z) in line 2"},
      {"CtrlZInsideALineRefused", "a\x1a" "b", {}, 2, {}, "byte 26 (Ctrl-Z) in line 1"},
      {"CtrlZRefusedAsCp437", "\x1a", {"--cp437"}, 2, {}, "byte 26"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    const auto before = test::TreeSnapshot(host.dir.Path());
    Args args{"post", "1", "--to", "x", "--subject", "Hi"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const UtilRun r = RunUtil(host.tree.MakeEnv(), args, &host.clock, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.errHas.empty()) {
      EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
    if (c.status != 0) {
      EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before);
      continue;
    }
    EXPECT_EQ(host.Block(kMain, 6), ops::SavedTextLines(c.stored, ops::kTitleLine));
    // The file ends with CR LF, so the next append starts a line of its own.
    EXPECT_EQ(host.tree.ReadBytes(kMain + "\\GTMSGS\\00001.MES").substr(
                  host.tree.ReadBytes(kMain + "\\GTMSGS\\00001.MES").size() - 2),
              "\r\n");
  }
}

// A text of 1 MB with a line of 100 KB in it goes through whole, from
// standard input and from a file, and the posts after it append whole.
TEST(UtilPost, AMegabyteTextWithALongLineAndThePostsAfterIt) {
  Host host;
  const std::string longLine(100 * 1024, 'x');
  std::vector<std::string> lines{longLine};
  std::string text = longLine + "\n";
  while (text.size() < (1u << 20)) {
    lines.push_back("line " + std::to_string(lines.size()) + " " + std::string(60, 'y'));
    text += lines.back() + "\n";
  }
  const fs::path file = host.dir.Path() / "big.txt";
  std::ofstream(file, std::ios::binary) << text;
  const Env env = host.tree.MakeEnv();
  const UtilRun in = RunUtil(env, {"post", "1", "--to", "x", "--subject", "Big"}, &host.clock, text);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "6\n");
  for (int n = 7; n <= 8; ++n) {
    const UtilRun r = RunUtil(env, {"post", "1", "--to", "x", "--subject", "Big", file.string()}, &host.clock);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(n) + "\n");
  }
  for (int n = 6; n <= 8; ++n) EXPECT_EQ(host.Block(kMain, n), ops::SavedTextLines(lines, ops::kTitleLine));
  EXPECT_EQ(RunUtil(env, {"check", "1"}, &host.clock).status, 0);
}

// The post's record and block against the screen's save of the same header
// and text: E in the reader, the form, the editor, S. The editor writes
// UTF-8 under a UTF-8 locale and the host's own bytes under a plain one;
// the post reads the UTF-8 text either way. The two run on copies of one
// tree with one clock.
TEST(UtilPost, TheBlockAndRecordAreTheScreensSave) {
  struct Case {
    std::string name;
    std::string lang;    // the screen's LANG ("" leaves it unset)
    std::string edited;  // what the editor writes
    std::string posted;  // the post's standard input
  };
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e aus \xE2\x95\x94\xE2\x95\x90 box\n\x1b[1mbold\x1b[0m\n\nlast\n";
  const std::vector<Case> cases = {
      {"UTF-8 editor", "C.UTF-8", utf8, utf8},
      {"host bytes editor", "", "Hello\r\nCaf\x82 o done\r\nlast line without an end\r\n",
       "Hello\nCaf\xc3\xa9 \xe2\x80\xa2 done\r\nlast line without an end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmallHost small(10);
    const fs::path copyRoot = small.dir.Path().string() + "-post";
    fs::copy(small.dir.Path(), copyRoot, fs::copy_options::recursive);
    mkhost::HostTree copy(copyRoot);

    Env screenEnv = small.tree.MakeEnv();
    if (!c.lang.empty()) screenEnv.Set("LANG", c.lang);
    test::TestProgram p(screenEnv);
    p.runner.action = [&](const vx::Command& cmd) {
      std::ofstream(cmd.args.back(), std::ios::binary | std::ios::app) << c.edited;
    };
    p.Key("1").Text("1").Enter().Key("1");
    p.Key("E").Text("joe user").Enter().Text("Lunch plans").Enter().Enter().Enter().Text("y").Enter();
    p.Key("s").Esc().Key("q");
    p.Run("/n:Sam Sysop");
    ASSERT_TRUE(p.ended) << p.Dump();

    const UtilRun r = RunUtil(copy.MakeEnv(), {"post", "1", "--to", "joe user", "--subject", "Lunch plans"},
                              &p.clock, c.posted);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "11\n");
    const std::string ctl = small.tree.ReadBytes(small.ctlFile), posted = copy.ReadBytes(small.ctlFile);
    ASSERT_EQ(test::RecordCount(ctl), 12u);
    EXPECT_EQ(posted.substr(11 * MsgHeader::kSize), ctl.substr(11 * MsgHeader::kSize)) << "the records differ";
    const std::string mes = small.area + "\\GTMSGS\\00002.MES";
    EXPECT_EQ(copy.ReadBytes(mes), small.tree.ReadBytes(mes)) << "the text blocks differ";
    fs::remove_all(copyRoot);
  }
}

// Host files a post must not append to: text hidden behind a byte 26 in the
// .MES file (the block would be hidden too), no message.ctl (not created),
// no GTMSGS directory. Each refuses the post and leaves the host as it was.
TEST(UtilPost, HostFilesThatRefuseAPostStayAsTheyWere) {
  struct Case {
    std::string name;
    std::function<void(Host&)> spoil;
    int status;
    std::string errHas;
  };
  const std::vector<Case> cases = {
      {"TextAfterEndMark", [](Host& h) { h.tree.AppendBytes(kMain + "\\GTMSGS\\00001.MES", "\x1ahidden\r\n"); }, 1,
       "after its end mark"},
      {"NoMessageCtl", [](Host& h) { fs::remove(h.tree.Native(kMain) / "message.ctl"); }, 53, "message.ctl"},
      {"NoGtmsgs", [](Host& h) { fs::remove_all(h.tree.Native(kMain) / "GTMSGS"); }, 76, "GTMSGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    c.spoil(host);
    const auto before = test::TreeSnapshot(host.dir.Path());
    const UtilRun r = RunUtil(host.tree.MakeEnv(), {"post", "1", "--to", "x", "--subject", "Hi"}, &host.clock, "t\n");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before);
  }
}

// A lock the board holds: the post waits as vx does (for the lock wait, a
// tenth of a second here), then fails with 70 and writes nothing.
TEST(UtilPost, ALockHeldByTheBoardIsErrorSeventyAndNothingWritten) {
  for (const std::string held : {"message.ctl", "GTMSGS/00001.MES"}) {
    SCOPED_TRACE(held);
    Host host;
    const auto before = test::TreeSnapshot(host.dir.Path());
    HostFile board = HostFile::OpenNative((host.tree.Native(kMain) / held).string(),
                                          Access::BinaryReadWriteExclusive);
    const UtilRun r = RunUtil(test::ShortLockWait(host.tree.MakeEnv()), {"post", "1", "--to", "x", "--subject", "Hi"},
                              &host.clock, "t\n");
    EXPECT_EQ(r.status, 70) << r.err;
    EXPECT_NE(r.err.find("error 70"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    board.Close();
    EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before);
  }
}

// Record 0 marked killed is the template of every new message; a post is
// live all the same: the number it prints is a message every reader shows.
TEST(UtilPost, KilledTemplateRecordStillPostsALiveMessage) {
  Host host;
  test::EditRecord(host.tree, kMain, 0, [](MsgHeader& h) { h.Deleted = 1; });
  const UtilRun r = RunUtil(host.tree.MakeEnv(), {"post", "1", "--to", "all", "--subject", "News"}, &host.clock,
                            "x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\n");
  EXPECT_EQ(host.Record(kMain, 6).Deleted, 0);
  EXPECT_EQ(host.Record(kMain, 0).Deleted, 1);  // the template itself is left as it is
  const UtilRun list = RunUtil(host.tree.MakeEnv(), {"list", "1", "--json"}, &host.clock);
  EXPECT_NE(list.out.find("{\"number\":6,\"killed\":false,"), std::string::npos) << list.out;
}

// ---- purge ----

// The error lines vx-util check gives for the purge's area (its fixture
// holds one on purpose: the unreadable date); a purge adds none.
std::string CheckErrors(const Env& env) {
  const UtilRun r = RunUtil(env, {"check", "3"}, nullptr);
  std::string errors;
  for (const std::string& l : Lines(r.out))
    if (l.rfind("error ", 0) == 0) errors += l + "\n";
  return errors;
}

struct PurgeCase {
  std::string name;
  Args args;
  std::set<int> killed;              // "killed" (or "kill" lines of a dry run)
  std::map<int, std::string> spared;  // number -> reason
};

TEST(UtilPurge, WhichMessagesGo) {
  const std::vector<PurgeCase> cases = {
      {"OlderThan30Days", {"--older-than", "30"}, {1, 5, 10},
       {{2, "sticky"}, {3, "no-kill"}, {4, "unreadable date"}}},
      {"OlderThan2Days", {"--older-than", "2"}, {1, 5, 7, 10, 12},
       {{2, "sticky"}, {3, "no-kill"}, {4, "unreadable date"}}},
      {"OlderThanNothing", {"--older-than", "0"}, {1, 5, 7, 8, 10, 11, 12},
       {{2, "sticky"}, {3, "no-kill"}, {4, "unreadable date"}}},
      {"KeepNewestThree", {"--keep", "3"}, {1, 4, 5, 6, 7, 8}, {{2, "sticky"}, {3, "no-kill"}}},
      {"KeepAndOlderThan", {"--keep", "3", "--older-than", "30"}, {1, 5},
       {{2, "sticky"}, {3, "no-kill"}, {4, "unreadable date"}}},
      {"KeepMoreThanThereAre", {"--keep", "100"}, {}, {}},
      {"KeepNone", {"--keep", "0"}, {1, 4, 5, 6, 7, 8, 10, 11, 12}, {{2, "sticky"}, {3, "no-kill"}}},
  };
  for (const bool dry : {false, true}) {
    for (const PurgeCase& c : cases) {
      SCOPED_TRACE(c.name + (dry ? " (dry run)" : ""));
      Host host;
      const auto before = test::TreeSnapshot(host.dir.Path());
      const std::string checkBefore = CheckErrors(host.tree.MakeEnv());
      Args args{"purge", "OL"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (dry) args.push_back("--dry-run");
      const UtilRun r = RunUtil(host.tree.MakeEnv(), args, &host.clock);
      ASSERT_EQ(r.status, 0) << r.err;
      std::set<int> killed;
      std::map<int, std::string> spared;
      const std::vector<std::string> lines = Lines(r.out);
      ASSERT_FALSE(lines.empty());
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_GE(f.size(), 5u) << lines[i];
        if (f[0] == (dry ? "kill" : "killed")) killed.insert(std::stoi(f[1]));
        else if (f[0] == "spared" && f.size() == 6) spared[std::stoi(f[1])] = f[5];
        else ADD_FAILURE() << "unexpected line: " << lines[i];
      }
      EXPECT_EQ(killed, c.killed);
      EXPECT_EQ(spared, c.spared);
      EXPECT_NE(lines.back().find(std::to_string(c.killed.size()) + (dry ? " would be killed" : " killed")),
                std::string::npos) << lines.back();
      if (dry) {
        EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before) << "a dry run changed the host";
        continue;
      }
      for (int n = 1; n <= 12; ++n) {
        const bool gone = c.killed.count(n) > 0 || n == 9;
        EXPECT_EQ(host.Record(kOld, n).Deleted == 1, gone) << "message " << n;
        if (n != 9) {
          EXPECT_EQ(host.Block(kOld, n).has_value(), !gone) << "text of " << n;
        }
      }
      EXPECT_EQ(CheckErrors(host.tree.MakeEnv()), checkBefore);
    }
  }
}

TEST(UtilPurge, JsonLinesAndEachTextFileRewrittenOnce) {
  Host host;
  const fs::path gtmsgs = host.tree.Native(kOld) / "GTMSGS";
  auto inode = [&](const char* name) {
    struct stat st {};
    stat((gtmsgs / name).c_str(), &st);
    return st.st_ino;
  };
  const auto file1 = inode("00001.MES"), file2 = inode("00002.MES");
  const UtilRun r = RunUtil(host.tree.MakeEnv(), {"purge", "3", "--older-than", "2", "--json"}, &host.clock);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 9u) << r.out;
  EXPECT_EQ(lines[0],
            "{\"area\":3,\"number\":2,\"action\":\"spared\",\"reason\":\"sticky\",\"date\":\"02-15-26\","
            "\"sender\":\"Ann Writer\",\"topic\":\"Old 2\"}");
  EXPECT_EQ(lines[3],
            "{\"area\":3,\"number\":1,\"action\":\"killed\",\"date\":\"01-15-26\","
            "\"sender\":\"Ann Writer\",\"topic\":\"Old 1\"}");
  EXPECT_EQ(lines[8],
            "{\"summary\":\"purge\",\"area\":3,\"dry_run\":false,\"killed\":5,\"spared\":3,\"sticky\":1,"
            "\"no_kill\":1,\"unreadable_date\":1,\"kept\":3,\"gone\":0,\"changed_meanwhile\":0,\"files_rewritten\":2}");
  // Both files were replaced (a new file renamed over each).
  EXPECT_NE(inode("00001.MES"), file1);
  EXPECT_NE(inode("00002.MES"), file2);
}

TEST(UtilPurge, UsageErrors) {
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"purge", "3"}, "--older-than or --keep"},
      {{"purge", "--keep", "3"}, "no area"},
      {{"purge", "3", "--keep"}, "needs a number"},
      {{"purge", "3", "--keep", "-1"}, "bad count"},
      {{"purge", "3", "--older-than", "x"}, "bad days"},
      {{"purge", "3", "--keep", "1", "--all"}, "unknown option"},
      {{"purge", "3", "4", "--keep", "1"}, "unexpected argument"},
      {{"purge", "XX", "--keep", "1"}, "no area XX"},
  };
  for (const auto& [args, errHas] : cases) {
    SCOPED_TRACE(args.back());
    Host host;
    const auto before = test::TreeSnapshot(host.dir.Path());
    const UtilRun r = RunUtil(host.tree.MakeEnv(), args, &host.clock);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(errHas), std::string::npos) << r.err;
    EXPECT_EQ(test::TreeSnapshot(host.dir.Path()), before);
  }
}

// The board holds the second text file: the first file's messages are
// killed and listed, then the purge waits, fails with 70 and leaves the
// second file's messages as they were.
TEST(UtilPurge, ALockedTextFileStopsThePurgeAfterTheFilesBeforeIt) {
  Host host;
  const std::string second = host.tree.ReadBytes(kOld + "\\GTMSGS\\00002.MES");
  const std::string checkBefore = CheckErrors(host.tree.MakeEnv());
  HostFile board = HostFile::OpenNative((host.tree.Native(kOld) / "GTMSGS/00002.MES").string(),
                                        Access::BinaryReadWriteExclusive);
  const UtilRun r = RunUtil(test::ShortLockWait(host.tree.MakeEnv()), {"purge", "3", "--older-than", "2"}, &host.clock);
  board.Close();
  EXPECT_EQ(r.status, 70) << r.err;
  EXPECT_NE(r.err.find("00002.MES"), std::string::npos) << r.err;
  std::set<int> killed;
  for (const std::string& l : Lines(r.out))
    if (Fields(l)[0] == "killed") killed.insert(std::stoi(Fields(l)[1]));
  EXPECT_EQ(killed, (std::set<int>{1, 5, 7, 10}));
  EXPECT_EQ(host.Record(kOld, 12).Deleted, 0);
  EXPECT_EQ(host.tree.ReadBytes(kOld + "\\GTMSGS\\00002.MES"), second);
  EXPECT_EQ(CheckErrors(host.tree.MakeEnv()), checkBefore);
}

// ---- purge and the text files of an area over three of them ----

// 25 messages over three text files from Ann to Joe; the sysop first with
// privilege "0". Messages 1-10 are from 2020, 3 has a date no one can read,
// the rest are from 2079; 4 is sticky, 6 no-kill. (The purges here count
// ages from the system's clock.)
struct UtilArea {
  UtilArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kMain);
    tree.AddAreaLine("1", kMain, "Util area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
    tree.CreateArea(kMain, 0);
    for (int n = 1; n <= 25; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic " + std::to_string(n),
                                    n == 3 ? "xx-yy-zz" : n <= 10 ? "01-15-20" : "06-01-79");
      if (n == 4) h.MsgFlags = 1;
      if (n == 6) h.PermPvt = 2;
      tree.AddMessage(kMain, h, {"Text of " + std::to_string(n)});
    }
    tree.AddPointer(kMain, mkhost::MakePointer(1001, 1));
  }
  std::string Read(const std::string& host) const { return tree.ReadBytes(host); }
  MsgHeader Record(int i) const { return test::ReadRecord(tree, kMain, size_t(i)); }
  test::TempDir dir;
  mkhost::HostTree tree;
};

// ---- purge against a board that changes the area meanwhile ----

// 30 messages, NumberBase 0, each with the topic "M<n>" and the text
// "Text of M<n>" so a message is known whatever number it carries later:
// 1-10 killed long ago (no text), 11-25 from 2020, 26-30 from 2079.
struct ChangingArea {
  ChangingArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kMain);
    tree.AddAreaLine("1", kMain, "Changing area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.CreateArea(kMain, 0);
    for (int n = 1; n <= 30; ++n) {
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "All", "M" + std::to_string(n),
                                    n <= 25 ? "01-15-20" : "06-01-79");
      h.Deleted = n <= 10;
      tree.AddMessage(kMain, h, {"Text of M" + std::to_string(n)}, n > 10);
    }
  }
  fs::path AreaDir() const { return tree.Native(kMain); }
  // Rewrites the record that carries topic through edit.
  void Edit(const std::string& topic, const std::function<void(MsgHeader&)>& edit) {
    test::EditRecords(tree, kMain, [&](MsgHeader& h, size_t) {
      if (FieldText(h.Topic) == topic) edit(h);
    });
  }
  // The topics of the live records in their order; each must have its own
  // text under the number it carries now, or the topic is marked "!".
  std::vector<std::string> Live() const {
    const std::string ctl = test::CtlBytes(tree, kMain);
    std::vector<std::string> live;
    for (size_t i = 1; i < test::RecordCount(ctl); ++i) {
      const MsgHeader h = test::RecordAt(ctl, i);
      if (h.Deleted == 1) continue;
      const std::string topic = FieldText(h.Topic);
      const bool own = test::ReadBlock(tree, kMain, h.MsgNum) == std::vector<std::string>{"Text of " + topic};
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
  const std::string ctl = a.tree.Native(kMain + "\\message.ctl").string();
  HostFile held = HostFile::OpenNative(ctl, Access::BinaryReadDenyWrite);
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, ctl.c_str(), IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
  UtilRun r;
  std::thread purge([&] { r = RunUtil(a.tree.MakeEnv(), argv, nullptr); });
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
    const UtilRun check = RunUtil(a.tree.MakeEnv(), {"check", "1"}, nullptr);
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
       [](UtilArea& a) { fs::remove(a.tree.Native(kMain + "\\GTMSGS\\00001.MES")); }, "2", {}},
      {"bytes behind a byte 26 in the second",
       [](UtilArea& a) {
         const std::string p = kMain + "\\GTMSGS\\00002.MES";
         a.tree.WriteBytes(p, a.Read(p) + "\x1a" "old bytes\r\n");
       },
       "3", {hidden2}},
      {"a run of byte 26 ending the second hides nothing",
       [](UtilArea& a) {
         const std::string p = kMain + "\\GTMSGS\\00002.MES";
         a.tree.WriteBytes(p, a.Read(p) + "\x1a\x1a\x1a");
       },
       "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UtilArea a;
    c.prepare(a);
    const UtilRun dry = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1", "--dry-run"}, nullptr);
    ASSERT_EQ(dry.status, 0) << dry.err;
    const UtilRun real = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1"}, nullptr);
    ASSERT_EQ(real.status, 0) << real.err;
    for (const UtilRun* run : {&dry, &real}) {
      const FilesSaid said = FilesOf(run->out);
      EXPECT_EQ(said.rewritten, c.rewritten) << run->out;
      EXPECT_EQ(said.hidden, c.hidden) << run->out;
    }
  }
  UtilArea a;
  const std::string p = kMain + "\\GTMSGS\\00002.MES";
  a.tree.WriteBytes(p, a.Read(p) + "\x1a" "old bytes\r\n");
  const UtilRun j = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--keep", "1", "--json", "--dry-run"}, nullptr);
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
  const std::string p = kMain + "\\GTMSGS\\00001.MES";
  const std::string old = a.Read(p);
  const size_t at = old.find(StartMarker(3));
  ASSERT_NE(at, std::string::npos);
  const std::string behind = "\x1a" + old.substr(at);  // the blocks of 3 to 10
  a.tree.WriteBytes(p, old.substr(0, at) + behind);
  const UtilRun r = RunUtil(a.tree.MakeEnv(), {"purge", "1", "--older-than", "30"}, nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  for (int n : {1, 2, 5}) EXPECT_EQ(a.Record(n).Deleted, 1) << n;
  for (int n : {3, 4, 6}) EXPECT_EQ(a.Record(n).Deleted, 0) << n;
  const std::string after = a.Read(p);
  ASSERT_NE(after.find('\x1a'), std::string::npos) << "the byte 26 and what follows it are gone";
  EXPECT_EQ(after.substr(0, after.find('\x1a')), "") << "the blocks of 1 and 2 before it go";
  EXPECT_EQ(after.substr(after.find('\x1a')), behind);
  const UtilRun check = RunUtil(a.tree.MakeEnv(), {"check", "1"}, nullptr);
  EXPECT_NE(check.out.find("00001.MES"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("text-hidden-by-eof"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace vx::util
