// GT.CNF lines: only the ten keys set values, each at most 77 characters
// (characters 4 to 80) without trailing blanks.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "hostfiles/gtcnf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  vx::HostPaths p;
  p.GTPATH = "C:\\GT";
  for (const std::string& line : vxfuzz::Lines(in)) {
    vx::HostPaths before = p;
    vx::ApplyGtCnfLine(line, p);
    FUZZ_CHECK(p.GTPATH == "C:\\GT" && p.STPATH.empty());
    for (const std::string* v :
         {&p.DP, &p.TP, &p.UP, &p.SP, &p.CP, &p.LO, &p.MP, &p.DD, &p.SM, &p.BB}) {
      FUZZ_CHECK(v->size() <= 77);
      FUZZ_CHECK(v->empty() || v->back() != ' ');
    }
    // A line that is not a key line changes nothing.
    bool key = line.size() >= 3 && line[2] == '=';
    if (!key) {
      FUZZ_CHECK(p.DP == before.DP && p.MP == before.MP && p.BB == before.BB);
    }
  }
  return 0;
}
