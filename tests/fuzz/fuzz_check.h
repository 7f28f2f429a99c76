// Shared helpers of the fuzz targets: a check that aborts (so libFuzzer
// records the input as a crash) and the split of an input into lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Aborts with the failed condition; libFuzzer saves the input that did it.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace vxfuzz {

// The input cut at every LF, a CR before the LF dropped, as a text file's
// lines are read.
inline std::vector<std::string> Lines(std::string_view in) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= in.size()) {
    size_t lf = in.find('\n', start);
    std::string l(
        in.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(std::move(l));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

}  // namespace vxfuzz
