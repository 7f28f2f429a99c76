// Free stack and free memory for the status line. Both are estimates from
// the kernel's figures, capped at seven digits so " Stack =" and "RamFree ="
// with their numbers stay inside row 1 from column 45.
#include "platform/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/error.h"
#include "platform/textfile.h"

namespace vx {

namespace {

constexpr long long kCap = 9999999;

// The first line of a /proc text file ("" when it cannot be read).
std::string FirstLine(const std::string& path) {
  try {
    TextReader r = TextReader::OpenNative(path, Access::TextInputCompat);
    return r.Eof() ? std::string() : r.ReadLine();
  } catch (const RuntimeError&) {
    return {};
  }
}

// The address the main stack started at (field 28 of /proc/self/stat), or 0.
uintptr_t StackStart() {
  std::string stat = FirstLine("/proc/self/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 1));
  std::string field;
  for (int i = 3; i <= 28 && (fields >> field); ++i) {
    if (i == 28) return static_cast<uintptr_t>(std::stoull(field));
  }
  return 0;
}

// The stack limit less what is in use, roughly (the stack grows down from
// its start address towards this frame).
long long FreeStack() {
  rlimit lim{};
  if (getrlimit(RLIMIT_STACK, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kCap;
  long long limit = static_cast<long long>(lim.rlim_cur);
  int here = 0;
  uintptr_t start = 0;
  try {
    start = StackStart();
  } catch (const std::exception&) {
    start = 0;
  }
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  if (start > at && start - at < static_cast<uintptr_t>(limit)) {
    return limit - static_cast<long long>(start - at);
  }
  return limit;
}

// MemAvailable (else MemFree) from /proc/meminfo, in bytes; 0 when unknown.
long long FreeMemory() {
  long long avail = -1, freeMem = -1;
  try {
    TextReader r = TextReader::OpenNative("/proc/meminfo", Access::TextInputCompat);
    while (!r.Eof()) {
      std::istringstream line(r.ReadLine());
      std::string key;
      long long kib = 0;
      if (!(line >> key >> kib)) continue;
      if (key == "MemAvailable:") avail = kib * 1024;
      if (key == "MemFree:") freeMem = kib * 1024;
    }
  } catch (const RuntimeError&) {
    return 0;
  }
  return avail >= 0 ? avail : std::max(freeMem, 0LL);
}

}  // namespace

// Both figures, each capped at 9,999,999.
MemoryFigures ReadMemoryFigures() {
  MemoryFigures m;
  m.freeStack = std::clamp(FreeStack(), 0LL, kCap);
  m.freeMemory = std::clamp(FreeMemory(), 0LL, kCap);
  return m;
}

}  // namespace vx
