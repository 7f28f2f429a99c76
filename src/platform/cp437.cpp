// The PC character set and its Unicode glyphs.
#include "platform/cp437.h"

#include <array>

namespace vx {

namespace {

// Glyph of every code; 0 shows as a blank, 1-31 and 127 as the PC's symbols.
constexpr std::array<char32_t, 256> kGlyph = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII stand-ins for codes 128-255: letters lose their accents, lines become
// - | +, shades and blocks #, the rest a look-alike or "?".
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###||||++||+++++"
    "+--+-+||++--|-+-"
    "---++++++++#####"
    "aBGpSsmtFTOd8fen"
    "=+><()/~o..Vn2# ";

// ASCII stand-ins for codes 0-31 and 127 (arrows keep their direction).
constexpr char kAsciiLow[33] = " @@****o#o#mfdd*>" "<|!PS=|^v><L-^v";

// The capital of a small letter's glyph, 0 for any other glyph: a-z, the
// Latin letters à to þ (÷ is no letter) and Greek α to ω (final ς has no
// capital of its own) are 0x20 above their capitals.
constexpr char32_t CapitalOf(char32_t g) {
  if (g >= U'a' && g <= U'z') return g - 0x20;
  if (g >= 0xE0 && g <= 0xFE && g != 0xF7) return g - 0x20;
  if (g >= 0x3B1 && g <= 0x3C9 && g != 0x3C2) return g - 0x20;
  return 0;
}

// Both directions of letter case, derived from the glyph table: a code
// changes case only when the set holds both the small and the capital form.
struct CaseTables {
  std::array<uint8_t, 256> upper{}, lower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = uint8_t(c);
  for (int small = 0; small < 256; ++small) {
    const char32_t capital = CapitalOf(kGlyph[small]);
    if (capital == 0) continue;
    for (int big = 0; big < 256; ++big) {
      if (kGlyph[big] != capital) continue;
      t.upper[small] = uint8_t(big);
      t.lower[big] = uint8_t(small);
      break;
    }
  }
  return t;
}

constexpr CaseTables kCase = MakeCaseTables();

// The number of bytes a UTF-8 sequence announces by its lead byte (0: invalid).
int Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

// One character: overlong forms, surrogates and code points past U+10FFFF
// are invalid, as is a lead byte not followed by its continuation bytes.
Utf8Read ReadUtf8(std::string_view text, char32_t& cp, size_t& length) {
  const uint8_t lead = uint8_t(text[0]);
  const int n = Utf8Length(lead);
  length = 1;
  if (n == 0) return Utf8Read::Invalid;
  static constexpr uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  cp = lead & kLeadMask[n];
  for (int i = 1; i < n; ++i) {
    if (size_t(i) >= text.size()) return Utf8Read::Incomplete;
    const uint8_t b = uint8_t(text[size_t(i)]);
    if ((b & 0xC0) != 0x80) return Utf8Read::Invalid;
    cp = (cp << 6) | (b & 0x3F);
    length = size_t(i) + 1;
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8Read::Invalid;
  return Utf8Read::Char;
}

// The glyph of a code.
char32_t Cp437ToUnicode(uint8_t code) { return kGlyph[code]; }

// The ASCII stand-in of a code.
char Cp437ToAscii(uint8_t code) {
  if (code >= 128) return kAsciiHigh[code - 128];
  if (code == 127) return '^';
  if (code < 32) return kAsciiLow[code];
  return char(code);
}

// The code of a code point: ASCII as it stands, otherwise a search of the
// glyph table; a few look-alikes typed on Unix keyboards are folded in.
uint8_t UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return uint8_t(cp);
  for (int code = 128; code < 256; ++code)
    if (kGlyph[code] == cp) return uint8_t(code);
  for (int code = 1; code < 32; ++code)
    if (kGlyph[code] == cp) return uint8_t(code);
  if (cp == 0x2302) return 127;
  switch (cp) {
    case 0x03B2: return 225;  // Greek beta shares the sharp s glyph
    case 0x00B5: return 230;
    case 0x2126: return 234;  // ohm sign
    case 0x2208: return 238;  // element of
    case 0x00D8: return 237;
    default: return '?';
  }
}

constinit const std::array<uint8_t, 256> kCp437Upper = kCase.upper;
constinit const std::array<uint8_t, 256> kCp437Lower = kCase.lower;

std::string UpperCp437Text(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = UpperCp437(c);
  return u;
}

// Appends the UTF-8 encoding of one code point.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Text for UTF-8 programs: ASCII and control bytes unchanged, 128-255 as glyphs.
std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (char c : cp437) {
    uint8_t b = uint8_t(c);
    if (b < 0x80)
      out.push_back(c);
    else
      AppendUtf8(out, kGlyph[b]);
  }
  return out;
}

// Every code as its glyph.
std::string Cp437ToUtf8Glyphs(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) AppendUtf8(out, kGlyph[uint8_t(c)]);
  return out;
}

namespace {

// UTF-8 to CP437: each valid sequence becomes code(its code point); a byte
// that is not valid UTF-8 stays as it is and the next one is read afresh.
template <class Code>
std::string FromUtf8(std::string_view utf8, Code code) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    size_t len = 1;
    if (ReadUtf8(utf8.substr(i), cp, len) == Utf8Read::Char) {
      out.push_back(char(code(cp)));
    } else {
      len = 1;
      out.push_back(utf8[i]);
    }
    i += len;
  }
  return out;
}

}  // namespace

// UTF-8 back to CP437: valid sequences become their code ("?" when none),
// bytes that are not valid UTF-8 are kept as they are. A character beyond
// ASCII whose code is a control code (below 32, or 127) is stored as its
// ASCII stand-in instead.
std::string Utf8ToCp437Text(std::string_view utf8) {
  return FromUtf8(utf8, [](char32_t cp) {
    const uint8_t code = UnicodeToCp437(cp);
    return cp >= 0x80 && (code < 32 || code == 127) ? uint8_t(Cp437ToAscii(code)) : code;
  });
}

std::string Utf8ToCp437(std::string_view utf8) { return FromUtf8(utf8, UnicodeToCp437); }

}  // namespace vx
