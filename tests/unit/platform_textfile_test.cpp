// Text files: line ends on read and write, byte 26, a last line without an
// end, reading past the end, and lines far longer than the block buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "platform/error.h"
#include "platform/textfile.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

class PlatformTextFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir.Path() / name).string(); }
  // Writes bytes to a file and reads them back as lines until Eof.
  std::vector<std::string> LinesOf(const std::string& bytes) {
    std::ofstream(Path("t.txt"), std::ios::binary) << bytes;
    TextReader r = TextReader::OpenNative(Path("t.txt"), Access::TextInputDenyWrite);
    std::vector<std::string> lines;
    while (!r.Eof()) lines.push_back(r.ReadLine());
    EXPECT_EQ(ErrorOf([&] { r.ReadLine(); }), err::kInputPastEnd);
    return lines;
  }
  test::TempDir dir;
};

using Lines = std::vector<std::string>;

TEST_F(PlatformTextFile, LineEndsAndEndOfFile) {
  const std::string block(64 * 1024 - 1, 'x');  // the CR is the last byte of the first block
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"bare LF", "one\ntwo\n", {"one", "two"}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"empty file", "", {}},
      {"lone CR stays in the line", "a\rb\r\n", {"a\rb"}},
      {"byte 26 ends the file", "one\r\n\x1atwo\r\n", {"one"}},
      {"byte 26 inside a line", "on\x1a" "e\r\ntwo\r\n", {"on"}},
      {"only byte 26", "\x1a", {}},
      {"CR LF split across blocks", block + "\r\ny", {block, "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.bytes), c.lines) << c.name;
}

TEST_F(PlatformTextFile, MegabyteLines) {
  std::string big(1 << 20, 'm');
  big[12345] = 'q';
  std::string bigger(3 << 20, 'n');
  Lines lines = LinesOf("head\r\n" + big + "\r\n" + bigger + "\ntail\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "head");
  EXPECT_EQ(lines[1], big);
  EXPECT_EQ(lines[2], bigger);
  EXPECT_EQ(lines[3], "tail");
}

TEST_F(PlatformTextFile, WriterUsesCrLfEmptiesAndAppends) {
  std::ofstream(Path("o.txt"), std::ios::binary) << "old content that is longer\r\n";
  {
    TextWriter w = TextWriter::OpenNative(Path("o.txt"), Access::TextOutputExclusive);
    w.WriteLine("first");
    w.Write("par");
    w.WriteLine("tial");
    w.Close();
  }
  EXPECT_EQ(Slurp(Path("o.txt")), "first\r\npartial\r\n");
  {
    TextWriter w = TextWriter::OpenNative(Path("o.txt"), Access::TextAppend);
    w.WriteLine("more");
    w.Close();
  }
  EXPECT_EQ(Slurp(Path("o.txt")), "first\r\npartial\r\nmore\r\n");
  {
    TextWriter w = TextWriter::OpenNative(Path("new.txt"), Access::TextAppend);
    for (int i = 0; i < 20000; ++i) w.WriteLine(std::to_string(i));  // several blocks
    w.Close();
  }
  TextReader r = TextReader::OpenNative(Path("new.txt"), Access::TextInputCompat);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(r.ReadLine(), std::to_string(i));
  EXPECT_TRUE(r.Eof());
}

// A writer that is dropped without Close writes nothing more: dropped by an
// exception, what it held would land after the caller's takeback (here the
// file cut back to its old end, as a failed append is taken back), and a
// failure of that write could be reported to no one. Only Close, Flush and
// Sync write, and they report their failures.
TEST_F(PlatformTextFile, WriterDroppedByAnExceptionWritesNothingAfterTheTakeback) {
  Spit(Path("a.txt"), "kept\r\n");
  const int code = ErrorOf([&] {
    TextWriter w = TextWriter::OpenNative(Path("a.txt"), Access::TextAppend);
    const int64_t before = w.File().Length();
    try {
      w.WriteLine("half a block");
      throw RuntimeError(err::kDeviceIO, "the text being copied could not be read");
    } catch (const RuntimeError&) {
      w.File().Truncate(before);
      throw;
    }
  });
  EXPECT_EQ(code, err::kDeviceIO);
  EXPECT_EQ(Slurp(Path("a.txt")), "kept\r\n");
  {
    TextWriter w = TextWriter::OpenNative(Path("a.txt"), Access::TextAppend);
    w.WriteLine("never closed");
  }
  EXPECT_EQ(Slurp(Path("a.txt")), "kept\r\n");
}

// A line read in parts of at most max bytes gives back exactly ReadLine's
// line, CR LF dropped even when the CR ends one block of the buffer and the
// LF starts the next; a lone CR stays. ReadLineHead keeps the first max bytes.
TEST_F(PlatformTextFile, LinesInPartsAndHeads) {
  const size_t block = 64 * 1024;
  struct Case {
    std::string name, bytes;
  };
  const std::vector<Case> cases = {
      {"short lines", "ab\r\ncd\nef"},
      {"CR LF across two blocks", std::string(block - 1, 'x') + "\r\nnext\r\n"},
      {"lone CR cut by max", "abc\rdef\r\n"},
      {"a line of three blocks", std::string(3 * block + 7, 'y') + "\r\nz"},
      {"empty lines", "\r\n\r\n\n"},
  };
  for (const Case& c : cases) {
    for (size_t max : {size_t(1), size_t(4), size_t(128), block}) {
      SCOPED_TRACE(c.name + ", parts of " + std::to_string(max));
      Spit(Path("p.txt"), c.bytes);
      TextReader whole = TextReader::OpenNative(Path("p.txt"), Access::TextInputCompat);
      TextReader parts = TextReader::OpenNative(Path("p.txt"), Access::TextInputCompat);
      TextReader heads = TextReader::OpenNative(Path("p.txt"), Access::TextInputCompat);
      while (!whole.Eof()) {
        const std::string line = whole.ReadLine();
        std::string joined, part;
        ASSERT_FALSE(parts.Eof());
        for (bool ended = false; !ended;) {
          ended = parts.ReadLinePart(part, max);
          ASSERT_LE(part.size(), max);
          joined += part;
        }
        EXPECT_EQ(joined, line);
        std::string head;
        heads.ReadLineHead(head, max);
        EXPECT_EQ(head, line.substr(0, max));
      }
      EXPECT_TRUE(parts.Eof());
      EXPECT_TRUE(heads.Eof());
    }
  }
}

TEST_F(PlatformTextFile, WrongModeIs54) {
  std::ofstream(Path("x.txt")) << "x";
  EXPECT_EQ(ErrorOf([&] { TextReader::OpenNative(Path("x.txt"), Access::BinaryReadDenyWrite); }),
            err::kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { TextWriter::OpenNative(Path("x.txt"), Access::TextInputExclusive); }),
            err::kBadFileMode);
}

}  // namespace
}  // namespace vx
