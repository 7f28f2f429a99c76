// The editor round trip in a UTF-8 locale: the temporary text goes to the
// editor as UTF-8 and comes back as CP437, so the border line, box characters
// and accented letters survive.
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/cp437.h"
#include "platform/command.h"
#include "platform/dirops.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace vx {

namespace {

// True when the locale name says UTF-8 ("en_US.UTF-8", "C.utf8").
bool NamesUtf8(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// Converts only the runs of bytes 128-255; ASCII and control bytes (CR, LF,
// byte 26, NUL) stay exactly as they are whatever the console tables say.
std::string ConvertHighRuns(const std::string& text, std::string (*convert)(std::string_view)) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    const bool high = static_cast<unsigned char>(text[i]) >= 0x80;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) >= 0x80) == high) ++j;
    std::string_view run(text.data() + i, j - i);
    if (high) {
      out += convert(run);
    } else {
      out += run;
    }
    i = j;
  }
  return out;
}

// Rewrites a file through a conversion: read whole under an exclusive
// lock, the result written to the copy and renamed over the file.
void ConvertFile(const std::string& nativePath, const std::string& copyNativePath,
                 std::string (*convert)(std::string_view)) {
  HostFile f = HostFile::OpenNative(nativePath, Access::BinaryReadWriteExclusive);
  std::string text(static_cast<size_t>(f.Length()), '\0');
  f.ReadAt(0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  const std::string out = ConvertHighRuns(text, convert);
  ReplaceThroughCopyNative(nativePath, copyNativePath, [&](TextWriter& w) { w.Write(out); });
  f.Close();
}

}  // namespace

// LC_ALL, else LC_CTYPE, else LANG decides, the way the C library does.
bool LocaleIsUtf8(const Env& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = env.Get(name);
    if (value && !value->empty()) return NamesUtf8(*value);
  }
  return false;
}

// CP437 to UTF-8, before the editor runs.
void FileCp437ToUtf8(const std::string& nativePath, const std::string& copyNativePath) {
  ConvertFile(nativePath, copyNativePath, Cp437ToUtf8);
}

// UTF-8 back to CP437, after the editor ends.
void FileUtf8ToCp437(const std::string& nativePath, const std::string& copyNativePath) {
  ConvertFile(nativePath, copyNativePath, Utf8ToCp437Text);
}

}  // namespace vx
