// Small helpers the unit tests share: the error number a call throws, and
// reading and writing whole native files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/error.h"

namespace vx::test {

// The error number a call throws, or 0 when it returns.
template <typename F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code;
  }
  return 0;
}

// The whole content of a native file ("" when it cannot be read).
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes bytes to a native file, replacing it.
inline void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vx::test
