// JSON text for vx-util's --json output.
#include "util/json.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace vx::util {

// Builds JSON text by appending to a string that grows as values are added. AppendJsonString turns
// UTF-8 into a quoted, escaped literal and serves both keys and string values. In JsonObject every
// adder calls Key first, which writes the comma, the key and the colon, and then appends one value
// to body_. The closing brace is not in body_, so adders can go on after the text has been read.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  while (!utf8.empty()) {
    char32_t cp = 0;
    size_t len = 1;
    if (ReadUtf8(utf8, cp, len) != Utf8Read::Char) {
      cp = 0xfffd;
      // A length of zero would leave the text as it is and the loop without end.
      if (len == 0) len = 1;
    }
    utf8.remove_prefix(std::min(len, utf8.size()));
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(cp));
          out += esc;
        } else {
          AppendUtf8(out, cp);
        }
    }
  }
  out.push_back('"');
}

void JsonObject::Key(std::string_view key) {
  // body_ starts as "{", so a size of 1 means no key yet and no comma.
  if (body_.size() > 1) body_.push_back(',');
  AppendJsonString(body_, key);
  body_.push_back(':');
}

JsonObject& JsonObject::Str(std::string_view key, std::string_view utf8) {
  Key(key);
  AppendJsonString(body_, utf8);
  return *this;
}

JsonObject& JsonObject::Int(std::string_view key, int64_t value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::StrArray(std::string_view key, const std::vector<std::string>& utf8) {
  Key(key);
  body_.push_back('[');
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (i) body_.push_back(',');
    AppendJsonString(body_, utf8[i]);
  }
  body_.push_back(']');
  return *this;
}

JsonObject& JsonObject::IntArray(std::string_view key, const std::vector<int64_t>& values) {
  Key(key);
  body_.push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) body_.push_back(',');
    body_ += std::to_string(values[i]);
  }
  body_.push_back(']');
  return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
  Key(key);
  // The text goes in unchecked and unescaped, so it must be one complete JSON value.
  body_ += json;
  return *this;
}

}  // namespace vx::util
