// vx-util check: a small clean host broken one way per case, each case
// asserting exactly the findings it must give (code, area, file, record);
// the demo host and the writer's scale tree give none; the summaries, the
// JSON objects and the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "area_files.h"
#include "harness.h"
#include "hostfiles/mestext.h"
#include "platform/file.h"
#include "testfiles.h"
#include "util_run.h"
#include "util/check.h"
#include "util/util.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;
using mkhost::MakeMsg;
using mkhost::MakePointer;
using mkhost::MakeUser;

constexpr const char* kArea1 = "C:\\GT\\MSG1";
constexpr const char* kArea2 = "C:\\GT\\MSG2";
constexpr const char* kCtl1 = "C:\\GT\\MSG1\\message.ctl";
constexpr const char* kMes1 = "C:\\GT\\MSG1\\GTMSGS\\00001.MES";
constexpr const char* kMes2 = "C:\\GT\\MSG1\\GTMSGS\\00002.MES";
constexpr const char* kPtr1 = "C:\\GT\\MSG1\\user_msg.ctl";
constexpr const char* kLibFile = "C:\\GT\\FILES\\TERM24.ZIP";

// A clean host of two areas. Area 1 (GN, NumberBase 0): messages 1 to 12
// over 00001.MES and 00002.MES, 2 a reply to 1, 5 killed without text, the
// edge values of the fields (Weekday 7, 23:59, a reply's date ending in a
// blank). Area 2 (SY, NumberBase 100): 101 to 103. Users Bob (whose name
// lies inside the later Bob Reader, which the search never reaches back
// for), Ann Writer, Sam Sysop, Bob Reader, each with a pointer in both
// areas; files.ctl with one file of its size and one deleted record whose
// file is gone.
struct CheckHost {
  test::TempDir dir;
  mkhost::HostTree tree{dir.Path()};

  CheckHost() {
    tree.WriteDefaultGtCnf(kArea1);
    tree.AddAreaLine("GN", kArea1, "General");
    tree.AddAreaLine("SY", kArea2, "Sysop");
    const std::pair<const char*, int16_t> users[] = {
        {"Bob", 1002}, {"Ann Writer", 1000}, {"Sam Sysop", 1001}, {"Bob Reader", 1003}};
    for (auto [name, hash] : users) tree.AddUser(MakeUser(name, hash));
    tree.CreateArea(kArea1, 0);
    for (int n = 1; n <= 12; ++n) {
      MsgHeader h = MakeMsg(n, "Ann Writer", "Sam Sysop", "Topic " + std::to_string(n));
      if (n == 1) h.Reply1 = 2;
      if (n == 2) h.OrigMsg = 1, SetField(h.Date, "12-02-26 ");
      if (n == 5) h.Deleted = 1;
      if (n == 12) h.Weekday = 7, SetField(h.MsgTime, "23:59");
      tree.AddMessage(kArea1, h, {"Text of " + std::to_string(n), ""}, n != 5);
    }
    tree.CreateArea(kArea2, 100);
    for (int n = 101; n <= 103; ++n)
      tree.AddMessage(kArea2, MakeMsg(n, "Sam Sysop", "All", "Note"), {"Note " + std::to_string(n)});
    for (auto [name, hash] : users) {
      tree.AddPointer(kArea1, MakePointer(hash, 12));
      tree.AddPointer(kArea2, MakePointer(hash, 100));
    }
    FileRecord f;
    SetField(f.FileSpec, "TERM24.ZIP");
    SetField(f.FilePath, "C:\\GT\\FILES");
    f.FileSize = 3000;
    tree.AddFile(f);
    FileRecord gone = f;
    SetField(gone.FileSpec, "OLD.ZIP");
    gone.Deleted = 1;
    tree.AddFile(gone);
    tree.WriteBytes(kLibFile, std::string(3000, 'z'));
  }

  // Rewrites record i of an area's message.ctl through edit.
  void EditMsg(const std::string& area, int i, const std::function<void(MsgHeader&)>& edit) {
    test::EditRecord(tree, area, size_t(i), edit);
  }
  fs::path Native(const std::string& hostPath) const { return tree.Native(hostPath); }
};

using CheckRun = test::UtilRun;

CheckRun Check(const CheckHost& h, Args args) {
  args.insert(args.begin(), "check");
  return test::RunUtilHere(h.tree.MakeEnv(), args);
}

// Each finding line up to its message: "severity code area file[ record N]".
std::vector<std::string> Findings(const std::string& out) {
  std::vector<std::string> v;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("error ", 0) != 0 && line.rfind("warning ", 0) != 0) continue;
    v.push_back(line.substr(0, line.find(": ")));
  }
  return v;
}

struct BrokenTree {
  std::string name;
  std::function<void(CheckHost&)> breakIt;
  std::vector<std::string> findings;  // in the order the check reports them
};

// A case prints as its name in failure reports.
void PrintTo(const BrokenTree& c, std::ostream* os) { *os << c.name; }

std::string Msg1(const std::string& rest) { return "area 1 " + rest; }

// What a host file can be replaced by that vx stops on with error 75 while
// it is no plain file: each is made at the native path p.
struct NotPlain {
  const char* name;
  void (*make)(const fs::path& p);
};
const NotPlain kNotPlain[] = {
    {"ADirectory", [](const fs::path& p) { fs::remove(p), fs::create_directory(p); }},
    {"AFifo", [](const fs::path& p) { fs::remove(p), mkfifo(p.c_str(), 0666); }},
    {"ALinkToDevZero", [](const fs::path& p) { fs::remove(p), fs::create_symlink("/dev/zero", p); }},
    {"ALinkLoop", [](const fs::path& p) { fs::remove(p), fs::create_symlink(p.filename(), p); }},
};

// Every record file of the tree as each of the things above: one
// file-not-plain finding, and nothing read through it (a FIFO never opened,
// /dev/zero never read). A user.ctl that is no file holds no known user, so
// the pointers' owners are not judged.
std::vector<BrokenTree> NotPlainCases() {
  struct File {
    const char* name;
    const char* part;  // "host", "area 1", ...
    const char* path;
  };
  const File files[] = {
      {"UserFile", "host", "C:\\GT\\user.ctl"},
      {"Pointers", "area 1", kPtr1},
      {"FileLibrary", "host", "C:\\GT\\files.ctl"},
      {"AreaControlFile", "area 2", "C:\\GT\\MSG2\\message.ctl"},
  };
  std::vector<BrokenTree> cases;
  for (const File& f : files)
    for (const NotPlain& np : kNotPlain) {
      const std::string path = f.path;
      const auto make = np.make;
      cases.push_back({std::string(f.name) + "Is" + np.name,
                       [path, make](CheckHost& h) { make(h.Native(path)); },
                       {"error file-not-plain " + std::string(f.part) + " " + path}});
    }
  return cases;
}

std::vector<BrokenTree> Cases() {
  const std::string ctl = Msg1(std::string(kCtl1));
  const std::string mes1 = Msg1(std::string(kMes1));
  const std::string mes2 = Msg1(std::string(kMes2));
  const std::string ptr = Msg1(std::string(kPtr1));
  std::vector<BrokenTree> cases = {
      {"Clean", [](CheckHost&) {}, {}},
      {"TrailingByte26HidesNothing", [](CheckHost& h) { h.tree.AppendBytes(kMes2, "\x1a"); }, {}},
      {"PartialRecord",
       [](CheckHost& h) { h.tree.AppendBytes(kCtl1, std::string(37, 'x')); },
       {"error ctl-partial-record " + ctl + " record 13"}},
      {"TwoRecordsSwapped",
       [](CheckHost& h) {
         h.EditMsg(kArea1, 3, [](MsgHeader& m) { m.MsgNum = 4; });
         h.EditMsg(kArea1, 4, [](MsgHeader& m) { m.MsgNum = 3; });
       },
       {"error ctl-numbering " + ctl + " record 3", "error ctl-numbering " + ctl + " record 4"}},
      {"NumberBaseShiftsEveryRecordOneFinding",
       [](CheckHost& h) { h.EditMsg(kArea1, 0, [](MsgHeader& m) { m.MsgNum = -1; }); },
       {"error ctl-numbering " + ctl + " record 1"}},
      {"FieldValues",
       [](CheckHost& h) {
         h.EditMsg(kArea1, 0, [](MsgHeader& m) { m.PermPvt = 5, m.Deleted = 2; });
         h.EditMsg(kArea1, 1, [](MsgHeader& m) { m.Deleted = 2; });
         h.EditMsg(kArea1, 3, [](MsgHeader& m) { m.MsgFlags = 3; });
         h.EditMsg(kArea1, 4, [](MsgHeader& m) { m.Weekday = 8; });
         h.EditMsg(kArea1, 6, [](MsgHeader& m) { SetField(m.Date, "13-01-26"); });
         h.EditMsg(kArea1, 7, [](MsgHeader& m) { SetField(m.Date, "12/01/26"); });
         h.EditMsg(kArea1, 8, [](MsgHeader& m) { SetField(m.MsgTime, "24:00"); });
         h.EditMsg(kArea1, 9, [](MsgHeader& m) { m.Date[8] = 'x'; });
       },
       {"error ctl-field-value " + ctl + " record 0", "error ctl-field-value " + ctl + " record 1",
        "error ctl-field-value " + ctl + " record 3", "error ctl-field-value " + ctl + " record 4",
        "error ctl-field-value " + ctl + " record 6", "error ctl-field-value " + ctl + " record 7",
        "error ctl-field-value " + ctl + " record 8", "error ctl-field-value " + ctl + " record 9"}},
      {"BlockMissing",
       [](CheckHost& h) {
         std::string b = h.tree.ReadBytes(kMes1);
         const size_t from = b.find(StartMarker(2)), to = b.find(StartMarker(3));
         h.tree.WriteBytes(kMes1, b.erase(from, to - from));
       },
       {"error text-missing " + mes1 + " record 2"}},
      {"TextFileMissing", [](CheckHost& h) { fs::remove(h.Native(kMes2)); },
       {"error text-missing " + mes2 + " record 11"}},
      {"GtmsgsMissing", [](CheckHost& h) { fs::remove_all(h.Native("C:\\GT\\MSG1\\GTMSGS")); },
       {"error text-missing " + Msg1("C:\\GT\\MSG1\\GTMSGS")}},
      {"LiveNumberWithoutTextFile",
       [](CheckHost& h) { h.EditMsg(kArea1, 6, [](MsgHeader& m) { m.MsgNum = -6; }); },
       {"error ctl-numbering " + ctl + " record 6", "error text-missing " + ctl + " record 6",
        "warning text-orphan " + mes1 + " record 6"}},
      {"SecondBlock", [](CheckHost& h) { h.tree.AppendBytes(kMes1, StartMarker(4) + "\r\nold\r\n"); },
       {"error text-duplicate " + mes1 + " record 4"}},
      {"Orphans",
       [](CheckHost& h) {
         h.tree.AppendBytes(kMes2, StartMarker(13) + "\r\nnext\r\n\x18SOMX\r\nstray\r\n");
         h.tree.WriteBytes("C:\\GT\\MSG1\\GTMSGS\\00009.MES", StartMarker(81) + "\r\nfar\r\n");
       },
       {"warning text-orphan " + mes2 + " record 13", "warning text-orphan " + mes2,
        "warning text-orphan " + Msg1("C:\\GT\\MSG1\\GTMSGS\\00009.MES record 81")}},
      {"BytesAfterByte26",
       [](CheckHost& h) { h.tree.AppendBytes(kMes1, "\x1a" + StartMarker(9) + "\r\nlost\r\n"); },
       {"warning text-hidden-by-eof " + mes1}},
      {"LastLineUnended", [](CheckHost& h) { h.tree.AppendBytes(kMes2, "unended"); },
       {"warning text-no-line-end " + mes2}},
      {"KilledTextKept",
       [](CheckHost& h) { h.tree.AppendBytes(kMes1, StartMarker(5) + "\r\nspam\r\n"); },
       {"warning killed-text-kept " + mes1 + " record 5"}},
      {"ReplyLinks",
       [](CheckHost& h) {
         h.EditMsg(kArea1, 2, [](MsgHeader& m) { m.Reply3 = 13; });
         h.EditMsg(kArea1, 3, [](MsgHeader& m) { m.OrigMsg = -1; });
         h.EditMsg(kArea1, 5, [](MsgHeader& m) { m.Reply1 = 99; });  // killed: never shown
         h.EditMsg(kArea1, 6, [](MsgHeader& m) { m.Reply1 = 12; });  // the last message
       },
       {"error reply-link-broken " + ctl + " record 2", "error reply-link-broken " + ctl + " record 3"}},
      {"PointersOutOfRange",
       [](CheckHost& h) {
         h.tree.WriteBytes(kPtr1, "");
         h.tree.AddPointer(kArea1, MakePointer(1002, 13));
         h.tree.AddPointer(kArea1, MakePointer(1000, -1));
         h.tree.AddPointer(kArea1, MakePointer(1001, 0));  // NumberBase itself
         h.tree.AddPointer(kArea1, MakePointer(1003, 12));
         h.tree.WriteBytes("C:\\GT\\MSG2\\user_msg.ctl", "");
         h.tree.AddPointer(kArea2, MakePointer(1002, 99));
       },
       {"error pointer-out-of-range " + ptr + " record 0",
        "error pointer-out-of-range " + ptr + " record 1",
        "error pointer-out-of-range area 2 C:\\GT\\MSG2\\user_msg.ctl record 0"}},
      {"PointerTwice", [](CheckHost& h) { h.tree.AddPointer(kArea1, MakePointer(1001, 3)); },
       {"warning pointer-duplicate " + ptr + " record 4"}},
      {"PointerWithoutUser", [](CheckHost& h) { h.tree.AddPointer(kArea1, MakePointer(4242, 3)); },
       {"warning pointer-unknown-user " + ptr + " record 4"}},
      {"UsersInsideEarlierNames",
       [](CheckHost& h) {
         h.tree.AddUser(MakeUser("writer", 1004));     // inside ANN WRITER, in any case
         h.tree.AddUser(MakeUser("Sam Sysop  ", 1005)); // trailing blanks are not searched
         h.tree.AddUser(MakeUser("Carol Quill", 1006));
         for (int16_t hash : {1004, 1005, 1006}) h.tree.AddPointer(kArea1, MakePointer(hash, 1));
         for (int16_t hash : {1004, 1005, 1006}) h.tree.AddPointer(kArea2, MakePointer(hash, 101));
       },
       {"error user-unreachable host C:\\GT\\user.ctl record 4",
        "error user-unreachable host C:\\GT\\user.ctl record 5"}},
      {"AccentedUserInsideEarlierName",
       [](CheckHost& h) {
         h.tree.AddUser(MakeUser("J\x9ARGEN M\x9ALLER", 1004));
         h.tree.AddUser(MakeUser("j\x81rgen", 1005));  // inside JÜRGEN MÜLLER
         h.tree.AddUser(MakeUser("Jos\xA0", 1006));    // \xA0 has no capital: not inside JOSA
         h.tree.AddUser(MakeUser("josa", 1007));
         for (int16_t hash : {1004, 1005, 1006, 1007}) h.tree.AddPointer(kArea1, MakePointer(hash, 1));
         for (int16_t hash : {1004, 1005, 1006, 1007}) h.tree.AddPointer(kArea2, MakePointer(hash, 101));
       },
       {"error user-unreachable host C:\\GT\\user.ctl record 5"}},
      {"SharedHashCode",
       [](CheckHost& h) { h.tree.AddUser(MakeUser("Carol Quill", 1000)); },
       {"error user-duplicate-hash host C:\\GT\\user.ctl record 4"}},
      {"AreaDirectoryMissing", [](CheckHost& h) { fs::remove_all(h.Native(kArea2)); },
       {"error area-missing area 2 C:\\GT\\MSG2"}},
      {"AreaControlFileMissing", [](CheckHost& h) { fs::remove(h.Native("C:\\GT\\MSG2\\message.ctl")); },
       {"error area-missing area 2 C:\\GT\\MSG2\\message.ctl"}},
      {"AreaControlFileEmpty", [](CheckHost& h) { h.tree.WriteBytes("C:\\GT\\MSG2\\message.ctl", ""); },
       {"error area-missing area 2 C:\\GT\\MSG2\\message.ctl"}},
      {"LibraryFileMissing", [](CheckHost& h) { fs::remove(h.Native(kLibFile)); },
       {"error library-file-missing host C:\\GT\\files.ctl record 1"}},
      {"LibraryFileOtherSize", [](CheckHost& h) { fs::resize_file(h.Native(kLibFile), 2999); },
       {"warning library-size-differs host C:\\GT\\files.ctl record 1"}},
      {"LibraryFileIsAFifo",
       [](CheckHost& h) { fs::remove(h.Native(kLibFile)), mkfifo(h.Native(kLibFile).c_str(), 0666); },
       {"error library-file-missing host C:\\GT\\files.ctl record 1"}},
      // A partial last record is an error in every record file.
      {"UserFilePartialRecord",
       [](CheckHost& h) { h.tree.AppendBytes("C:\\GT\\user.ctl", std::string(10, '\0')); },
       {"error user-partial-record host C:\\GT\\user.ctl record 4"}},
      {"PointersPartialRecord", [](CheckHost& h) { h.tree.AppendBytes(kPtr1, "12345"); },
       {"error pointer-partial-record " + ptr + " record 4"}},
      {"FileLibraryPartialRecord",
       [](CheckHost& h) { h.tree.AppendBytes("C:\\GT\\files.ctl", std::string(9, '\0')); },
       {"error library-partial-record host C:\\GT\\files.ctl record 3"}},
      // Every message entered on the screens copies record 0's Deleted byte.
      {"TemplateKilled", [](CheckHost& h) { h.EditMsg(kArea1, 0, [](MsgHeader& m) { m.Deleted = 1; }); },
       {"warning ctl-template-killed " + ctl + " record 0"}},
  };
  for (BrokenTree& c : NotPlainCases()) cases.push_back(std::move(c));
  return cases;
}

class CheckBrokenTree : public ::testing::TestWithParam<BrokenTree> {};

TEST_P(CheckBrokenTree, GivesExactlyItsFindings) {
  const BrokenTree& c = GetParam();
  CheckHost h;
  c.breakIt(h);
  const CheckRun r = Check(h, {});
  EXPECT_EQ(Findings(r.out), c.findings) << r.out << r.err;
  EXPECT_EQ(r.status, c.findings.empty() ? kExitOk : kExitFindings) << r.err;
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Codes, CheckBrokenTree, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(UtilCheck, SummariesPerAreaAndInTotal) {
  CheckHost h;
  h.tree.AppendBytes(kMes1, StartMarker(5) + "\r\nspam\r\n");
  h.EditMsg(kArea1, 2, [](MsgHeader& m) { m.Reply3 = 13; });
  h.tree.AddUser(MakeUser("Carol Quill", 1000));
  const CheckRun r = Check(h, {});
  const std::string tail = r.out.substr(r.out.find("\narea 1 (GN)") + 1);
  EXPECT_EQ(tail,
            "area 1 (GN): 1 error, 1 warning\n"
            "area 2 (SY): 0 errors, 0 warnings\n"
            "host files: 1 error, 0 warnings\n"
            "total: 2 errors, 1 warning\n");
  EXPECT_NE(r.out.find("error reply-link-broken area 1 C:\\GT\\MSG1\\message.ctl record 2: Reply3 13 "
                       "outside the area's messages 1 to 12"),
            std::string::npos)
      << r.out;
}

// Named areas are checked alone: the other area, user.ctl's own findings and
// the library are left out, and the summary names only those areas.
TEST(UtilCheck, NamedAreasAlone) {
  CheckHost h;
  fs::remove(h.Native(kMes2));
  fs::remove_all(h.Native(kArea2));
  fs::remove(h.Native(kLibFile));
  h.tree.AddUser(MakeUser("Carol Quill", 1000));
  h.tree.AddPointer(kArea1, MakePointer(4242, 3));
  for (const Args& args : {Args{"1"}, Args{"gn"}, Args{"GN", "1"}}) {
    const CheckRun r = Check(h, args);
    EXPECT_EQ(Findings(r.out),
              (std::vector<std::string>{"error text-missing area 1 " + std::string(kMes2) + " record 11",
                                        "warning pointer-unknown-user area 1 " + std::string(kPtr1) +
                                            " record 4"}))
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.find("\narea 1") + 1),
              "area 1 (GN): 1 error, 1 warning\ntotal: 1 error, 1 warning\n");
    EXPECT_EQ(r.status, kExitFindings);
  }
}

TEST(UtilCheck, JsonObjectsAndSummary) {
  CheckHost h;
  h.tree.AppendBytes(kMes2, "unended\"\x01");
  h.EditMsg(kArea1, 4, [](MsgHeader& m) { m.Weekday = 9; });
  const CheckRun r = Check(h, {"--json"});
  EXPECT_EQ(r.out,
            "{\"area\":1,\"file\":\"C:\\\\GT\\\\MSG1\\\\message.ctl\",\"record\":4,"
            "\"code\":\"ctl-field-value\",\"severity\":\"error\",\"message\":\"Weekday 9 (0 to 7): "
            "the reader and the board take these fields for something else\"}\n"
            "{\"area\":1,\"file\":\"C:\\\\GT\\\\MSG1\\\\GTMSGS\\\\00002.MES\",\"record\":null,"
            "\"code\":\"text-no-line-end\",\"severity\":\"warning\",\"message\":\"the last line has no "
            "CR LF: the next block appended joins that line and its marker is lost\"}\n"
            "{\"summary\":\"total\",\"errors\":1,\"warnings\":1,\"unreadable\":0,\"areas\":["
            "{\"area\":1,\"tag\":\"GN\",\"errors\":1,\"warnings\":1},"
            "{\"area\":2,\"tag\":\"SY\",\"errors\":0,\"warnings\":0}],"
            "\"host\":{\"errors\":0,\"warnings\":0}}\n");
  EXPECT_EQ(r.status, kExitFindings);
}

TEST(UtilCheck, HostFindingsCarryNoArea) {
  CheckHost h;
  fs::remove(h.Native(kLibFile));
  const CheckRun r = Check(h, {"--json"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "{\"area\":null,\"file\":\"C:\\\\GT\\\\files.ctl\",\"record\":1,\"code\":\"library-file-"
            "missing\",\"severity\":\"error\",\"message\":\"\\\"TERM24.ZIP\\\" is not at "
            "C:\\\\GT\\\\FILES\\\\TERM24.ZIP: a caller who downloads it gets nothing\"}");
}

// Exit statuses: usage errors 2; a tree that cannot be read at all its host
// error number; a file held by another program (past the retry of the lock
// wait, a tenth of a second here) its number, after the rest of the tree was
// checked.
TEST(UtilCheck, ExitStatuses) {
  CheckHost h;
  for (const Args& args : {Args{"--bogus"}, Args{"9"}, Args{"XX"}}) {
    const CheckRun r = Check(h, args);
    EXPECT_EQ(r.status, kExitUsage) << args[0];
    EXPECT_NE(r.err.find("usage: vx-util check [AREA...] [--json]"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  fs::remove(h.Native("C:\\GT\\GTMDIR.BBS"));
  EXPECT_EQ(Check(h, {}).status, 53);

  CheckHost held;
  fs::remove(held.Native(kLibFile));
  HostFile lock = HostFile::Open(kCtl1, Access::BinaryReadWriteExclusive, held.tree.MakeEnv());
  const CheckRun r = test::RunUtilHere(test::ShortLockWait(held.tree.MakeEnv()), {"check"});
  EXPECT_EQ(r.status, 70);
  EXPECT_NE(r.err.find("vx-util check: error 70: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(not checked)"), std::string::npos) << r.err;
  EXPECT_EQ(Findings(r.out), std::vector<std::string>{"error library-file-missing host "
                                                      "C:\\GT\\files.ctl record 1"});
  EXPECT_NE(r.out.find("total: 1 error, 0 warnings, 1 file not read\n"), std::string::npos) << r.out;
}

// The check reads only: no byte of the tree changes and no file appears,
// not even the empty ones the binary opens of the screens create.
TEST(UtilCheck, ChangesNothing) {
  CheckHost h;
  fs::remove(h.Native(kPtr1));
  fs::remove(h.Native("C:\\GT\\files.ctl"));
  fs::remove(h.Native("C:\\GT\\MSG2\\message.ctl"));
  auto listing = [&] {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(h.dir.Path()))
      v.push_back(e.path().string() + " " +
                  (e.is_regular_file() ? test::Slurp(e.path().string()) : std::string("<dir>")));
    return v;
  };
  const auto before = listing();
  Check(h, {});
  EXPECT_EQ(listing(), before);
}

TEST(UtilCheck, DemoAndScaleTreesAreClean) {
  test::TempDir demo, scale;
  mkhost::WriteDemoHost(demo.Path());
  mkhost::DemoOptions big;
  big.extraUsers = 30000;
  big.bigAreaMessages = 32767;
  big.fileRecords = 200;
  mkhost::WriteDemoHost(scale.Path(), big);
  for (const fs::path& root : {demo.Path(), scale.Path()}) {
    mkhost::HostTree tree(root);
    const test::UtilRun r = test::RunUtilHere(tree.MakeEnv(), {"check"});
    EXPECT_EQ(r.status, kExitOk) << r.out << r.err;
    EXPECT_EQ(Findings(r.out), std::vector<std::string>{});
    EXPECT_NE(r.out.find("total: 0 errors, 0 warnings\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vx::util

namespace vx::util::check {
namespace {

std::chrono::steady_clock::time_point fakeNow{};
std::chrono::steady_clock::time_point FakeNow() { return fakeNow; }

// The progress line: nothing in the first second or off a terminal, then at
// most ten redraws a second, each over the last, and cleared at the end.
TEST(UtilCheckProgress, AfterASecondOnATerminalOnly) {
  using std::chrono::milliseconds;
  for (bool terminal : {false, true}) {
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err, terminal};
    fakeNow = {};
    {
      ProgressLine p(io, "vx-util check: ", std::chrono::seconds(1), FakeNow);
      auto show = [&p](const std::string& what) {
        if (p.Due()) p.Draw(what);
      };
      show("area 1 of 2");
      fakeNow += milliseconds(1200);
      show("area 2 of 2, text file 1 of 30");
      fakeNow += milliseconds(50);
      show("area 2 of 2, text file 5 of 30");  // too soon after the last
      fakeNow += milliseconds(100);
      show("area 2 of 2");
    }
    const std::string line1 = "vx-util check: area 2 of 2, text file 1 of 30";
    EXPECT_EQ(err.str(), terminal ? "\r" + line1 + "\rvx-util check: area 2 of 2" +
                                        std::string(line1.size() - 26, ' ') + "\r" +
                                        std::string(line1.size(), ' ') + "\r"
                                  : "");
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace vx::util::check
