// vx-util check of the whole scale tree (32,767 messages in one area over
// 3,277 .MES files, 30,000 users and their pointers), in process through the
// dispatcher, with the bytes it reads against the bytes the tree holds: each
// file is read once, so the two stay about equal.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "scale_host.h"
#include "util/util.h"

namespace vx::bench {
namespace {

// Every byte of every file under root.
long long TreeBytes(const std::filesystem::path& root) {
  long long n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) n += (long long)e.file_size();
  return n;
}

void BM_Check(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  const Env env = h.MakeEnv();
  auto run = [&](std::string& out) {
    std::istringstream in;
    std::ostringstream o, e;
    util::Io io{in, o, e};
    const int status = util::Main({"check"}, env, io);
    out = o.str() + e.str();
    return status;
  };
  std::string out;
  const IoCounts before = SampleIo();
  if (run(out) != util::kExitOk) {
    st.SkipWithError(("the scale tree is not clean: " + out.substr(0, 400)).c_str());
    return;
  }
  const IoCounts io = IoBetween(before, SampleIo());
  for (auto _ : st) benchmark::DoNotOptimize(run(out));
  st.counters["reads"] = double(io.syscr);
  st.counters["bytes_read_per_tree_byte"] = double(io.rchar) / double(TreeBytes(h.Tree().Root()));
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
