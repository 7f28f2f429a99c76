// vx-util's JSON Lines: keys in order, strings escaped, broken UTF-8 replaced.
#include <gtest/gtest.h>

#include "util/json.h"

namespace vx::util {
namespace {

TEST(UtilJson, ObjectsAndEscapes) {
  JsonObject o;
  o.Str("name", "A \"q\" \\ \x1b[2J\n\xc3\xbc")
      .Int("n", -5)
      .Bool("k", true)
      .StrArray("text", {"a", "\xff"})
      .IntArray("replies", {2, 4})
      .Raw("x", "null");
  EXPECT_EQ(o.Text(),
            "{\"name\":\"A \\\"q\\\" \\\\ \\u001b[2J\\n\xc3\xbc\",\"n\":-5,\"k\":true,"
            "\"text\":[\"a\",\"\xef\xbf\xbd\"],\"replies\":[2,4],\"x\":null}");
  EXPECT_EQ(JsonObject().Text(), "{}");
}

}  // namespace
}  // namespace vx::util
