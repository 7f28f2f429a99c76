// GTMDIR.BBS lines: every line parses to fixed-width fields or is refused
// with the host's own error; the area type and area directory follow from
// the directory field alone.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "hostfiles/gtmdir.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : vxfuzz::Lines(in)) {
    vx::AreaEntry e;
    bool isArea = false;
    try {
      isArea = vx::ParseAreaLine(line, e);
    } catch (const vx::RuntimeError& err) {
      FUZZ_CHECK(err.code == vx::err::kIllegalFunction);
      continue;
    }
    if (!isArea) {
      FUZZ_CHECK(line.empty() || line[0] == ' ' || line[0] == '\r');
      continue;
    }
    FUZZ_CHECK(e.Tag.size() == 2 && e.Directory.size() == 20 && e.Description.size() == 57);
    FUZZ_CHECK(e.Tag[0] == line[0]);
    int type = vx::AREATYPE(e.Directory);
    FUZZ_CHECK(type >= 1 && type <= 5);
    // The area directory drops exactly one leading marker and keeps the rest.
    std::string dir = vx::AreaDirectory(e, "\\message.ctl");
    std::string field = vx::RTrim(e.Directory) + "\\message.ctl";
    if (type == 5)
      FUZZ_CHECK(dir == field);
    else
      FUZZ_CHECK(dir == field.substr(1));
    FUZZ_CHECK(vx::AreaDirectory(e).size() <= 20);
  }
  return 0;
}
