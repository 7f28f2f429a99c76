// vx-util import, run in-process through vx::util::Main: an export imported
// into an empty area of another host tree gives the same records field by
// field and the same texts byte for byte (escape sequences, control glyphs
// and long lines among them), and exports again to the same mbox; an mbox
// that Python's mailbox module wrote (multipart, base64, ISO-8859-1, a
// message without a text part) reads as its sender meant it; one message
// on standard input; --skip-existing, --dry-run and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "harness.h"
#include "mesfiles.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "testfiles.h"
#include "util/area_read.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
const std::string kArea = "C:\\GT\\MSG1";

// A host tree with one area "GN" at C:\GT\MSG1 (empty unless filled).
struct ImportHost {
  ImportHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("GN", kArea, "General messages");
    tree.CreateArea(kArea, 0);
  }
  Env MakeEnv() const { return tree.MakeEnv(); }
  std::vector<MsgHeader> Records() const {
    const std::string ctl = tree.ReadBytes(kArea + "\\message.ctl");
    std::vector<MsgHeader> v;
    for (size_t at = 128; at + 128 <= ctl.size(); at += 128) {
      std::array<uint8_t, 128> r{};
      std::copy_n(ctl.begin() + long(at), 128, r.begin());
      v.push_back(DecodeMsgHeader(r));
    }
    return v;
  }
  // The stored bytes of message n's text, as the reader finds its block;
  // nullopt when it has none.
  std::optional<std::string> Text(int n) const {
    std::string text;
    try {
      if (test::FindTextBlock(AreaPaths::OfMessageCtl(kArea + "\\message.ctl").Mes(n), n, MakeEnv(),
                              [&](const std::string& line) { text += line + "\r\n"; }))
        return text;
    } catch (const RuntimeError&) {
    }
    return std::nullopt;
  }
  // Every file of the area, by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(tree.Native(kArea)))
      if (e.is_regular_file()) m[e.path().filename().string()] = test::Slurp(e.path().string());
    return m;
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

MsgHeader Msg(int n, const std::string& from, const std::string& to, const std::string& topic,
              const std::string& date, const std::string& time, int weekday, int orig = 0) {
  MsgHeader h = mkhost::MakeMsg(n, from, to, topic, date, time, weekday);
  h.OrigMsg = int16_t(orig);
  return h;
}

// The source of the round trip: every kind of field and text the export
// carries, and the forms it writes them in.
void FillSource(ImportHost& h) {
  std::string longLine;
  for (int i = 0; i < 300; ++i) longLine += "M\x81nchen ";
  MsgHeader m1 = Msg(1, "J\x94rg M\x81ller", "All", "Gr\x81\xE1" "e aus M\x81nchen", "07-15-26", "14:30", 4);
  m1.Reply1 = 2, m1.Reply2 = 7, m1.Reply3 = 8;
  h.tree.AddMessage(kArea, m1,
                    {"\xC9\xCD\xCD\xBB", "\xBA ok \xBA", "Sch\x94ne Gr\x81\xE1" "e\ttabbed",
                     "\x1b[1;33mGelb\x1b[0m und \x1b[[0mnormal", "From the desk", ">From quoted", ""});
  MsgHeader m2 = Msg(2, "O'Neil, Pat", "J\x94rg M\x81ller", "Re: Gr\x81\xE1" "e aus M\x81nchen", "01-10-27",
                     "09:05", 1, 1);
  m2.Rcvd = 33, m2.Reply1 = 3;
  h.tree.AddMessage(kArea, m2, {"Plain reply.", "", "-- Pat"});
  MsgHeader m3 = Msg(3, "SYSOP", "O'Neil, Pat", "Re: Re: old times", "12-31-99", "23:59", 6, 2);
  m3.MsgFlags = 1;
  h.tree.AddMessage(kArea, m3, {"Smiley \x01 and house \x7f and NUL", std::string("a\0b", 3)});
  MsgHeader m4 = Msg(4, "Ann Writer", "Sam Sysop", "Unreadable date", "13-45-26", "10:00", 0);
  m4.PermPvt = 1;
  h.tree.AddMessage(kArea, m4, {"Private."});
  MsgHeader m5 = Msg(5, "Bob Reader", "All", "=?UTF-8?B?dHJpY2s=?=", "03-29-26", "25:99", 0);
  m5.PermPvt = 2;
  h.tree.AddMessage(kArea, m5, {longLine, "From inside a long one"});
  h.tree.AddMessage(kArea, Msg(6, "", "Sam Sysop", "Old", "05-06-80", "08:00", 3), {"1980"});
  h.tree.AddMessage(kArea, Msg(7, "Carol Quill", "All", "Re: x", "12-02-26", "10:00", 4, 1), {});
  MsgHeader m8 = Msg(8, "Dave Modem", "All", "Re: x", "12-03-26", "11:00", 5, 1);
  h.tree.AddMessage(kArea, m8, {"Trailing blanks   ", "", ""});
  // A fourth reply to message 1: its slots are full; the reply still links up.
  h.tree.AddMessage(kArea, Msg(9, "Eve Tinker", "All", "Re: x", "11-29-26", "12:00", 1, 1), {"Late."});
}

// The export with the time of the two unreadable dates (the export's own
// time) taken out, so two exports can be compared.
std::string WithoutExportTime(const std::string& mbox) {
  std::string out;
  size_t start = 0;
  while (start < mbox.size()) {
    size_t next = mbox.find("\nFrom ", start);
    next = next == std::string::npos ? mbox.size() : next + 1;
    std::string entry = mbox.substr(start, next - start);
    if (entry.find("X-Veltrix-Bad-Date:") != std::string::npos) {
      const size_t date = entry.find("\nDate: ");
      entry.erase(date + 1, entry.find('\n', date + 1) - date);
      entry.erase(entry.find(' ', 5), entry.find('\n') - entry.find(' ', 5));
    }
    out += entry;
    start = next;
  }
  return out;
}

TEST(UtilImport, ExportImportedElsewhereIsTheSameAreaAgain) {
  test::ZoneForTest zone(kZone);
  ImportHost source, dest;
  FillSource(source);
  const fs::path mbox = source.dir.Path() / "gn.mbox";
  const test::UtilRun ex = test::RunUtilHere(source.MakeEnv(), {"export", "GN", "-o", mbox.string()});
  ASSERT_EQ(ex.status, 0) << ex.err;
  const std::string exported = test::Slurp(mbox.string());
  // Only the texts the plain body cannot give back carry their stored form.
  size_t raws = 0;
  for (size_t at = 0; (at = exported.find("\nX-Veltrix-Raw: ", at)) != std::string::npos; ++at) ++raws;
  EXPECT_EQ(raws, 2u);  // message 1 (escape sequences, TAB kept) and 3 (control bytes)

  const test::UtilRun im = test::RunUtilHere(dest.MakeEnv(), {"import", "GN", mbox.string()});
  ASSERT_EQ(im.status, 0) << im.err;
  EXPECT_EQ(im.err, "");
  EXPECT_NE(im.out.find("area 1: 9 imported (1-9), 0 already there, 0 skipped, 0 characters"),
            std::string::npos)
      << im.out;

  const std::vector<MsgHeader> a = source.Records(), b = dest.Records();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(a[i].MsgNum));
    EXPECT_EQ(b[i].Deleted, a[i].Deleted);
    EXPECT_EQ(b[i].MsgNum, a[i].MsgNum);
    EXPECT_EQ(FieldText(b[i].Sender), FieldText(a[i].Sender));
    EXPECT_EQ(FieldText(b[i].Addressee), FieldText(a[i].Addressee));
    EXPECT_EQ(FieldText(b[i].Topic), FieldText(a[i].Topic));
    EXPECT_EQ(FieldText(b[i].Date), FieldText(a[i].Date));
    EXPECT_EQ(FieldText(b[i].MsgTime), FieldText(a[i].MsgTime));
    EXPECT_EQ(b[i].Weekday, a[i].Weekday);
    EXPECT_EQ(b[i].MsgFlags, a[i].MsgFlags);
    EXPECT_EQ(b[i].PermPvt, a[i].PermPvt);
    EXPECT_EQ(b[i].Rcvd, a[i].Rcvd);
    EXPECT_EQ(b[i].OrigMsg, a[i].OrigMsg);
    EXPECT_EQ(std::vector<int>({b[i].Reply1, b[i].Reply2, b[i].Reply3}),
              std::vector<int>({a[i].Reply1, a[i].Reply2, a[i].Reply3}));
    const std::optional<std::string> ta = source.Text(a[i].MsgNum), tb = dest.Text(a[i].MsgNum);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(*tb, *ta);  // byte for byte
  }
  // The imported area exports to the same mbox.
  const fs::path again = dest.dir.Path() / "again.mbox";
  ASSERT_EQ(test::RunUtilHere(dest.MakeEnv(), {"export", "GN", "-o", again.string()}).status, 0);
  EXPECT_EQ(WithoutExportTime(test::Slurp(again.string())), WithoutExportTime(exported));
  // The check finds in the copy what it finds in the original (the two
  // unreadable dates), and nothing more.
  const test::UtilRun checkA = test::RunUtilHere(source.MakeEnv(), {"check", "GN"});
  const test::UtilRun checkB = test::RunUtilHere(dest.MakeEnv(), {"check", "GN"});
  EXPECT_EQ(checkB.out, checkA.out);
  EXPECT_NE(checkA.out.find("area 1 (GN): 2 errors, 0 warnings"), std::string::npos) << checkA.out;
}

// A body edited after the export no longer matches its stored copy: the
// body is imported, not the stale copy.
TEST(UtilImport, StoredCopyIsTakenOnlyWhenItReadsAsTheBody) {
  ImportHost source, dest;
  source.tree.AddMessage(kArea, Msg(1, "Ann Writer", "All", "Colour", "12-02-26", "10:00", 4),
                         {"\x1b[1mbold\x1b[0m text"});
  const test::UtilRun ex = test::RunUtilHere(source.MakeEnv(), {"export", "GN"});
  ASSERT_EQ(ex.status, 0);
  std::string edited = ex.out;
  const size_t at = edited.find("\nbold text\n");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 11, "\nbold words\n");
  ASSERT_EQ(test::RunUtilHere(dest.MakeEnv(), {"import", "GN", "-"}, edited).status, 0);
  EXPECT_EQ(dest.Text(1), "bold words\r\n");
  ASSERT_EQ(test::RunUtilHere(dest.MakeEnv(), {"import", "GN", "-"}, ex.out).status, 0);
  EXPECT_EQ(dest.Text(2), "\x1b[1mbold\x1b[0m text\r\n");
}

TEST(UtilImport, MboxWrittenByPythonsMailbox) {
  test::ZoneForTest zone(kZone);
  ImportHost h;
  const fs::path mbox = h.dir.Path() / "python.mbox";
  const test::ChildResult py = test::RunChild(
      {test::Python3(), std::string(VX_SOURCE_DIR) + "/tests/util/write_mbox.py", mbox.string()},
      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
  ASSERT_TRUE(py.exited && py.status == 0) << py.Describe();

  const test::UtilRun r = test::RunUtilHere(h.MakeEnv(), {"import", "1", mbox.string(), "--json"});
  EXPECT_EQ(r.status, 1) << r.err;  // one message had no text part
  EXPECT_NE(r.err.find("vx-util import: entry 4 (line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("<html@example.org>, \"HTML only\") skipped: no text/plain part\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.out.find("{\"summary\":\"import\",\"area\":1,\"dry_run\":false,\"imported\":3,\"existing\":0,"
                       "\"skipped\":1,\"unmappable\":1,"),
            std::string::npos)
      << r.out;

  const std::vector<MsgHeader> recs = h.Records();
  ASSERT_EQ(recs.size(), 3u);
  const struct {
    const char *sender, *addressee, *topic, *date, *time;
    int weekday, orig;
    std::string text;
  } want[] = {
      // 20:15 at -0500 is 02:15 the next day in Central Europe.
      {"J\x81rgen M\x81ller", "Sam Sysop", "Gr\x81\xE1" "e aus K\x94ln und viele weite", "12-02-26", "02:15", 4, 0,
       "Gr\x81\xE1" "e aus K\x94ln!\r\nZweite Zeile = zwei\r\n"},
      {"Bob.reader", "All", "Re: Gr\x81\xE1" "e", "12-02-26", "08:03", 4, 1,
       "Das kostet 5 ?.\r\n\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n"},
      {"Ren\x82 Lef\x8Avre", "All", "Caf\x82", "12-03-26", "12:00", 5, 0,
       "Caf\x82 cr\x8Ame\r\nFrom the kitchen\r\n\r\n"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(recs[i].MsgNum, int(i + 1));
    EXPECT_EQ(recs[i].Deleted, 0);
    EXPECT_EQ(FieldText(recs[i].Sender), want[i].sender);
    EXPECT_EQ(FieldText(recs[i].Addressee), want[i].addressee);
    EXPECT_EQ(RTrim(FieldText(recs[i].Topic)), want[i].topic);  // cut to 30
    EXPECT_EQ(FieldText(recs[i].Date), want[i].date);
    EXPECT_EQ(FieldText(recs[i].MsgTime), want[i].time);
    EXPECT_EQ(recs[i].Weekday, want[i].weekday);
    EXPECT_EQ(recs[i].OrigMsg, want[i].orig);
    EXPECT_EQ(h.Text(int(i + 1)), want[i].text);
  }
  EXPECT_EQ(recs[0].Reply1, 2);
}

// One message on standard input, imported; imported again with
// --skip-existing it is found; a changed text is a new message; a dry run
// writes nothing.
TEST(UtilImport, OneMessageSkipExistingAndDryRun) {
  ImportHost h;
  h.tree.AddMessage(kArea, Msg(1, "Ann Writer", "All", "Hello", "12-01-26", "20:15", 3), {"Hi"});
  const Env env = h.MakeEnv();
  FakeClock clock;
  const std::string msg =
      "From: Frank Baud <frank@example.org>\r\nTo: Sam Sysop <sam@example.org>\r\n"
      "Subject: Upload ratio\r\nMessage-ID: <q@example.org>\r\n\r\nWhat is the ratio?\r\n";
  const test::UtilRun first = test::RunUtilHere(env, {"import", "GN", "-"}, msg, &clock);
  ASSERT_EQ(first.status, 0) << first.err;
  // No Date: the clock's time, as a post gets.
  EXPECT_EQ(first.out, "imported\t2\t12-23-26\tFrank Baud\tUpload ratio\n"
                       "area 1: 1 imported (2-2), 0 already there, 0 skipped, 0 characters not in the PC "
                       "character set, 1 text files written\n");

  const auto before = h.Files();
  const test::UtilRun again = test::RunUtilHere(env, {"import", "GN", "-", "--skip-existing"}, msg, &clock);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.substr(0, again.out.find('\n')), "existing\t2\t12-23-26\tFrank Baud\tUpload ratio");
  EXPECT_EQ(h.Files(), before);

  std::string changed = msg;
  changed.replace(changed.find("ratio?"), 6, "ratio!");
  for (const std::vector<std::string>& dry :
       {std::vector<std::string>{"import", "GN", "-", "--dry-run"},
        std::vector<std::string>{"import", "GN", "-", "--dry-run", "--skip-existing", "--json"}}) {
    const test::UtilRun d = test::RunUtilHere(env, dry, changed, &clock);
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find(dry.size() == 4 ? "import\t3\t" : "\"action\":\"import\",\"number\":3,"),
              std::string::npos)
        << d.out;
    EXPECT_EQ(h.Files(), before);
  }
  const test::UtilRun third = test::RunUtilHere(env, {"import", "GN", "-", "--skip-existing"}, changed, &clock);
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(h.Records().size(), 3u);
  EXPECT_EQ(h.Text(3), "What is the ratio!\r\n");
}

// A reply that comes before its original in the file is linked once both
// are saved; a reply naming a message of the area by our id form links to
// it; ids of another area's form do not.
TEST(UtilImport, RepliesAcrossTheFileAndToTheArea) {
  ImportHost h;
  h.tree.AddMessage(kArea, Msg(1, "Ann Writer", "All", "Hello", "12-01-26", "20:15", 3), {"Hi"});
  const std::string mbox =
      "From x\nFrom: a@b\nSubject: early reply\nMessage-ID: <r@x>\nIn-Reply-To: <o@x>\n\nreply\n\n"
      "From x\nFrom: c@d\nSubject: original\nMessage-ID: <o@x>\n\noriginal\n\n"
      "From x\nFrom: e@f\nSubject: to the area\nReferences: <1.XY@veltrix.invalid> <1.GN@veltrix.invalid>\n\nx\n\n"
      "From x\nFrom: g@h\nSubject: elsewhere\nIn-Reply-To: <1.XY@veltrix.invalid>\n\ny\n";
  const test::UtilRun r = test::RunUtilHere(h.MakeEnv(), {"import", "GN", "-"}, mbox);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<MsgHeader> recs = h.Records();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[1].OrigMsg, 3);  // the early reply
  EXPECT_EQ(recs[2].Reply1, 2);
  EXPECT_EQ(recs[3].OrigMsg, 1);
  EXPECT_EQ(recs[0].Reply1, 4);
  EXPECT_EQ(recs[4].OrigMsg, 0);
  EXPECT_EQ(test::RunUtilHere(h.MakeEnv(), {"check"}).status, 0);
}

TEST(UtilImport, FailuresWriteNothingAndSayWhy) {
  ImportHost h;
  const Env env = h.MakeEnv();
  const std::string one = "From: a@b\nSubject: s\n\ntext\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;  // what standard error says
  };
  const std::vector<Case> cases = {
      {"no file", {"import", "GN"}, "", 2, "vx-util import: no file given"},
      {"missing file", {"import", "GN", (h.dir.Path() / "none.mbox").string()}, "", 53, "error 53"},
      {"a directory", {"import", "GN", h.dir.Path().string()}, "", 75, "is a directory"},
      {"unknown area", {"import", "ZZ", "-"}, one, 2, "vx-util import: "},
      {"not a message", {"import", "GN", "-"}, "just some words\nand more\n", 1, "skipped: not a mail message"},
  };
  const auto before = h.Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::UtilRun r = test::RunUtilHere(env, c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(h.Files(), before);
  }

  // Text hidden behind a byte 26 in the file the first message would go to.
  const std::string mes = kArea + "\\GTMSGS\\00001.MES";
  h.tree.WriteBytes(mes, "\x1ahidden\r\n");
  const auto held = h.Files();
  const test::UtilRun hidden = test::RunUtilHere(env, {"import", "GN", "-"}, one);
  EXPECT_EQ(hidden.status, 1);
  EXPECT_NE(hidden.err.find("1 message(s) not saved: C:\\GT\\MSG1\\GTMSGS\\00001.MES holds text after its end"),
            std::string::npos)
      << hidden.err;
  EXPECT_EQ(h.Files(), held);

  // An area whose numbers run out: what fits is saved, the rest is error 6.
  ImportHost full;
  MsgHeader base;
  base.MsgNum = 32765;
  full.tree.WriteBytes(kArea + "\\message.ctl", std::string(reinterpret_cast<const char*>(Encode(base).data()), 128));
  const std::string three = "From x\n" + one + "\nFrom x\n" + one + "\nFrom x\n" + one;
  const test::UtilRun dry = test::RunUtilHere(full.MakeEnv(), {"import", "GN", "-", "--dry-run"}, three);
  EXPECT_EQ(dry.status, 6);
  EXPECT_NE(dry.err.find("1 message(s) would not fit"), std::string::npos) << dry.err;
  const test::UtilRun over = test::RunUtilHere(full.MakeEnv(), {"import", "GN", "-"}, three);
  EXPECT_EQ(over.status, 6) << over.err;
  EXPECT_NE(over.out.find("imported\t32767\t"), std::string::npos) << over.out;
  EXPECT_EQ(full.Records().size(), 2u);
}

}  // namespace
}  // namespace vx::util
