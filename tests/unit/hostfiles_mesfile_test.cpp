// A .MES file split into blocks in one pass: markers, leading lines, a bare
// LF, an unended last line and bytes hidden behind a byte 26.
#include <gtest/gtest.h>

#include <string>

#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "platform/env.h"
#include "harness.h"
#include "testfiles.h"

namespace vx {
namespace {

TEST(HostfilesMesFile, BlocksAndEnds) {
  const std::string bytes = std::string("junk\r\n") + "\x18SOM0\r\nfirst\r\n\r\n" +
                            "\x18SOM1 extra\nsecond\r\n" + "\x18SOM0\r\ndup\r\nlast";
  MesScan s = ScanMesBytes(bytes, 3);
  ASSERT_EQ(s.blocks.size(), 3u);
  EXPECT_EQ(s.leading, std::vector<std::string>{"junk"});
  EXPECT_EQ(s.blocks[0].number, 21);
  EXPECT_EQ(s.blocks[0].lines, (std::vector<std::string>{"first", ""}));
  EXPECT_EQ(s.blocks[1].number, 22);
  EXPECT_EQ(s.blocks[1].markerLine, "\x18SOM1 extra");
  EXPECT_EQ(s.blocks[1].offset, 22);
  EXPECT_EQ(s.blocks[2].lines, (std::vector<std::string>{"dup", "last"}));
  EXPECT_TRUE(s.lastLineUnended);
  EXPECT_EQ(s.eofAt, -1);

  MesScan z = ScanMesBytes(std::string("\x18SOM9\r\nt\r\n\x1a\x18SOM0\r\nhidden\r\n"), 1);
  ASSERT_EQ(z.blocks.size(), 1u);
  EXPECT_EQ(z.blocks[0].number, 10);
  EXPECT_FALSE(z.lastLineUnended);
  EXPECT_EQ(z.eofAt, 10);
  EXPECT_EQ(z.hiddenBytes, 15);

  // A run of end marks hides nothing (the save writes over the whole run);
  // what follows the run does.
  for (const auto& [tail, hidden] : std::vector<std::pair<std::string, int64_t>>{
           {"\x1a", 0}, {"\x1a\x1a\x1a", 0}, {"\x1a\x1aXY", 2}, {"\x1aX\x1a", 2}}) {
    MesScan r = ScanMesBytes("\x18SOM0\r\nt\r\n" + tail, 1);
    EXPECT_EQ(r.eofAt, 10) << tail.size();
    EXPECT_EQ(r.hiddenBytes, hidden) << tail.size();
  }
}

// The file is read in blocks of 1 MiB: the mark and what lies behind it are
// found the same way on either side of a block's end.
TEST(HostfilesMesFile, FileReadInBlocksAgreesWithTheBytes) {
  test::TempDir dir;
  const std::string path = dir.Path().string() + "/00001.MES";
  const std::string body = "\x18SOM0\r\n" + std::string((1 << 20) - 9, 'x');  // one block
  for (const std::string& tail : {std::string("\r\n"), std::string("\x1a"), std::string("\x1a\x1a"),
                                  std::string("\x1a\x1aXY"), std::string("zz\x1aQ")}) {
    for (const std::string& bytes : {body + tail, "\x18SOM0\r\nt\r\n" + tail}) {
      test::Spit(path, bytes);
      const MesScan file = ScanMesFile(path, 1, Env());
      const MesScan mem = ScanMesBytes(bytes, 1);
      EXPECT_EQ(file.eofAt, mem.eofAt) << bytes.size();
      EXPECT_EQ(file.hiddenBytes, mem.hiddenBytes) << bytes.size();
      EXPECT_EQ(file.lastLineUnended, mem.lastLineUnended) << bytes.size();
      ASSERT_EQ(file.blocks.size(), 1u);
      EXPECT_EQ(file.blocks[0].lines, mem.blocks[0].lines) << bytes.size();
    }
  }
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
