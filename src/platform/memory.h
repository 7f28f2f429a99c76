// Free stack and free memory: two byte counts for the status line.
#pragma once

namespace vx {

struct MemoryFigures {
  long long freeStack = 0;
  long long freeMemory = 0;
};
// Both figures are capped so the status line fits row 1 from column 45.
MemoryFigures ReadMemoryFigures();

}  // namespace vx
