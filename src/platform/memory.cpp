// Free stack and free memory for the status line. Both are estimates from
// the kernel's figures, capped at seven digits so " Stack =" and "RamFree ="
// with their numbers stay inside row 1 from column 45.
#include "platform/memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/clock.h"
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
uintptr_t ReadStackStart() {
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

// The stack's start never moves, so it is read once per process (the status
// line is drawn on every screen).
uintptr_t StackStart() {
  static const uintptr_t start = [] {
    try {
      return ReadStackStart();
    } catch (const std::exception&) {
      return uintptr_t(0);
    }
  }();
  return start;
}

// The stack's size limit; -1 when there is none.
long long StackLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_STACK, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(lim.rlim_cur);
}

// The stack limit less what is in use, roughly (the stack grows down from
// its start address towards this frame).
long long FreeStack(long long limit) {
  if (limit < 0) return kCap;
  int here = 0;
  uintptr_t start = StackStart();
  uintptr_t at = reinterpret_cast<uintptr_t>(&here);
  if (start > at && start - at < static_cast<uintptr_t>(limit)) {
    return limit - static_cast<long long>(start - at);
  }
  return limit;
}

// The free memory the kernel reports, in bytes (sysinfo: one system call,
// where /proc/meminfo would have the kernel compute fifty figures).
long long FreeMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<long long>(info.freeram) * static_cast<long long>(info.mem_unit);
}

}  // namespace

KernelMemory FetchKernelMemory() { return {StackLimit(), FreeMemory()}; }

// Both figures, each capped at 9,999,999.
MemoryFigures ReadMemoryFigures() {
  MemoryFigures m;
  m.freeStack = std::clamp(FreeStack(StackLimit()), 0LL, kCap);
  m.freeMemory = std::clamp(FreeMemory(), 0LL, kCap);
  return m;
}

MemoryFigures MemoryGauge::Read(Clock& clock) {
  const double now = clock.SecondsSinceMidnight();
  if (!fetched_ || now < fetchedAt_ || now - fetchedAt_ >= 1.0) {
    kernel_ = fetch_();
    fetched_ = true;
    fetchedAt_ = now;
  }
  MemoryFigures m;
  m.freeStack = std::clamp(FreeStack(kernel_.stackLimit), 0LL, kCap);
  m.freeMemory = std::clamp(kernel_.freeMemory, 0LL, kCap);
  return m;
}

}  // namespace vx
