// vx-util import at scale, in process through the dispatcher, with its
// flushes: the 32,767 messages of the scale area, exported to an mbox once,
// imported into an empty second area of the same tree. Each repetition
// starts from the empty area, put back and flushed to the disk while the
// clock is stopped, so the flushes timed are the import's own. Counted
// beside the time: the text files written against the text files the
// messages fill (each written once), and the write calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "scale_host.h"
#include "util/util.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyArea = "C:\\GT\\MSG2";
constexpr int kMessages = 32767;

int RunUtil(const Env& env, const util::Args& args, std::string* out = nullptr) {
  std::istringstream in;
  std::ostringstream o, e;
  util::Io io{in, o, e};
  const int status = util::Main(args, env, io);
  if (out) *out = o.str() + e.str();
  return status;
}

// The JSON summary's number after key.
double SummaryValue(const std::string& out, const std::string& key) {
  const size_t at = out.rfind("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stod(out.substr(at + key.size() + 3));
}

// The scale tree with a second, empty area, and the first area's export.
struct ImportTree {
  ImportTree() : host([] {
      TreeShape s;
      s.messages = kMessages;
      return s;
    }()) {
    host.Tree().AddAreaLine("2", kEmptyArea, "Imported messages");
    host.Tree().CreateArea(kEmptyArea, 0);
    emptyCtl = host.Tree().ReadBytes(std::string(kEmptyArea) + "\\message.ctl");
    mbox = (host.Tree().Root() / "area1.mbox").string();
    ok = RunUtil(host.MakeEnv(), {"export", "1", "-o", mbox}) == util::kExitOk;
  }
  // Area 2 empty again, flushed.
  void Empty() {
    const fs::path gtmsgs = host.Tree().Native(std::string(kEmptyArea) + "\\GTMSGS");
    for (const auto& e : fs::directory_iterator(gtmsgs)) fs::remove(e.path());
    host.Tree().WriteBytes(std::string(kEmptyArea) + "\\message.ctl", emptyCtl);
    sync();
  }
  ScaleHost host;
  std::string emptyCtl, mbox;
  bool ok = false;
};

void BM_Import(benchmark::State& st) {
  static ImportTree t;
  if (!t.ok) {
    st.SkipWithError("the scale area could not be exported");
    return;
  }
  const Env env = t.host.MakeEnv();
  const util::Args args{"import", "2", t.mbox, "--json"};

  // One import outside the clock, counted.
  t.Empty();
  const IoCounts io0 = SampleIo();
  std::string out;
  if (RunUtil(env, args, &out) != util::kExitOk || SummaryValue(out, "imported") != kMessages) {
    st.SkipWithError(("the import did not save 32,767 messages: " + out.substr(out.size() > 400 ? out.size() - 400 : 0)).c_str());
    return;
  }
  const IoCounts io = IoBetween(io0, SampleIo());
  const double filesWritten = SummaryValue(out, "files_written");

  for (auto _ : st) {
    st.PauseTiming();
    t.Empty();
    st.ResumeTiming();
    benchmark::DoNotOptimize(RunUtil(env, args));
  }
  t.Empty();
  st.counters["messages"] = kMessages;
  st.counters["text_files"] = FileNumber(kMessages);
  st.counters["files_written"] = filesWritten;
  st.counters["write_calls"] = double(io.syscw);
  st.counters["mbox_mib"] = double(fs::file_size(t.mbox)) / double(1 << 20);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
