// Two iconv steps: the named set to UTF-32LE (a byte that is no character
// becomes U+FFFD), then UTF-32LE to IBM437 (a code point the PC set lacks,
// U+FFFD among them, becomes "?"), so both kinds of loss are one count.
#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace vx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// The charset name as a key: lower case, without quotes and blanks around it.
std::string CharsetKey(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != '"' && c != '\'' && !std::isspace(static_cast<unsigned char>(c)))
      key += char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Sets whose bytes 0-127 are ASCII: text of ASCII alone is its own CP437.
bool AsciiBased(const std::string& key) {
  for (const char* p : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859", "iso8859", "latin",
                        "windows-125", "cp125", "ibm437", "cp437", "koi8"})
    if (key.compare(0, std::strlen(p), p) == 0) return true;
  return false;
}

bool AllAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Runs one iconv conversion of in to the end; on a byte sequence it cannot
// convert, onBad appends its stand-in and returns how many input bytes to
// skip.
template <typename OnBad>
void RunIconv(iconv_t cd, std::string_view in, std::string& out, OnBad onBad) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, size_t(dst - buf));
    if (r != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    const size_t skip = std::min(left, onBad(out));
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // The shift state back to the initial one (for stateful sets).
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, size_t(dst - buf));
}

}  // namespace

Cp437Converter::~Cp437Converter() {
  for (auto& [name, cd] : decoders_)
    if (cd) iconv_close(static_cast<iconv_t>(cd));
  if (encoder_) iconv_close(static_cast<iconv_t>(encoder_));
}

void* Cp437Converter::Decoder(const std::string& charset) {
  auto it = decoders_.find(charset);
  if (it != decoders_.end()) return it->second;
  iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
  void* d = cd == kNoIconv ? nullptr : static_cast<void*>(cd);
  decoders_.emplace(charset, d);
  return d;
}

bool Cp437Converter::Convert(std::string_view charset, std::string_view bytes, std::string& out,
                             int& unmappable) {
  const std::string key = CharsetKey(charset);
  if (AsciiBased(key) && AllAscii(bytes)) {
    out.append(bytes);
    return true;
  }
  void* decoder = Decoder(key);
  if (!decoder) return false;
  if (!encoder_) {
    iconv_t cd = iconv_open("IBM437", "UTF-32LE");
    if (cd == kNoIconv) return false;
    encoder_ = cd;
  }
  std::string utf32;
  RunIconv(static_cast<iconv_t>(decoder), bytes, utf32, [](std::string& o) {
    for (int shift = 0; shift < 32; shift += 8) o += char((kReplacement >> shift) & 0xff);
    return size_t(1);
  });
  RunIconv(static_cast<iconv_t>(encoder_), utf32, out, [&unmappable](std::string& o) {
    o += '?';
    ++unmappable;
    return size_t(4);
  });
  return true;
}

}  // namespace vx
