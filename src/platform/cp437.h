// The PC character set: CP437 codes to Unicode and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Unicode code point shown for a CP437 code (box and arrow glyphs included;
// code 0 shows as a blank).
char32_t Cp437ToUnicode(uint8_t code);
// Plain ASCII stand-in for terminals without UTF-8.
char Cp437ToAscii(uint8_t code);
// CP437 code for a Unicode code point, '?' when it has none.
uint8_t UnicodeToCp437(char32_t cp);
// Whole-text conversions for files handed to UTF-8 programs: bytes 0-127
// (line ends and tabs among them) stay as they are, 128-255 become their
// glyphs. Invalid UTF-8 bytes are kept as they are on the way back.
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8);
// The same for text that is stored: a character whose CP437 code is a
// control code (1-31, 127: the PC glyphs such as "•", "→", "♪", "◙", "←")
// becomes its printable ASCII stand-in, since stored as that code it would
// ring, end or split the line, start an escape sequence or forge a start
// marker for every reader. Control bytes that arrive as themselves (ESC of a
// colour sequence, TAB) stay.
std::string Utf8ToCp437Text(std::string_view utf8);
// Every code shown as its glyph (codes 1-31 and 127 included), for screen
// dumps and the text left on the terminal at program end.
std::string Cp437ToUtf8Glyphs(std::string_view cp437);
// How the UTF-8 character at the start of a text reads: a character, the
// start of one cut short, or bytes that are no character.
enum class Utf8Read { Char, Incomplete, Invalid };
// Reads one UTF-8 character from the start of text (not empty), giving its
// code point and its length; for Invalid, length covers the broken bytes.
Utf8Read ReadUtf8(std::string_view text, char32_t& cp, size_t& length);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// Letter case in the PC character set, as names are compared and
// capitalised: a-z and every small letter whose capital the set also holds
// change case (ç ü é ä å æ ö ñ σ φ and Ç Ü É Ä Å Æ Ö Ñ Σ Φ, the pairs the
// glyph table has); every other byte stays as it is, so a small letter
// without a capital in the set (á, ß, ÿ) is its own capital.
// The two tables are read inline: the user search upper-cases every byte
// of every Name in user.ctl.
extern const std::array<uint8_t, 256> kCp437Upper, kCp437Lower;
inline char UpperCp437(char c) { return char(kCp437Upper[uint8_t(c)]); }
inline char LowerCp437(char c) { return char(kCp437Lower[uint8_t(c)]); }
// The whole text upper-cased by UpperCp437.
std::string UpperCp437Text(std::string_view s);
// n bytes upper-cased by UpperCp437 into out, for the searches that look at
// every name of a file: a-z by arithmetic, which the compiler vectorises,
// and the table only for a name with a byte above 127.
inline void UpperCp437Copy(const uint8_t* in, size_t n, char* out) {
  uint8_t high = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    high |= b;
    out[i] = char(uint8_t(b - 'a') < 26 ? b - 0x20 : b);
  }
  if (high & 0x80)
    for (size_t i = 0; i < n; ++i) out[i] = UpperCp437(out[i]);
}

}  // namespace vx
