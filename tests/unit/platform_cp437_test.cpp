// The PC character set: glyphs, round trips, ASCII stand-ins, letter case.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace vx {
namespace {

TEST(PlatformCp437, GlyphsTheScreensUse) {
  const std::pair<uint8_t, char32_t> cases[] = {
      {186, U'\u2551'}, {187, U'\u2557'}, {188, U'\u255D'}, {200, U'\u255A'},
      {201, U'\u2554'}, {205, U'\u2550'}, {24, U'\u2191'},  {25, U'\u2193'},
      {0, U' '},        {1, U'\u263A'},   {127, U'\u2302'}, {130, U'\u00E9'},
      {225, U'\u00DF'}, {255, U'\u00A0'}, {'A', U'A'},      {176, U'\u2591'},
  };
  for (const auto& [code, cp] : cases) EXPECT_EQ(Cp437ToUnicode(code), cp) << int(code);
}

TEST(PlatformCp437, EveryCodeRoundTripsThroughItsGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(uint8_t(code));
    EXPECT_TRUE(seen.insert(cp).second) << "glyph used twice, code " << code;
    const uint8_t back = UnicodeToCp437(cp);
    // Glyphs of codes 1-31 and 127 stand for controls; they come back as
    // their codes as well.
    EXPECT_EQ(back, code) << code;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), '?');
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), '?');
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 225);  // beta looks like the sharp s
}

TEST(PlatformCp437, WholeTextsRoundTripAndKeepLineEnds) {
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(char(code));
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(utf8.substr(0, 128), all.substr(0, 128));  // ASCII and controls unchanged
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  EXPECT_EQ(Cp437ToUtf8("\xc9\xcd\xbb\r\n"), "\u2554\u2550\u2557\r\n");
}

TEST(PlatformCp437, BrokenUtf8IsKeptAsTheBytesItIs) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xc3\xa9", "caf\x82"},
      {"\xc3(", "\xc3("},
      {"\xe2\x82", "\xe2\x82"},
      {"\xff\xfe", "\xff\xfe"},
      {"\xed\xa0\x80", "\xed\xa0\x80"},  // a surrogate is not a character
      {"\xc0\xaf", "\xc0\xaf"},          // overlong slash
      {"\xe2\x82\xac", "?"},             // valid but not in the set
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Utf8ToCp437(in), out);
}

TEST(PlatformCp437, GlyphTextShowsEveryCode) {
  EXPECT_EQ(Cp437ToUtf8Glyphs(std::string("\x00\x01\x18", 3)), " \u263A\u2191");
}

TEST(PlatformCp437, AsciiStandIns) {
  for (int code = 0; code < 256; ++code) {
    const char c = Cp437ToAscii(uint8_t(code));
    EXPECT_TRUE(c >= 32 && c < 127) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, char(code)) << code;
    }
  }
  const std::pair<uint8_t, char> cases[] = {
      {186, '|'}, {205, '-'}, {201, '+'}, {187, '+'}, {188, '+'}, {200, '+'},
      {24, '^'},  {25, 'v'},  {130, 'e'}, {219, '#'}, {0, ' '},   {255, ' '},
  };
  for (const auto& [code, c] : cases) EXPECT_EQ(Cp437ToAscii(code), c) << int(code);
}

// Stored text from the editor: the glyph of every control code (1-31 and
// 127) comes back as a printable stand-in, never as the control byte; the
// control bytes themselves (ESC of a colour, TAB, CR) and the other glyphs
// stay as the plain conversion gives them.
TEST(PlatformCp437, StoredTextNeverGetsAControlByteFromAGlyph) {
  for (int code = 1; code < 128; ++code) {
    if (code >= 32 && code < 127) continue;
    std::string glyph;
    AppendUtf8(glyph, Cp437ToUnicode(uint8_t(code)));
    SCOPED_TRACE(code);
    ASSERT_EQ(Utf8ToCp437(glyph), std::string(1, char(code))) << "the glyph is the code's own";
    const std::string stored = Utf8ToCp437Text(glyph);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GE(uint8_t(stored[0]), 32);
    EXPECT_LT(uint8_t(stored[0]), 127);
    EXPECT_EQ(stored[0], Cp437ToAscii(uint8_t(code)));
  }
  const std::string kept = "\x1b[1;31mred\x1b[0m\tTab\r\n\xc3\xa9\xe2\x95\x94";
  EXPECT_EQ(Utf8ToCp437Text(kept), Utf8ToCp437(kept));
  EXPECT_EQ(Utf8ToCp437Text("\xe2\x86\x91SOM5"), "^SOM5");
}

// Letter case changes exactly the pairs the set holds: a-z, the accented
// Latin pairs and the two Greek ones; every other code (box lines, accented
// letters without a capital, sharp s, the controls) is its own upper and
// lower case.
TEST(PlatformCp437, LetterCaseChangesOnlyThePairsTheSetHolds) {
  std::vector<std::pair<uint8_t, uint8_t>> pairs = {  // small, capital
      {0x87, 0x80},  // ç Ç
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
      {0xE5, 0xE4},  // σ Σ
      {0xED, 0xE8},  // φ Φ
  };
  for (int c = 'a'; c <= 'z'; ++c) pairs.emplace_back(uint8_t(c), uint8_t(c - 'a' + 'A'));
  std::array<uint8_t, 256> upper{}, lower{};
  for (int c = 0; c < 256; ++c) upper[c] = lower[c] = uint8_t(c);
  for (auto [small, capital] : pairs) {
    upper[small] = capital;
    lower[capital] = small;
  }
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(uint8_t(UpperCp437(char(c))), upper[c]) << "upper of code " << c;
    EXPECT_EQ(uint8_t(LowerCp437(char(c))), lower[c]) << "lower of code " << c;
  }
  EXPECT_EQ(UpperCp437Text("j\x81rgen m\x9Aller, ren\x82 \xA0\xE1\xC9\xCD"),
            "J\x9ARGEN M\x9ALLER, REN\x90 \xA0\xE1\xC9\xCD");
}

}  // namespace
}  // namespace vx
