// The file library view: labels and load summary, the record drawn over the
// previous one, stepping with wraps, typed numbers with clamps, libraries
// of any size, and the module's own error report.
#include <gtest/gtest.h>

#include <optional>

#include "console/keys.h"
#include "console/numbers.h"
#include "harness.h"
#include "platform/file.h"
#include "views/views.h"

namespace vx::test {
namespace {

const std::string kCtl = "C:\\GT\\files.ctl";

// Record n of a library: "FILEn.ZIP" in C:\FILES\AREAn, n x 1000 bytes.
FileRecord LibRecord(int n) {
  FileRecord r;
  SetField(r.FileSpec, "FILE" + std::to_string(n) + ".ZIP");
  SetField(r.FilePath, "C:\\FILES\\AREA" + std::to_string(n));
  r.FileSize = n * 1000;
  r.FileDate1 = 3;
  r.FileDate2 = 12;
  r.FileYear = 2026;
  r.FilesPrivel = {uint8_t(n % 256), 1, 2, 3, 4, 5, 6, 7};
  r.FileFiller = {9, 8, 7};
  return r;
}

// A host whose files.ctl holds the given records, written in one go.
struct LibHost {
  explicit LibHost(int count) : tree(dir.Path()) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
      auto b = Encode(LibRecord(n));
      bytes.append(b.begin(), b.end());
    }
    tree.WriteBytes(kCtl, bytes);
  }
  explicit LibHost(const std::vector<FileRecord>& records) : tree(dir.Path()) {
    tree.WriteBytes(kCtl, "");
    for (const auto& r : records) tree.AddFile(r);
  }
  TempDir dir;
  mkhost::HostTree tree;
};

// Runs the view on the host directory with the keys queued.
struct LibRun {
  LibRun(LibHost& host, const std::vector<std::string>& keys) : p(host.tree.MakeEnv()) {
    for (const auto& k : keys) p.Key(k);
    returned = p.Call([&](Session& vx) { FC002DisplayFields(vx, host.tree.GtPath()); });
  }
  std::string FileNo() const { return p.Slice(4, 60, 5); }
  TestProgram p;
  bool returned = false;
};

TEST(FileLibraryViewTest, LabelsSummaryAndTheFirstRecord) {
  LibHost host(10);
  LibRun r(host, {});
  ASSERT_FALSE(r.returned);
  EXPECT_EQ(r.p.Row(1), "Reading from: C:\\GT\\files.ctl  Files = 10");
  const char* labels[] = {"    Deleted:", "   FileSpec:", "   FilePath:", "   FileSize:",
                          "   FileDate:", "FilesPrivel:", " FileFiller:"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r.p.Slice(3 + i, 1, 12), labels[i]);
  EXPECT_EQ(r.p.Slice(4, 50, 5), "File#");
  EXPECT_EQ(r.p.Row(15), "NumOFFiles = 10");
  EXPECT_EQ(r.p.Row(16), " files.ctl = 1120");
  EXPECT_EQ(r.p.Row(17), " rec length= 112");
  EXPECT_EQ(r.p.Slice(3, 13, 5), "   0 ");
  EXPECT_EQ(r.p.Slice(4, 15, 31), "FILE2.ZIP" + std::string(22, ' '));
  EXPECT_EQ(r.FileNo(), "    2");
  EXPECT_EQ(r.p.Slice(5, 15, 30), "C:\\FILES\\AREA2" + std::string(16, ' '));
  EXPECT_EQ(r.p.Slice(6, 15, 9), "     2000");
  EXPECT_EQ(r.p.Slice(7, 15, 10), "03-12-2026");
  EXPECT_EQ(r.p.Row(8).substr(14), " 2  1  2  3  4  5  6  7");
  EXPECT_EQ(r.p.Row(9).substr(14), " 9  8  7");
  EXPECT_EQ(r.p.Slice(24, 1, 46), "Cursor keys: \x18 \x19 Home  End    Q)uit    File#: ");
  EXPECT_TRUE(r.p.con.screen.CursorVisible());
  EXPECT_EQ(r.p.con.screen.Col(), 47);
}

struct LibNav {
  std::vector<std::string> keys;
  int shown;
};

TEST(FileLibraryViewTest, StepsWrapAndTypedNumbersClamp) {
  const std::string up = keys::Special(keys::kUp), down = keys::Special(keys::kDown);
  const std::string home = keys::Special(keys::kHome), end = keys::Special(keys::kEnd);
  const LibNav cases[] = {
      {{up}, 3},
      {{down}, 9},                      // below record 2 to the last shown
      {{end}, 9},
      {{end, up}, 2},                   // past record 9 back to record 2
      {{end, home}, 2},
      {{"5", "0", "\r"}, 9},            // typed above the range: the last
      {{"1", "\r"}, 2},                 // typed below the range: the first
      {{"6", "\r"}, 6},
      {{"4", ".", "5", "\r"}, 4},       // whole number, half to even
      {{up, "\x1b", keys::Special(keys::kLeft)}, 3},  // other keys do nothing
  };
  LibHost host(10);
  for (const LibNav& c : cases) {
    LibRun r(host, c.keys);
    EXPECT_EQ(r.FileNo(), FormatUsing("#####", c.shown)) << c.keys.size() << " keys";
    std::string spec = "FILE" + std::to_string(c.shown) + ".ZIP";
    EXPECT_EQ(r.p.Slice(4, 15, int(spec.size())), spec);
  }
}

TEST(FileLibraryViewTest, TypedNumberIsErasedFromThePromptRow) {
  LibHost host(10);
  LibRun r(host, {"7", "\r"});
  EXPECT_EQ(r.p.Slice(24, 47, 6), "      ");
  EXPECT_EQ(r.FileNo(), "    7");
}

// Text fields end at their NUL; a full one is printed whole, and a shorter
// field pads only to 30 columns, so a longer path's tail stays on screen.
TEST(FileLibraryViewTest, FieldsPrintUpToTheirNulAndPadToThirty) {
  FileRecord full = LibRecord(2);
  full.FileSpec.fill('S');
  SetField(full.FilePath, "C:\\A\\VERY\\LONG\\PATH\\OF\\FORTY\\FIVE\\CHARS\\X\\XYZ");
  ASSERT_EQ(FieldText(full.FilePath).size(), 45u);
  FileRecord shortPath = LibRecord(3);
  SetField(shortPath.FilePath, "C:\\SHORT\\1");
  LibHost host({LibRecord(1), full, shortPath, LibRecord(4)});
  LibRun r(host, {});
  EXPECT_EQ(r.p.Slice(4, 15, 32), std::string(31, 'S') + " ");
  EXPECT_EQ(r.p.Slice(5, 15, 46), FieldText(full.FilePath) + " ");
  LibRun next(host, {keys::Special(keys::kUp)});
  EXPECT_EQ(next.p.Slice(5, 15, 30), "C:\\SHORT\\1" + std::string(20, ' '));
  EXPECT_EQ(next.p.Slice(5, 45, 15), FieldText(full.FilePath).substr(30, 15));
  EXPECT_EQ(next.p.Slice(4, 15, 30), "FILE3.ZIP" + std::string(21, ' '));
}

TEST(FileLibraryViewTest, DateBytesAndDeletedByte) {
  FileRecord r2 = LibRecord(2);
  r2.FileDate1 = 3;
  r2.FileDate2 = 7;
  r2.FileYear = 1994;
  r2.Deleted = 1;
  LibHost host({LibRecord(1), r2, LibRecord(3)});
  LibRun r(host, {});
  EXPECT_EQ(r.p.Slice(7, 15, 10), "03-07-1994");
  EXPECT_EQ(r.p.Slice(3, 15, 3), " 1 ");
}

// Each record is read as it is shown, so every record of a large library is
// reachable; End goes to record N - 1 as the view always has.
TEST(FileLibraryViewTest, ThreeThousandRecordsAreAllReachable) {
  LibHost host(3000);
  LibRun end(host, {keys::Special(keys::kEnd)});
  EXPECT_EQ(end.p.Row(15), "NumOFFiles = 3000");
  EXPECT_EQ(end.FileNo(), " 2999");
  EXPECT_EQ(end.p.Slice(4, 15, 12), "FILE2999.ZIP");
  EXPECT_EQ(end.p.Slice(6, 15, 9), "  2999000");
  LibRun typed(host, {"2", "5", "0", "0", "\r"});
  EXPECT_EQ(typed.p.Slice(4, 15, 12), "FILE2500.ZIP");
  LibRun wrap(host, {keys::Special(keys::kEnd), keys::Special(keys::kUp)});
  EXPECT_EQ(wrap.FileNo(), "    2");
}

// A library of one record or none has nothing to step to: the view stays on
// the all-zero record 2 whatever key is pressed.
// The board takes files.ctl for itself once the view is up (it rewrites the
// file after every upload): the keys go on showing records as they were
// loaded, and no key opens the file, so there is no report and no wait.
TEST(FileLibraryViewTest, KeysWhileTheBoardHoldsTheLibraryShowTheLoadedRecords) {
  LibHost host(3000);
  TestProgram p(host.tree.MakeEnv());
  std::optional<HostFile> board;
  std::vector<std::string> fileNumbers;
  p.backend.onKey = [&](const Screen& s, const std::string&) {
    if (!board) board = HostFile::Open(kCtl, Access::BinaryReadWriteExclusive, p.env);
    fileNumbers.push_back(s.RowText(4).substr(59, 5));
  };
  for (const std::string& k : {keys::Special(keys::kUp), keys::Special(keys::kEnd),
                               keys::Special(keys::kDown), std::string("2"), std::string("9"),
                               std::string("9"), std::string("\r"), keys::Special(keys::kHome)})
    p.Key(k);
  EXPECT_FALSE(p.Call([&](Session& vx) { FC002DisplayFields(vx, host.tree.GtPath()); }));
  EXPECT_FALSE(p.ended) << p.Dump();
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(p.Slice(4, 60, 5), "    2");
  EXPECT_EQ(p.Slice(4, 15, 9), "FILE2.ZIP");
  // Each key drew its record: 3, then 2999 (End), 2998, then 299 typed.
  ASSERT_GE(fileNumbers.size(), 8u);
  EXPECT_EQ(fileNumbers[1], "    3");
  EXPECT_EQ(fileNumbers[2], " 2999");
  EXPECT_EQ(fileNumbers[3], " 2998");
  EXPECT_EQ(fileNumbers.back(), "  299");
  EXPECT_FALSE(p.ScreenHas("PrintFields"));
}

TEST(FileLibraryViewTest, TinyLibrariesStayOnTheEmptyRecordTwo) {
  const std::vector<std::string> ks = {keys::Special(keys::kDown), keys::Special(keys::kEnd),
                                       keys::Special(keys::kUp), keys::Special(keys::kHome), "7"};
  for (int count : {0, 1}) {
    LibHost host(count);
    for (const std::string& k : ks) {
      std::vector<std::string> keys = {k};
      if (k == "7") keys.push_back("\r");
      LibRun r(host, keys);
      EXPECT_EQ(r.FileNo(), "    2") << count << " records";
      EXPECT_EQ(r.p.Slice(4, 15, 30), std::string(30, ' '));
      EXPECT_EQ(r.p.Slice(6, 15, 9), "        0");
    }
  }
  LibHost two(2);
  LibRun r(two, {keys::Special(keys::kDown)});
  EXPECT_EQ(r.FileNo(), "    1") << "with two records, record 1 is the last shown";
  EXPECT_EQ(r.p.Slice(4, 15, 9), "FILE1.ZIP");
}

TEST(FileLibraryViewTest, QLeavesClearedInGreyOnBlack) {
  LibHost host(10);
  for (const std::string& q : {std::string("q"), std::string("Q")}) {
    LibRun r(host, {keys::Special(keys::kUp), q});
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.p.ended);
    EXPECT_EQ(r.p.Dump().find_first_not_of(" \n"), std::string::npos);
    EXPECT_EQ(r.p.con.screen.Fg(), 7);
    EXPECT_EQ(r.p.con.screen.Bg(), 0);
  }
}

TEST(FileLibraryViewTest, FailureIsReportedByTheModule) {
  LibHost host(3);
  TestProgram p(host.tree.MakeEnv());
  EXPECT_TRUE(p.Call([](Session& vx) { FC002DisplayFields(vx, "C:\\NOWHERE"); }));
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.endCleared);
  EXPECT_EQ(p.Row(1), "");
  EXPECT_EQ(p.Row(2), "FC002, DisplayFields 76");
  EXPECT_EQ(p.Row(3), "");
  // Under the report, the file it concerns; the cursor below that line.
  EXPECT_EQ(p.Row(4).rfind("C:\\NOWHERE\\files.ctl = ", 0), 0u) << p.Dump();
  EXPECT_GE(p.con.screen.Row(), 5);
  EXPECT_EQ(p.status, 76);
}

TEST(FileLibraryViewTest, MainMenuOpensTheViewAndComesBack) {
  LibHost host(5);
  host.tree.WriteDefaultGtCnf();
  host.tree.AddAreaLine("1", "C:\\GT\\MSG1", "General");
  host.tree.CreateArea("C:\\GT\\MSG1", 0);
  host.tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  TestProgram p(host.tree.MakeEnv());
  p.Key("3").Key("q");
  EXPECT_FALSE(p.Run("/n:Sam Sysop"));
  EXPECT_TRUE(p.ScreenHas("[Main Menu]"));
  EXPECT_FALSE(p.ScreenHas("Reading from:"));
}

}  // namespace
}  // namespace vx::test
