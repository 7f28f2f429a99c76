// Finding and removing message text blocks in a .MES file: the reader's
// first-block lookup and the kill's copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <limits>

#include "builder.h"
#include "area_files.h"
#include "harness.h"
#include "hostfiles/mestext.h"
#include "mesfiles.h"
#include "platform/error.h"
#include "platform/file.h"

namespace vx {
namespace {

using namespace std::string_literals;

const char* const kMes = "C:\\GT\\MSG1\\GTMSGS\\00003.MES";

// Messages 21, 22 and 23 (slot digits 0, 1, 2), a stray marker with a digit
// that belongs to no message, and a byte 26 that hides the rest, including a
// second block of 22 and a block of 25.
const std::string kBlocks =
    "Before any marker\r\n"
    "\x18SOM0\r\n21 first\r\n21 second\r\n"
    "\x18SOM1\r\n22 first\r\n22 second\r\n"
    "\x18SOM7 stray\r\norphan after the stray marker\r\n"
    "\x18SOM2\r\n23 first\r\n23 last\x1a"
    "hidden after byte 26\r\n\x18SOM1\r\nhidden 22\r\n\x18SOM4\r\nhidden 25\r\n";

// A fixture tree with one .MES file holding contents.
struct MesFile {
  explicit MesFile(const std::string& contents) : tree(dir.Path()) {
    tree.WriteBytes(kMes, contents);
  }
  // The lines of the first block of n, kept whole.
  std::vector<std::string> Find(int n, bool* found = nullptr) {
    MesReader mes(kMes, Access::TextInputDenyWrite, env);
    std::vector<std::string> lines;
    const bool f = mes.FindBlock(n);
    MesLine l;
    while (f && mes.ReadBlockLine(l, std::numeric_limits<size_t>::max())) lines.push_back(l.text);
    if (found) *found = f;
    return lines;
  }
  std::string Bytes() const { return tree.ReadBytes(kMes); }
  bool CopyLeftBehind() const {
    return std::filesystem::exists(tree.Native("C:\\GT\\MSG1\\GTMSGS\\mesfil.tmp"));
  }
  test::TempDir dir;
  mkhost::HostTree tree;
  Env env = tree.MakeEnv();
};

TEST(HostfilesMesText, FindDeliversTheFirstBlockUpToAnyMarker) {
  MesFile m(kBlocks);
  bool found = false;
  EXPECT_EQ(m.Find(21, &found), (std::vector<std::string>{"21 first", "21 second"}));
  EXPECT_TRUE(found);
  // 22 ends at the stray marker, whatever its digit.
  EXPECT_EQ(m.Find(22), (std::vector<std::string>{"22 first", "22 second"}));
  // 23's last line ends at byte 26.
  EXPECT_EQ(m.Find(23), (std::vector<std::string>{"23 first", "23 last"}));
  // 25's block lies after byte 26: not found.
  EXPECT_TRUE(m.Find(25, &found).empty());
  EXPECT_FALSE(found);
}

TEST(HostfilesMesText, FindOfAMissingFileIsError53) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.CreateArea("C:\\GT\\MSG1", 0);
  try {
    MesReader mes(kMes, Access::TextInputDenyWrite, tree.MakeEnv());
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, 53);
  }
}

// A kill removes only the blocks it was asked to: what follows the byte 26
// (text a board crash or another tool hid there) is copied as it is, so the
// sysop can still recover it, and every reader still stops at that byte.
TEST(HostfilesMesText, RemoveKeepsNeighboursAndEverythingAfterByte26) {
  MesFile m(kBlocks);
  test::RemoveTextBlock(kMes, 22, m.env);
  EXPECT_EQ(m.Bytes(),
            "Before any marker\r\n"
            "\x18SOM0\r\n21 first\r\n21 second\r\n"
            "\x18SOM7 stray\r\norphan after the stray marker\r\n"
            "\x18SOM2\r\n23 first\r\n23 last\r\n"
            "\x1ahidden after byte 26\r\n\x18SOM1\r\nhidden 22\r\n\x18SOM4\r\nhidden 25\r\n");
  EXPECT_FALSE(m.CopyLeftBehind());
  bool found = true;
  m.Find(22, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(m.Find(23), (std::vector<std::string>{"23 first", "23 last"}));
}

TEST(HostfilesMesText, RemoveTable) {
  struct Case {
    const char* what;
    std::string before;
    int n;
    std::string after;
  };
  const Case cases[] = {
      {"last block", "\x18SOM0\r\nA\r\n\x18SOM1\r\nB\r\n", 22, "\x18SOM0\r\nA\r\n"},
      {"only block", "\x18SOM1\r\nB\r\n", 22, ""},
      {"only block after loose lines", "loose\r\n\x18SOM1\r\nB\r\n", 22, "loose\r\n"},
      {"every block, adjacent ones too",
       "\x18SOM1\r\nA\r\n\x18SOM1\r\nB\r\n\x18SOM0\r\nC\r\n\x18SOM1\r\nD\r\n", 22,
       "\x18SOM0\r\nC\r\n"},
      {"no block of n", "\x18SOM0\r\nA\r\n", 22, "\x18SOM0\r\nA\r\n"},
      {"bare LF lines and a last line without end", "\x18SOM0\nA\n\x18SOM1\nB\n\x18SOM2\nC", 22,
       "\x18SOM0\r\nA\r\n\x18SOM2\r\nC\r\n"},
      {"marker with trailing text", "\x18SOM1 extra\r\nB\r\n\x18SOM2\r\nC\r\n", 22,
       "\x18SOM2\r\nC\r\n"},
      {"a trailing end mark stays", "\x18SOM0\r\nA\r\n\x18SOM1\r\nB\r\n\x1a", 22,
       "\x18SOM0\r\nA\r\n\x1a"},
      {"a byte 26 inside the removed block: what follows it stays",
       "\x18SOM0\r\nA\r\n\x18SOM1\r\nB\x1a\r\nrest of B\r\n", 22,
       "\x18SOM0\r\nA\r\n\x1a\r\nrest of B\r\n"},
      {"bytes after the mark as they are: bare LF, no line end, a marker of n",
       "\x18SOM1\r\nB\r\n\x1a\x1a\nx\x18SOM1\r\n\x1a\x1a" "end", 22,
       "\x1a\x1a\nx\x18SOM1\r\n\x1a\x1a" "end"},
  };
  for (const Case& c : cases) {
    MesFile m(c.before);
    test::RemoveTextBlock(kMes, c.n, m.env);
    EXPECT_EQ(m.Bytes(), c.after) << c.what;
    EXPECT_FALSE(m.CopyLeftBehind()) << c.what;
  }
}

// Lines that cross the reader's blocks, before and behind a byte 26.
TEST(HostfilesMesText, AMegabyteLinePassesThroughFindAndRemove) {
  const std::string big(1 << 20, 'x');
  MesFile m("\x18SOM0\r\n" + big + "\r\n\x18SOM1\r\nB\r\n\x1a" + big);
  EXPECT_EQ(m.Find(21), (std::vector<std::string>{big}));
  test::RemoveTextBlock(kMes, 22, m.env);
  EXPECT_EQ(m.Bytes(), "\x18SOM0\r\n" + big + "\r\n\x1a" + big);
}

// The board holding the file open (deny write) refuses the kill's exclusive
// open: error 70, and the file is left exactly as it was.
TEST(HostfilesMesText, RemoveWhileTheFileIsHeldIsError70AndChangesNothing) {
  MesFile m(kBlocks);
  HostFile held = HostFile::Open(kMes, Access::TextInputDenyWrite, m.env);
  try {
    test::RemoveTextBlock(kMes, 22, test::ShortLockWait(m.env));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, 70);
  }
  EXPECT_EQ(m.Bytes(), kBlocks);
  EXPECT_FALSE(m.CopyLeftBehind());
}

TEST(HostfilesMesText, RemoveOfAMissingFileIsError53) {
  MesFile m("");
  std::filesystem::remove(m.tree.Native(kMes));
  try {
    test::RemoveTextBlock(kMes, 22, m.env);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, 53);
  }
  EXPECT_FALSE(std::filesystem::exists(m.tree.Native(kMes)));
}

}  // namespace
}  // namespace vx
