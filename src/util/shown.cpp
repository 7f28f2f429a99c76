// What vx-util writes of bytes it did not choose: host paths and fields in
// its own lines, and stored text sent raw to a terminal.
#include "platform/plaintext.h"
#include "util/util.h"

namespace vx::util {

std::string Shown(std::string_view bytes) { return PlainField(bytes); }

std::string VisibleControls(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\t') {
      out += ch;
      continue;
    }
    if (c >= 128) {
      out += "M-";
      c = static_cast<unsigned char>(c - 128);
    }
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += '^';
      out += c == 127 ? '?' : static_cast<char>(c + 64);
    }
  }
  return out;
}

}  // namespace vx::util
