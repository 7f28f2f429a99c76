// The .MES reader: lines kept to the length asked for whatever their length
// (across its blocks, CR LF, bare LF, a lone CR), the block split of a scan,
// the text a scan keeps, and what lies behind a byte 26.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "platform/env.h"
#include "testfiles.h"

namespace vx {
namespace {

// A .MES file in a temporary directory, under a native path.
struct MesOnDisk {
  explicit MesOnDisk(const std::string& bytes) : path(dir.Path().string() + "/00003.MES") {
    test::Spit(path, bytes);
  }
  test::TempDir dir;
  std::string path;
};

TEST(HostfilesMesFile, BlocksAndEnds) {
  MesOnDisk f(std::string("junk\r\n") + "\x18SOM0\r\nfirst\r\n\r\n" + "\x18SOM1 extra\nsecond\r\n" +
              "\x18SOM0\r\ndup\r\n\x18SOM\r\nlast");
  const MesScan s = ScanMesFile(f.path, 3, Env());
  ASSERT_EQ(s.blocks.size(), 4u);
  EXPECT_EQ(s.blocks[0].number, 21);
  EXPECT_EQ(s.blocks[0].offset, 6);
  EXPECT_EQ(s.blocks[1].number, 22);
  EXPECT_EQ(s.blocks[1].head, "\x18SOM1");
  EXPECT_EQ(s.blocks[1].offset, 22);
  EXPECT_EQ(s.blocks[2].number, 21);
  EXPECT_EQ(s.blocks[3].digit, '\0');
  EXPECT_EQ(s.blocks[3].number, 0);
  EXPECT_TRUE(s.blocks[0].lines.empty()) << "no text kept unless asked";
  EXPECT_EQ(s.BlockOf(21), &s.blocks[0]) << "the first block of a number is the one shown";
  EXPECT_EQ(s.BlockOf(23), nullptr);
  EXPECT_TRUE(s.lastLineUnended);
  EXPECT_EQ(s.eofAt, -1);

  // A run of end marks hides nothing (the save writes over the whole run);
  // what follows the run does.
  for (const auto& [tail, hidden] : std::vector<std::pair<std::string, int64_t>>{
           {"", 0}, {"\x1a", 0}, {"\x1a\x1a\x1a", 0}, {"\x1a\x1aXY", 2}, {"\x1aX\x1a", 2},
           {"\x1a\x18SOM0\r\nhidden\r\n", 15}}) {
    MesOnDisk g("\x18SOM9\r\nt\r\n" + tail);
    const MesScan r = ScanMesFile(g.path, 1, Env());
    ASSERT_EQ(r.blocks.size(), 1u) << tail.size();
    EXPECT_EQ(r.blocks[0].number, 10);
    EXPECT_EQ(r.eofAt, tail.empty() ? -1 : 10) << tail.size();
    EXPECT_EQ(r.hiddenBytes, hidden) << tail.size();
    EXPECT_FALSE(r.lastLineUnended) << tail.size();
    EXPECT_EQ(r.length, int64_t(10 + tail.size()));
  }
}

// The file is read in blocks of 1 MiB: a line, the mark and what lies
// behind it are found the same way on either side of a block's end.
TEST(HostfilesMesFile, BlockEndsChangeNothing) {
  const std::string body = "\x18SOM0\r\n" + std::string((1 << 20) - 9, 'x');  // one block
  for (const std::string& tail : {std::string("\r\n"), std::string("\x1a"), std::string("\x1a\x1a"),
                                  std::string("\x1a\x1aXY"), std::string("zz\x1aQ"),
                                  std::string("\r"), std::string("\r\r\n")}) {
    for (const std::string& bytes : {body + tail, "\x18SOM0\r\nt" + tail}) {
      MesOnDisk f(bytes);
      const MesScan s = ScanMesFile(f.path, 1, Env(), 1 << 21);
      const size_t mark = bytes.find('\x1a');
      const std::string readable = bytes.substr(0, mark);
      const size_t data = mark == std::string::npos ? mark : bytes.find_first_not_of('\x1a', mark);
      std::string text = readable.substr(7);  // after the marker line
      if (text.ends_with('\n')) text.pop_back();
      if (text.ends_with('\r') && readable.ends_with("\r\n")) text.pop_back();
      SCOPED_TRACE(std::to_string(bytes.size()) + " bytes ending " + std::to_string(tail.size()));
      EXPECT_EQ(s.eofAt, mark == std::string::npos ? -1 : int64_t(mark));
      EXPECT_EQ(s.hiddenBytes, data == std::string::npos ? 0 : int64_t(bytes.size() - data));
      EXPECT_EQ(s.lastLineUnended, !readable.ends_with('\n'));
      ASSERT_EQ(s.blocks.size(), 1u);
      ASSERT_EQ(s.blocks[0].lines.size(), 1u);
      EXPECT_EQ(s.blocks[0].lines[0].text, text);
      EXPECT_EQ(s.blocks[0].lines[0].length, int64_t(text.size()));
    }
  }
}

// A line keeps what the caller asks for and reports its whole length: the
// line end is not counted, a lone CR is text, and the line after a long one
// starts where it should.
TEST(HostfilesMesFile, LinesKeptToTheLengthAskedFor) {
  const std::string longLine(3 * TextReader::kBlock + 17, 'L');
  MesOnDisk f(longLine + "\r\nab\rc\n" + longLine + "\r\r\n" + "tail");
  for (size_t block : {size_t(TextReader::kBlock), size_t(MesReader::kLargeBlock)}) {
    MesReader r(f.path, Access::TextInputDenyWrite, Env(), block);
    MesLine l;
    const struct {
      size_t keep;
      std::string text;
      int64_t offset, length;
    } want[] = {{4, "LLLL", 0, int64_t(longLine.size())},
                {100, "ab\rc", int64_t(longLine.size()) + 2, 4},
                {0, "", int64_t(longLine.size()) + 7, int64_t(longLine.size()) + 1},
                {2, "ta", 2 * int64_t(longLine.size()) + 10, 4}};
    for (const auto& w : want) {
      ASSERT_TRUE(r.ReadLine(l, w.keep));
      EXPECT_EQ(l.text, w.text);
      EXPECT_EQ(l.offset, w.offset);
      EXPECT_EQ(l.length, w.length);
      EXPECT_EQ(l.Cut(), int64_t(w.text.size()) < w.length);
      EXPECT_FALSE(l.marker);
    }
    EXPECT_FALSE(r.LastLineEnded());
    EXPECT_FALSE(r.ReadLine(l, 10));
  }
}

// The text a scan keeps (what export shows): the first block of each
// number, each line cut to the bytes asked for; later blocks of the same
// number keep nothing.
TEST(HostfilesMesFile, ScanKeepsTheFirstBlockOfEachNumberCut) {
  MesOnDisk f("\x18SOM1\r\n" + std::string(100, 'a') + "\r\nshort\r\n\x18SOM1\r\nsecond\r\n\x18SOM2\r\nz");
  const MesScan s = ScanMesFile(f.path, 3, Env(), 10);
  ASSERT_EQ(s.blocks.size(), 3u);
  ASSERT_EQ(s.blocks[0].lines.size(), 2u);
  EXPECT_EQ(s.blocks[0].lines[0].text, std::string(10, 'a'));
  EXPECT_EQ(s.blocks[0].lines[0].length, 100);
  EXPECT_EQ(s.blocks[0].lines[1].text, "short");
  EXPECT_TRUE(s.blocks[1].lines.empty());
  ASSERT_EQ(s.blocks[2].lines.size(), 1u);
  EXPECT_EQ(s.blocks[2].lines[0].text, "z");
  EXPECT_EQ(s.BlockOf(22), &s.blocks[0]);
}

// A line handed over in pieces arrives whole and in order, and the next
// marker ends the block without a piece of it.
TEST(HostfilesMesFile, StreamedLinesArriveWhole) {
  const std::string longLine(200 * 1024 + 3, 'S');
  MesOnDisk f("\x18SOM1\r\n" + longLine + "\r\nnext\r\n\x18SOM2" + longLine + "\r\n");
  MesReader r(f.path, Access::TextInputCompat, Env());
  ASSERT_TRUE(r.FindBlock(22));
  std::vector<std::string> lines(1);
  int pieces = 0;
  auto take = [&](std::string_view piece, bool last) {
    ++pieces;
    lines.back().append(piece);
    if (last) lines.emplace_back();
  };
  while (r.StreamBlockLine(take)) {
  }
  lines.pop_back();
  EXPECT_EQ(lines, (std::vector<std::string>{longLine, "next"}));
  EXPECT_GT(pieces, 3);
  EXPECT_EQ(r.BlockEndAt(), int64_t(7 + longLine.size() + 2 + 6));
}

TEST(HostfilesMesFile, SlotNumbersInvertTheNaming) {
  for (int n : {1, 9, 10, 11, 42, 100, 32767}) {
    int f = FileNumberOfName(MesFileName(n));
    EXPECT_EQ(f, FileNumber(n)) << n;
    EXPECT_EQ(MessageOfSlot(f, SlotDigit(n)), n) << n;
  }
  EXPECT_EQ(FileNumberOfName("00042.mes"), 42);
  EXPECT_EQ(FileNumberOfName("0004.MES"), 0);
  EXPECT_EQ(FileNumberOfName("00042.TMP"), 0);
}

}  // namespace
}  // namespace vx
