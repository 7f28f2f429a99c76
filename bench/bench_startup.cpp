// Start-up to the main menu's key wait (command line, banner with its wait
// passed at once by the test clock, the user search, GT.CNF, GTMDIR.BBS, the
// menu drawn), with the sysop last of the user file; and the user search
// alone against the literal one-record-per-read loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "scale_host.h"

namespace vx::bench {
namespace {

// One whole start-up of the headless program; the program is built before
// the clock runs and dropped after it stops. Each program starts with no
// directory read, as a new process does.
void Startup(benchmark::State& st, const TreeShape& shape) {
  ScaleHost& h = HostFor(shape);
  const Env env = h.MakeEnv();
  bool reached = true;
  for (auto _ : st) {
    st.PauseTiming();
    auto p = std::make_unique<test::TestProgram>(env);
    st.ResumeTiming();
    const bool ended = p->Run(std::string("/n:") + kSysop);
    st.PauseTiming();
    reached = reached && !ended && p->ScreenHas("Please select:") && p->clock.slept >= 2;
    p.reset();
    st.ResumeTiming();
  }
  if (!reached) st.SkipWithError("start-up did not reach the main menu's key wait");
}
void BM_Startup(benchmark::State& st) {
  TreeShape shape;
  shape.users = int(st.range(0));
  Startup(st, shape);
}
// The same start-up, 30,000 users, on the tree stored in lower case: every
// open maps its path without regard to case.
void BM_StartupLowerCase(benchmark::State& st) {
  TreeShape shape;
  shape.users = 30000;
  shape.lowerCase = true;
  Startup(st, shape);
}
BENCHMARK(BM_Startup)
    ->ArgName("users")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupLowerCase)->Unit(benchmark::kMicrosecond);

// The user search alone, on an open user.ctl; the sysop is the last record.
template <bool kLiteral>
void UserSearch(benchmark::State& st) {
  TreeShape shape;
  shape.users = int(st.range(0));
  ScaleHost& h = HostFor(shape);
  HostFile f = HostFile::Open(kUserCtl, Access::BinaryReadDenyWrite, h.MakeEnv());
  auto search = [&] { return kLiteral ? LiteralFindUser(f, "SAM SYSOP") : FindUserByName(f, kSysop); };
  const IoCounts before = SampleIo();
  std::optional<int64_t> at = search();
  const IoCounts io = IoBetween(before, SampleIo());
  if (!at || *at != int64_t(UserRecord::kSize) * (shape.users - 1)) {
    st.SkipWithError("the sysop was not found last");
    return;
  }
  for (auto _ : st) benchmark::DoNotOptimize(search());
  st.counters["reads"] = double(io.syscr);
}
void BM_UserSearch(benchmark::State& st) { UserSearch<false>(st); }
void BM_UserSearchLiteral(benchmark::State& st) { UserSearch<true>(st); }
BENCHMARK(BM_UserSearch)->ArgName("users")->Arg(10)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UserSearchLiteral)
    ->ArgName("users")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
