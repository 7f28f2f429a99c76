// vx-util export read back by an independent reader: Python's mailbox and
// email modules (tests/util/check_mbox.py, run in a child process) parse the
// mbox and compare every message with what the host holds: names and
// subjects decoded, UTF-8 bodies with umlauts and box characters, dates in
// local time with their offset, threading by In-Reply-To and References,
// "From " lines in a body quoted and unquoted again, a body too long for
// 8bit, and the marks of an unreadable date and a missing text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "child.h"
#include "harness.h"
#include "platform/localtime.h"
#include "testfiles.h"
#include "util_run.h"
#include "util/json.h"
#include "util/util.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";  // +0100, +0200 in summer

// What one exported message must read back as.
struct Expected {
  int number;
  std::string fromName, fromAddr, toName, toAddr, subject;
  std::vector<int64_t> local;  // y m d h min, empty: the export's time
  bool badDate;
  std::string id;
  std::string inReplyTo;  // "" none
  std::vector<std::string> references;
  std::string flags;
  std::vector<std::string> body;
  bool parentExported = true;
};

std::string ExpectationJson(const std::vector<Expected>& msgs, int64_t start, int64_t end) {
  std::string arr = "[";
  for (const Expected& e : msgs) {
    JsonObject o;
    o.Int("number", e.number)
        .Str("from_name", e.fromName)
        .Str("from_addr", e.fromAddr)
        .Str("to_name", e.toName)
        .Str("to_addr", e.toAddr)
        .Str("subject", e.subject);
    if (e.local.empty()) o.Raw("local", "null");
    else o.IntArray("local", e.local);
    o.Bool("bad_date", e.badDate).Str("message_id", e.id);
    if (e.inReplyTo.empty()) o.Raw("in_reply_to", "null");
    else o.Str("in_reply_to", e.inReplyTo);
    o.StrArray("references", e.references)
        .Str("flags", e.flags)
        .StrArray("body", e.body)
        .Bool("parent_exported", e.parentExported);
    arr += (arr.size() > 1 ? "," : "") + o.Text();
  }
  return "{\"messages\":" + arr + "],\"export_start\":" + std::to_string(start) +
         ",\"export_end\":" + std::to_string(end) + "}";
}

// Runs the Python reader on an mbox; its output, and true when it agreed.
bool PythonAgrees(const fs::path& mbox, const std::vector<std::string>& checkArgs, std::string& said) {
  const std::string script = std::string(VX_SOURCE_DIR) + "/tests/util/check_mbox.py";
  std::vector<std::string> argv = {test::Python3(), script, mbox.string()};
  argv.insert(argv.end(), checkArgs.begin(), checkArgs.end());
  const test::ChildResult r =
      test::RunChild(argv, {"TZ=" + std::string(kZone), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
  said = r.Describe();
  return r.exited && r.status == 0;
}

MsgHeader Msg(int n, const std::string& from, const std::string& to, const std::string& topic,
              const std::string& date, const std::string& time, int orig = 0) {
  MsgHeader h = mkhost::MakeMsg(n, from, to, topic, date, time, 1);
  h.OrigMsg = int16_t(orig);
  return h;
}

const std::string kLongLine = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "M\x81nchen ";  // 2,700 bytes once in UTF-8
  return s;
}();
const std::string kLongLineUtf8 = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "München ";
  return s;
}();

// Area "GN": umlauts and box characters, a thread of three over two years,
// a killed message and its reply, unreadable dates, a subject that looks
// like an encoded word, a line far too long for 8bit, "From " lines, an
// empty sender and a message without text.
struct ExportHost {
  ExportHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    tree.AddAreaLine("GN", "C:\\GT\\MSG1", "General messages");
    tree.CreateArea("C:\\GT\\MSG1", 0);
    const std::string a = "C:\\GT\\MSG1";
    tree.AddMessage(a, Msg(1, "J\x94rg M\x81ller", "All", "Gr\x81\xE1" "e aus M\x81nchen", "07-15-26", "14:30"),
                    {"\xC9\xCD\xCD\xBB", "\xBA ok \xBA", "\xC8\xCD\xCD\xBC", "Sch\x94ne Gr\x81\xE1" "e",
                     "\x1b[1;33mGelb\x1b[0m und \x1b[[0mnormal"});
    tree.AddMessage(a, Msg(2, "O'Neil, Pat", "J\x94rg M\x81ller", "Re: Gr\x81\xE1" "e aus M\x81nchen",
                           "01-10-27", "09:05", 1),
                    {"From the sysop's desk", ">From quoted", ">>From twice", "From", " From here",
                     "Fromage", ""});
    tree.AddMessage(a, Msg(3, "Sam Sysop", "O'Neil, Pat", "Re: Re: old times", "12-31-99", "23:59", 2),
                    {"Back in 1999."});
    MsgHeader killed = Msg(4, "Spammer", "All", "FREE", "02-02-26", "02:02");
    killed.Deleted = 1;
    tree.AddMessage(a, killed, {}, false);
    tree.AddMessage(a, Msg(5, "Ann Writer", "Spammer", "Re: FREE", "13-45-26", "10:00", 4),
                    {"No thanks."});
    MsgHeader h6 = Msg(6, "Bob Reader", "All", "=?UTF-8?B?dHJpY2s=?=", "03-29-26", "25:99", 99);
    h6.MsgFlags = 1, h6.Rcvd = 33;
    tree.AddMessage(a, h6, {kLongLine, "From inside a long one"});
    tree.AddMessage(a, Msg(7, "", "Sam Sysop", "Old", "05-06-80", "08:00"), {"1980"});
    tree.AddMessage(a, Msg(8, "Carol Quill", "All", "No text here", "12-24-26", "18:00"), {}, false);
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

std::vector<Expected> ExpectedLive() {
  const std::string j = "joerg.mueller@veltrix.invalid";
  return {
      {1, "Jörg Müller", j, "All", "all@veltrix.invalid", "Grüße aus München", {2026, 7, 15, 14, 30},
       false, "<1.GN@veltrix.invalid>", "", {}, "-",
       {"╔══╗", "║ ok ║", "╚══╝", "Schöne Grüße", "Gelb und normal"}},
      {2, "O'Neil, Pat", "o.neil.pat@veltrix.invalid", "Jörg Müller", j, "Re: Grüße aus München",
       {2027, 1, 10, 9, 5}, false, "<2.GN@veltrix.invalid>", "<1.GN@veltrix.invalid>",
       {"<1.GN@veltrix.invalid>"}, "-",
       {"From the sysop's desk", ">From quoted", ">>From twice", "From", " From here", "Fromage", ""}},
      {3, "Sam Sysop", "sam.sysop@veltrix.invalid", "O'Neil, Pat", "o.neil.pat@veltrix.invalid",
       "Re: Re: old times", {1999, 12, 31, 23, 59}, false, "<3.GN@veltrix.invalid>",
       "<2.GN@veltrix.invalid>", {"<1.GN@veltrix.invalid>", "<2.GN@veltrix.invalid>"}, "-",
       {"Back in 1999."}},
      {5, "Ann Writer", "ann.writer@veltrix.invalid", "Spammer", "spammer@veltrix.invalid", "Re: FREE",
       {}, true, "<5.GN@veltrix.invalid>", "<4.GN@veltrix.invalid>", {"<4.GN@veltrix.invalid>"}, "-",
       {"No thanks."}, false},
      {6, "Bob Reader", "bob.reader@veltrix.invalid", "All", "all@veltrix.invalid",
       "=?UTF-8?B?dHJpY2s=?=", {2026, 3, 29, 0, 0}, true, "<6.GN@veltrix.invalid>", "", {}, "SR",
       {kLongLineUtf8, "From inside a long one"}},
      {7, "", "unknown@veltrix.invalid", "Sam Sysop", "sam.sysop@veltrix.invalid", "Old",
       {1980, 5, 6, 8, 0}, false, "<7.GN@veltrix.invalid>", "", {}, "-", {"1980"}},
      {8, "Carol Quill", "carol.quill@veltrix.invalid", "All", "all@veltrix.invalid", "No text here",
       {2026, 12, 24, 18, 0}, false, "<8.GN@veltrix.invalid>", "", {}, "-", {}},
  };
}

TEST(UtilExport, PythonReadsEveryMessageBack) {
  test::ZoneForTest zone(kZone);
  ExportHost h;
  const fs::path mbox = h.dir.Path() / "gn.mbox";
  const int64_t start = InstantNow().epochSeconds;
  const test::UtilRun r =
      test::RunUtilHere(h.tree.MakeEnv(), {"export", "GN", "-o", mbox.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const int64_t end = InstantNow().epochSeconds;
  EXPECT_EQ(r.err, "");
  const fs::path expect = h.dir.Path() / "expected.json";
  test::Spit(expect.string(), ExpectationJson(ExpectedLive(), start, end));
  std::string said;
  EXPECT_TRUE(PythonAgrees(mbox, {expect.string()}, said)) << said;
  EXPECT_NE(said.find("ok 7 messages"), std::string::npos) << said;

  // The stored form: mboxrd quoting, the summer offset, the bad-date and
  // no-text marks, and quoted-printable only where 8bit cannot carry a line.
  const std::string bytes = test::Slurp(mbox.string());
  for (const char* s : {"\n>From the sysop's desk\n", "\n>>From quoted\n", "\n>>>From twice\n",
                        "\nFrom\n", "\n From here\n", "Date: Wed, 15 Jul 2026 14:30:00 +0200\n",
                        "Date: Sun, 10 Jan 2027 09:05:00 +0100\n", "X-Veltrix-Bad-Date: 13-45-26 10:00\n",
                        "X-Veltrix-Bad-Date: 03-29-26 25:99\n", "X-Veltrix-Text: no text block in 00001.MES\n",
                        "From ann.writer@veltrix.invalid ", "Content-Transfer-Encoding: quoted-printable\n",
                        "\n=46rom inside a long one\n"}) {
    EXPECT_NE(bytes.find(s), std::string::npos) << "missing: " << s;
  }
  EXPECT_EQ(bytes.find("Content-Transfer-Encoding: quoted-printable"),
            bytes.rfind("Content-Transfer-Encoding: quoted-printable"));
}

// With --killed the killed message is exported too, and every parent is in
// the mbox; without -o the mbox goes to standard output.
TEST(UtilExport, KilledMessagesToStandardOutput) {
  test::ZoneForTest zone(kZone);
  ExportHost h;
  const int64_t start = InstantNow().epochSeconds;
  const test::UtilRun r = test::RunUtilHere(h.tree.MakeEnv(), {"export", "1", "--killed"});
  ASSERT_EQ(r.status, 0) << r.err;
  const int64_t end = InstantNow().epochSeconds;
  const fs::path mbox = h.dir.Path() / "all.mbox";
  test::Spit(mbox.string(), r.out);
  std::vector<Expected> all = ExpectedLive();
  all.insert(all.begin() + 3, Expected{4, "Spammer", "spammer@veltrix.invalid", "All",
                                       "all@veltrix.invalid", "FREE", {2026, 2, 2, 2, 2}, false,
                                       "<4.GN@veltrix.invalid>", "", {}, "K", {}});
  all[4].parentExported = true;
  const fs::path expect = h.dir.Path() / "expected.json";
  test::Spit(expect.string(), ExpectationJson(all, start, end));
  std::string said;
  EXPECT_TRUE(PythonAgrees(mbox, {expect.string()}, said)) << said;
  EXPECT_NE(said.find("ok 8 messages"), std::string::npos) << said;
}

// A .MES file that cannot be read: every message is still exported, the
// failure named once on standard error, and the exit status is its number.
TEST(UtilExport, UnreadableTextFileStillExportsTheRest) {
  ExportHost h;
  fs::remove(h.tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES"));
  const fs::path mbox = h.dir.Path() / "gn.mbox";
  const test::UtilRun r =
      test::RunUtilHere(h.tree.MakeEnv(), {"export", "1", "-o", mbox.string()});
  EXPECT_EQ(r.status, 53);
  EXPECT_NE(r.err.find("vx-util export: error 53"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const std::string bytes = test::Slurp(mbox.string());
  size_t entries = 0;
  for (size_t at = 0; (at = bytes.find("X-Veltrix-Text: 00001.MES unreadable (error 53)\n", at)) !=
                      std::string::npos; ++at)
    ++entries;
  EXPECT_EQ(entries, 7u);
}

// The demo host: every area exports and Python reads every live message of
// it without a defect.
TEST(UtilExport, DemoHostExportsCleanly) {
  test::TempDir dir;
  mkhost::WriteDemoHost(dir.Path());
  mkhost::HostTree tree(dir.Path());
  const Env env = tree.MakeEnv();
  for (int area = 1; area <= 7; ++area) {
    SCOPED_TRACE("area " + std::to_string(area));
    const test::UtilRun list = test::RunUtilHere(env, {"list", std::to_string(area)});
    ASSERT_EQ(list.status, 0);
    const std::string& lines = list.out;
    const size_t live = size_t(std::count(lines.begin(), lines.end(), '\n'));
    const fs::path mbox = dir.Path() / ("area" + std::to_string(area) + ".mbox");
    const test::UtilRun r =
        test::RunUtilHere(env, {"export", std::to_string(area), "-o", mbox.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string said;
    EXPECT_TRUE(PythonAgrees(mbox, {"--count", std::to_string(live)}, said)) << said;
    EXPECT_NE(said.find("ok " + std::to_string(live) + " messages"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace vx::util
