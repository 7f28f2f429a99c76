// JSON Lines for vx-util's --json: one object per line, keys in the order
// they are added, strings as UTF-8 with every control character escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::util {

// Appends text (UTF-8; invalid bytes become U+FFFD) as a JSON string literal.
void AppendJsonString(std::string& out, std::string_view utf8);

class JsonObject {
 public:
  JsonObject& Str(std::string_view key, std::string_view utf8);
  JsonObject& Int(std::string_view key, int64_t value);
  JsonObject& Bool(std::string_view key, bool value);
  JsonObject& StrArray(std::string_view key, const std::vector<std::string>& utf8);
  JsonObject& IntArray(std::string_view key, const std::vector<int64_t>& values);
  // A value already in JSON form (a nested object or array).
  JsonObject& Raw(std::string_view key, std::string_view json);
  // A value not known (an unreadable figure, a finding of no area).
  JsonObject& Null(std::string_view key) { return Raw(key, "null"); }
  // The object's text, without a line end.
  std::string Text() const { return body_ + "}"; }
  // The object as one line of JSON Lines, for one write.
  std::string Line() const { return body_ + "}\n"; }

 private:
  void Key(std::string_view key);
  std::string body_ = "{";
};

}  // namespace vx::util
