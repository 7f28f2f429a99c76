// The kill of one message whose .MES file holds ten messages of 500 lines:
// the search of message.ctl, the record marked and flushed, the copy of the
// text file without the block, flushed, renamed over the original and the
// directory flushed. The save of one message into the same area: the record
// and the block, each flushed. The print of one of those messages to the
// recording printer. Each iteration starts from the same files,
// put back while the clock is stopped. The peak memory of showing and
// killing messages in a text file whose first line is 2 GiB long.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ops/save.h"
#include "ops/text.h"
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
void AsSysop(Session& vx) {
  vx.UserName = kSysop;
  vx.CurrentUser = mkhost::MakeUser(kSysop, kSysopHash, '0');
}

// Runs one kill on a fresh program; the key answers the closing pause.
bool KillOnce(const Env& env) {
  test::TestProgram p(env);
  p.Key(" ");
  return p.Call([](Session& vx) {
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
    p->Call([](Session& vx) {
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

// One message of five lines appended through the operations layer (the
// screens' save and vx-util's post), flushes included.
void BM_Save(benchmark::State& st) {
  KillTree& k = KillHost();
  mkhost::HostTree& tree = k.host.Tree();
  const Env env = k.host.MakeEnv();
  const std::string mes2 = "C:\\GT\\MSG1\\GTMSGS\\00002.MES";
  const std::vector<std::string> lines =
      ops::SavedTextLines({"A message saved by the benchmark", "second line"}, "Veltrix, ver 1.02");
  auto restore = [&] {
    tree.WriteBytes(kCtlFile, k.ctl);
    std::filesystem::remove(tree.Native(mes2));
  };
  for (auto _ : st) {
    st.PauseTiming();
    restore();
    ops::NewMessage m;
    m.header = mkhost::MakeMsg(0, kSysop, "Joe User", "Bench");
    m.lines = lines;
    st.ResumeTiming();
    const ops::SaveResult r = ops::AppendMessage("C:\\GT\\MSG1", m, env);
    benchmark::DoNotOptimize(r.number);
  }
  restore();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// P on message 5 of the kill tree: the heading and the 500 stored lines to
// the recording printer, the last block of the file read past on the way.
void BM_Print(benchmark::State& st) {
  KillTree& k = KillHost();
  // The kill above leaves message 5 killed: its files as they were written.
  k.host.Tree().WriteBytes(kMesFile, k.mes);
  k.host.Tree().WriteBytes(kCtlFile, k.ctl);
  const Env env = k.host.MakeEnv();
  const MsgHeader header = mkhost::MakeMsg(kVictim, "Ann Writer", "Joe User", "Topic");
  size_t printed = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto p = std::make_unique<test::TestProgram>(env);
    p->Key(" ");
    st.ResumeTiming();
    p->Call([&](Session& vx) { MsgPrint(vx, header, kCtlFile, kVictim, AreaEntry{"GN", "C:\\GT\\MSG1", "General"}); });
    st.PauseTiming();
    printed = p->printer.output.size();
    p.reset();
    st.ResumeTiming();
  }
  if (printed < 500 * 50) st.SkipWithError("the print did not carry the text");
  st.counters["printed_bytes"] = double(printed);
}
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);

// A text file whose first line is a 2 GiB run without a line end (sparse:
// a few KB on disk), before messages 1 to 10: a child shows message 1 and
// kills message 2 (whose copy streams the line); its peak resident memory.
void BM_LongLineMemory(benchmark::State& st) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
  tree.AddAreaLine("1", "C:\\GT\\MSG1", "Long line");
  tree.AddUser(mkhost::MakeUser(kSysop, kSysopHash, '0'));
  tree.CreateArea("C:\\GT\\MSG1", 0);
  for (int n = 1; n <= 10; ++n)
    tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic"),
                    {"Text of " + std::to_string(n)});
  tree.AddPointer("C:\\GT\\MSG1", mkhost::MakePointer(kSysopHash, 1));
  const std::filesystem::path mes = tree.Native("C:\\GT\\MSG1\\GTMSGS\\00001.MES");
  const std::string rest = tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES");
  const std::streamoff run = std::streamoff(2) << 30;
  const Env env = tree.MakeEnv();
  long peakKib = 0;
  bool ok = true;
  for (auto _ : st) {
    st.PauseTiming();
    std::filesystem::remove(mes);
    { std::ofstream(mes, std::ios::binary); }
    std::filesystem::resize_file(mes, uintmax_t(run));
    {
      std::fstream f(mes, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(run);
      f << "\r\n" << rest;
    }
    st.ResumeTiming();
    pid_t pid = fork();
    if (pid == 0) {
      test::TestProgram p(env);
      p.Key("1").Text("1").Enter().Key("1").Text("1").Enter().Text("2").Enter().Key("K").Key(" ");
      p.Esc().Key("q");
      _exit(p.Run("/n:" + std::string(kSysop)) && !p.ScreenHas("Error") ? 0 : 2);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    peakKib = std::max(peakKib, long(use.ru_maxrss));
  }
  std::filesystem::remove(mes);
  if (!ok) st.SkipWithError("the child did not show and kill the messages");
  st.counters["peak_rss_mib"] = double(peakKib) / 1024.0;
}
BENCHMARK(BM_LongLineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
