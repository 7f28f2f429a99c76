// The PC character set: CP437 codes to Unicode and back.
#pragma once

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
// Whole-text conversions. Invalid UTF-8 bytes are kept as they are.
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace vx
