// Free stack and free memory: two byte counts for the status line.
#pragma once

namespace vx {

class Clock;

struct MemoryFigures {
  long long freeStack = 0;
  long long freeMemory = 0;
};
// Both figures are capped so the status line fits row 1 from column 45.
// Asks the kernel every time.
MemoryFigures ReadMemoryFigures();

// What the kernel tells about memory: the stack's size limit (-1 for none)
// and the free memory, in bytes.
struct KernelMemory {
  long long stackLimit = 0;
  long long freeMemory = 0;
};
KernelMemory FetchKernelMemory();

// The status line's figures for a program that draws it on every screen: the
// kernel is asked at most once a second of the clock (and again when the
// clock went back, as at midnight); the free stack follows the depth of the
// call every time, since only the limit comes from the kernel.
class MemoryGauge {
 public:
  using Fetch = KernelMemory (*)();
  explicit MemoryGauge(Fetch fetch = FetchKernelMemory) : fetch_(fetch) {}
  MemoryFigures Read(Clock& clock);

 private:
  Fetch fetch_;
  bool fetched_ = false;
  double fetchedAt_ = 0;  // seconds since midnight on the clock
  KernelMemory kernel_;
};

}  // namespace vx
