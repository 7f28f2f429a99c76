// vx-util serve on the scale tree (one area of 32,767 messages of ten
// lines), the real program over TCP on 127.0.0.1: GROUP and OVER of the
// whole area, one ARTICLE, and 50 clients each reading 1,000 articles at
// once (articles a second, and the server's peak resident memory).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "nntp_client.h"
#include "scale_host.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 32767;

std::string VxUtil() { return fs::read_symlink("/proc/self/exe").parent_path() / "vx-util"; }

// The scale tree and one server on it for the whole run.
struct Served {
  Served()
      : host(HostFor([] {
          TreeShape s;
          s.messages = kMessages;
          return s;
        }())),
        server(VxUtil(), host.MakeEnv(), host.Tree().Root() / "serve.log") {}
  ScaleHost& host;
  test::ServeChild server;
};

Served& Server() {
  static Served s;
  return s;
}

// The server's peak resident memory (VmHWM) in MiB.
double PeakRssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stod(l.substr(6)) / 1024.0;
  return -1;
}

void BM_ServeGroupOver(benchmark::State& st) {
  Served& s = Server();
  if (!s.server.Started()) return st.SkipWithError("vx-util serve did not start");
  test::NntpClient c(s.server.Port());
  size_t lines = 0;
  for (auto _ : st) {
    if (c.Command("GROUP board.1").rfind("211 32767 1 32767", 0) != 0) return st.SkipWithError("GROUP");
    if (c.Command("OVER 1-32767").rfind("224", 0) != 0) return st.SkipWithError("OVER");
    lines = c.Block().size();
  }
  if (lines != size_t(kMessages)) st.SkipWithError("OVER did not list every article");
  st.counters["lines"] = double(lines);
}
BENCHMARK(BM_ServeGroupOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServeArticle(benchmark::State& st) {
  Served& s = Server();
  if (!s.server.Started()) return st.SkipWithError("vx-util serve did not start");
  test::NntpClient c(s.server.Port());
  c.Command("GROUP board.1");
  std::mt19937 rng(7);
  for (auto _ : st) {
    const int n = int(rng() % kMessages) + 1;
    if (c.Command("ARTICLE " + std::to_string(n)).rfind("220", 0) != 0) return st.SkipWithError("ARTICLE");
    benchmark::DoNotOptimize(c.Block());
  }
}
BENCHMARK(BM_ServeArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 clients at once, each GROUP and then 1,000 ARTICLEs of its own run of
// the area; the time is the whole run's, the rate the articles of all.
void BM_ServeFiftyClients(benchmark::State& st) {
  Served& s = Server();
  if (!s.server.Started()) return st.SkipWithError("vx-util serve did not start");
  constexpr int kClients = 50, kEach = 1000;
  std::atomic<int> failed{0};
  for (auto _ : st) {
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k)
      clients.emplace_back([&, k] {
        test::NntpClient c(s.server.Port());
        if (c.Command("GROUP board.1").rfind("211", 0) != 0) ++failed;
        for (int i = 0; i < kEach; ++i) {
          const int n = (k * 653 + i) % kMessages + 1;
          if (c.Command("ARTICLE " + std::to_string(n)).rfind("220", 0) != 0) ++failed;
          else c.Block();
        }
      });
    for (std::thread& t : clients) t.join();
  }
  if (failed) st.SkipWithError("an ARTICLE failed");
  st.counters["articles_per_s"] =
      benchmark::Counter(double(kClients) * kEach, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["peak_rss_mib"] = PeakRssMiB(s.server.Pid());
}
BENCHMARK(BM_ServeFiftyClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
