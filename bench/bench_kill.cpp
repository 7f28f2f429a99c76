// The kill of one message whose .MES file holds ten messages of 500 lines:
// the search of message.ctl, the copy of the text file without the block,
// the rename over the original, the record marked. Each iteration starts
// from the same files, put back while the clock is stopped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "reader/reader.h"
#include "scale_host.h"

namespace vx::bench {
namespace {

constexpr int kVictim = 5;

constexpr const char* kMesFile = "C:\\GT\\MSG1\\GTMSGS\\00001.MES";

// The kill tree: ten messages of 500 lines, all in 00001.MES, and the bytes
// of the two files it changes as they were written.
struct KillTree {
  ScaleHost& host;
  std::string mes, ctl;
};

KillTree& KillHost() {
  static KillTree t = [] {
    TreeShape shape;
    shape.messages = 10;
    shape.users = 10;
    shape.textLines = 500;
    ScaleHost& h = HostFor(shape);
    return KillTree{h, h.Tree().ReadBytes(kMesFile), h.Tree().ReadBytes(kCtlFile)};
  }();
  return t;
}

// The state start-up leaves for the sysop.
void AsSysop(Vx& vx) {
  vx.UserName = kSysop;
  vx.CurrentUser = mkhost::MakeUser(kSysop, kSysopHash, '0');
}

// Runs one kill on a fresh program; the key answers the closing pause.
bool KillOnce(const Env& env) {
  test::TestProgram p(env);
  p.Key(" ");
  return p.Call([](Vx& vx) {
    AsSysop(vx);
    KillMsg(vx, kCtlFile, " 1", kVictim);
  }) && !p.ended;
}

void BM_Kill(benchmark::State& st) {
  KillTree& k = KillHost();
  mkhost::HostTree& tree = k.host.Tree();
  const std::string& mesBytes = k.mes;
  const Env env = k.host.MakeEnv();
  auto restore = [&] {
    tree.WriteBytes(kMesFile, k.mes);
    tree.WriteBytes(kCtlFile, k.ctl);
  };

  // One kill outside the clock, counted: what it wrote and how often.
  restore();
  const IoCounts before = SampleIo();
  const bool ok = KillOnce(env);
  const IoCounts io = IoBetween(before, SampleIo());
  const std::string after = tree.ReadBytes(kMesFile);
  const bool removed = after.size() < mesBytes.size() &&
                       after.find(StartMarker(kVictim)) == std::string::npos &&
                       tree.ReadBytes(kCtlFile)[size_t(128 * kVictim)] == 1;
  if (!ok || !removed) {
    st.SkipWithError("the kill did not remove the message");
    return;
  }

  for (auto _ : st) {
    st.PauseTiming();
    restore();
    auto p = std::make_unique<test::TestProgram>(env);
    p->Key(" ");
    st.ResumeTiming();
    p->Call([](Vx& vx) {
      AsSysop(vx);
      KillMsg(vx, kCtlFile, " 1", kVictim);
    });
    st.PauseTiming();
    p.reset();
    st.ResumeTiming();
  }
  st.counters["mes_bytes_before"] = double(mesBytes.size());
  st.counters["mes_bytes_after"] = double(after.size());
  st.counters["bytes_written"] = double(io.wchar);
  st.counters["write_calls"] = double(io.syscw);
  st.counters["read_calls"] = double(io.syscr);
  // Written once: every byte written is the new .MES file or the one record.
  st.counters["times_written"] = double(io.wchar - 128) / double(after.size());
}
BENCHMARK(BM_Kill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
