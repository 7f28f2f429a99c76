// Plain text from stored lines: glyphs converted, sequences and controls gone.
#include <gtest/gtest.h>

#include <string>

#include "platform/plaintext.h"

namespace vx {
namespace {

TEST(PlatformPlainText, SequencesControlsAndGlyphs) {
  struct Case {
    std::string in;
    std::string line;   // PlainTextLine
    std::string field;  // PlainField
  };
  const Case cases[] = {
      {"J\x81rgen \xc9\xcd\xbb", "J\xc3\xbcrgen \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97",
       "J\xc3\xbcrgen \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {"\x1b[1;33mred\x1b[0m", "red", "red"},
      {"a\x1b]0;title\x07" "b", "ab", "ab"},
      {"a\x1b]52;c;Zm9v\x1b\\b", "ab", "ab"},
      {"a\x1bPq#0\x1b\\b\x1b" "cc", "abc", "abc"},
      {std::string("x\0y\x07z\r", 6), "xyz", "xyz"},
      {"a\tb\x7f", "a\tb\xe2\x8c\x82", "a b\xe2\x8c\x82"},
      {"\x1b[", "", ""},
      // Escapes the console device drops whole: charset choices with their
      // intermediates, an ESC doubled before a sequence, a control inside.
      {"a\x1b(Bb\x1b#8c", "abc", "abc"},
      {"a\x1b\x1b[1mb", "ab", "ab"},
      {"a\x1b\n[2Jb", "ab", "ab"},
      // A PC character ends an escape or a sequence and is text again.
      {"\x1b\x84x\x1b[1\x81y", "\xc3\xa4x\xc3\xbcy", "\xc3\xa4x\xc3\xbcy"},
      // A text line reaches the console device with each ESC "[[" as ESC "[";
      // a header field is shown as stored, where "[" is the final byte.
      {"\x1b[[1mx", "x", "1mx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainTextLine(c.in), c.line) << c.in;
    EXPECT_EQ(PlainField(c.in), c.field) << c.in;
  }
}

}  // namespace
}  // namespace vx
