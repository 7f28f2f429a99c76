// The clock: the test clock carries correctly across every boundary; the
// real clock and the memory figures give usable values.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/memory.h"

namespace vx {
namespace {

TEST(PlatformClock, FakeClockAdvancesAcrossBoundaries) {
  struct Case {
    const char* name;
    DateTime start;
    double seconds;
    DateTime end;
  } cases[] = {
      {"within a minute", {2026, 12, 23, 10, 30, 0, 3}, 59.25, {2026, 12, 23, 10, 30, 59.25, 3}},
      {"minute and hour", {2026, 12, 23, 10, 59, 59.5, 3}, 1, {2026, 12, 23, 11, 0, 0.5, 3}},
      {"midnight", {2026, 12, 23, 23, 59, 58, 3}, 3, {2026, 12, 24, 0, 0, 1, 4}},
      {"end of week", {2026, 12, 26, 23, 0, 0, 6}, 3600, {2026, 12, 27, 0, 0, 0, 0}},
      {"new year", {2026, 12, 31, 23, 59, 59, 4}, 1, {2027, 1, 1, 0, 0, 0, 5}},
      {"leap day", {2028, 2, 28, 12, 0, 0, 1}, 86400, {2028, 2, 29, 12, 0, 0, 2}},
      {"no leap day", {2027, 2, 28, 12, 0, 0, 0}, 86400, {2027, 3, 1, 12, 0, 0, 1}},
      {"forty days", {2026, 12, 23, 10, 30, 0, 3}, 40 * 86400.0, {2027, 2, 1, 10, 30, 0, 1}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.now = c.start;
    clock.Advance(c.seconds);
    const DateTime& t = clock.now;
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.dayOfWeek}),
              (std::vector<int>{c.end.year, c.end.month, c.end.day, c.end.hour, c.end.minute,
                                c.end.dayOfWeek}))
        << c.name;
    EXPECT_NEAR(t.second, c.end.second, 1e-6) << c.name;
  }
}

TEST(PlatformClock, FakeSleepAdvancesAndRecords) {
  FakeClock clock;
  clock.now = {2026, 12, 23, 23, 59, 59, 3};
  clock.Sleep(0.5);
  clock.Sleep(1);
  EXPECT_DOUBLE_EQ(clock.slept, 1.5);
  EXPECT_NEAR(clock.SecondsSinceMidnight(), 0.5, 1e-9);
  EXPECT_EQ(clock.Now().day, 24);
}

TEST(PlatformClock, SystemClockSleepsAndReadsTheTime) {
  SystemClock clock;
  DateTime t = clock.Now();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.dayOfWeek, 0);
  EXPECT_LE(t.dayOfWeek, 6);
  double s = clock.SecondsSinceMidnight();
  EXPECT_GE(s, 0);
  EXPECT_LT(s, 86400);
  auto start = std::chrono::steady_clock::now();
  clock.Sleep(0.05);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.05);
}

TEST(PlatformMemory, FiguresFitTheStatusLine) {
  MemoryFigures m = ReadMemoryFigures();
  EXPECT_GT(m.freeStack, 0);
  EXPECT_LE(m.freeStack, 9999999);
  EXPECT_GT(m.freeMemory, 0);
  EXPECT_LE(m.freeMemory, 9999999);
}

// The kernel's figures as a test hands them out, counting the fetches.
int gFetches = 0;
KernelMemory CountedFetch() {
  ++gFetches;
  return {8 * 1024 * 1024, 1000000LL * gFetches};
}

// The status line asks at most once a second of the clock; the free stack
// still follows the depth of each call.
TEST(PlatformMemory, GaugeAsksTheKernelOnceASecond) {
  gFetches = 0;
  FakeClock clock;
  MemoryGauge gauge(CountedFetch);
  const MemoryFigures first = gauge.Read(clock);
  EXPECT_EQ(first.freeMemory, 1000000);
  clock.Advance(0.999);
  EXPECT_EQ(gauge.Read(clock).freeMemory, 1000000);
  EXPECT_EQ(gFetches, 1);
  clock.Advance(0.001);
  EXPECT_EQ(gauge.Read(clock).freeMemory, 2000000);
  // Deeper in the stack, less of it is free, without asking again.
  std::function<long long(int)> deeper = [&](int n) -> long long {
    volatile char pad[4096];
    pad[0] = char(n);
    return n == 0 ? gauge.Read(clock).freeStack + pad[0] : deeper(n - 1);
  };
  EXPECT_LT(deeper(8), first.freeStack - 8 * 4096);
  EXPECT_EQ(gFetches, 2);
  // The clock went back (midnight, or set by hand): asked again.
  clock.now.hour = 0;
  EXPECT_EQ(gauge.Read(clock).freeMemory, 3000000);
  EXPECT_EQ(gFetches, 3);
  // Figures above seven digits are capped, and no limit is the cap.
  MemoryGauge huge([] { return KernelMemory{-1, 50000000}; });
  const MemoryFigures capped = huge.Read(clock);
  EXPECT_EQ(capped.freeStack, 9999999);
  EXPECT_EQ(capped.freeMemory, 9999999);
}

TEST(PlatformEnv, LastEntryWinsAndSetReplacesIt) {
  Env env({"GTPATH=C:\\A", "gtpath=C:\\lower", "GTPATH=C:\\B", "GTPATHX=no", "EMPTY="});
  EXPECT_EQ(env.Get("GTPATH"), "C:\\B");
  EXPECT_EQ(env.Get("EMPTY"), "");
  EXPECT_EQ(env.Get("GTPAT"), std::nullopt);
  env.Set("GTPATH", "C:\\C");
  env.Set("STPATH", "C:\\S");
  EXPECT_EQ(env.Entries(), (std::vector<std::string>{"GTPATH=C:\\A", "gtpath=C:\\lower", "GTPATH=C:\\C",
                                                    "GTPATHX=no", "EMPTY=", "STPATH=C:\\S"}));
  setenv("VX_PLATFORM_TEST", "a=b", 1);
  EXPECT_EQ(Env::FromProcess().Get("VX_PLATFORM_TEST"), "a=b");
}

}  // namespace
}  // namespace vx
