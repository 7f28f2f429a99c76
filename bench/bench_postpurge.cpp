// vx-util purge and post at scale, in process through the dispatcher, with
// their flushes: a purge of 30,000 of the 32,767 messages of the scale area
// (30,000 users), the .MES files it replaced against the files it touched
// and what it wrote; and 1,000 posts
// in a row to an area of that tree's users (the default sender, the sysop,
// last of user.ctl). Each repetition starts from the same files, put back
// and flushed to the disk while the clock is stopped, so the flushes timed
// are the command's own.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "scale_host.h"
#include "util/util.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

int RunUtil(const Env& env, const util::Args& args, std::string* out = nullptr) {
  std::istringstream in("Weather for today: fair, later rain.\nWinds light.\n\n-- the weather feed\n");
  std::ostringstream o, e;
  util::Io io{in, o, e};
  const int status = util::Main(args, env, io);
  if (out) *out = o.str() + e.str();
  return status;
}

// The area's message.ctl and text files as they were written, to put back.
struct Saved {
  explicit Saved(mkhost::HostTree& t) : tree(t), gtmsgs(t.Native(std::string(kAreaDir) + "\\GTMSGS")) {
    ctl = tree.ReadBytes(kCtlFile);
    for (const auto& e : fs::directory_iterator(gtmsgs))
      files[e.path().filename().string()] = tree.ReadBytes(std::string(kAreaDir) + "\\GTMSGS\\" +
                                                           e.path().filename().string());
  }
  void Restore() {
    for (const auto& e : fs::directory_iterator(gtmsgs))
      if (!files.count(e.path().filename().string())) fs::remove(e.path());
    tree.WriteBytes(kCtlFile, ctl);
    for (const auto& [name, bytes] : files) tree.WriteBytes(std::string(kAreaDir) + "\\GTMSGS\\" + name, bytes);
    sync();
  }
  // The inode of every text file, to see which were replaced.
  std::map<std::string, ino_t> Inodes() const {
    std::map<std::string, ino_t> m;
    for (const auto& e : fs::directory_iterator(gtmsgs)) {
      struct stat st {};
      stat(e.path().c_str(), &st);
      m[e.path().filename().string()] = st.st_ino;
    }
    return m;
  }
  mkhost::HostTree& tree;
  fs::path gtmsgs;
  std::string ctl;
  std::map<std::string, std::string> files;
};

// The JSON summary's number after key.
double SummaryValue(const std::string& out, const std::string& key) {
  const size_t at = out.rfind("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stod(out.substr(at + key.size() + 3));
}

void BM_Purge(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  static Saved saved(h.Tree());
  const Env env = h.MakeEnv();
  const util::Args args{"purge", "1", "--keep", "2767", "--json"};

  // One purge outside the clock, counted: the files it replaced and what it wrote.
  saved.Restore();
  const auto before = saved.Inodes();
  const IoCounts io0 = SampleIo();
  std::string out;
  if (RunUtil(env, args, &out) != util::kExitOk || SummaryValue(out, "killed") != 30000) {
    st.SkipWithError(("the purge did not kill 30,000 messages: " + out.substr(out.size() > 400 ? out.size() - 400 : 0)).c_str());
    return;
  }
  const IoCounts io = IoBetween(io0, SampleIo());
  const auto after = saved.Inodes();
  int replaced = 0;
  std::set<int> touched;
  for (int n = 1; n <= 30000; ++n) touched.insert(FileNumber(n));
  for (const auto& [name, ino] : after) replaced += before.at(name) != ino;

  for (auto _ : st) {
    st.PauseTiming();
    saved.Restore();
    st.ResumeTiming();
    benchmark::DoNotOptimize(RunUtil(env, args));
  }
  saved.Restore();
  st.counters["files_touched"] = double(touched.size());
  st.counters["files_replaced"] = double(replaced);
  st.counters["files_rewritten_reported"] = SummaryValue(out, "files_rewritten");
  // The 30,000 marked records, one write each, and the replaced files (here
  // empty: every message of files 1 to 3,000 goes).
  st.counters["bytes_written"] = double(io.wchar);
  st.counters["write_calls"] = double(io.syscw);
}
BENCHMARK(BM_Purge)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void BM_Posts(benchmark::State& st) {
  TreeShape shape;
  shape.messages = 10;
  shape.users = 30000;
  ScaleHost& h = HostFor(shape);
  static Saved saved(h.Tree());
  const Env env = h.MakeEnv();
  const util::Args args{"post", "1", "--to", "all", "--subject", "Weather report"};
  constexpr int kPosts = 1000;
  saved.Restore();
  std::string out;
  if (RunUtil(env, args, &out) != util::kExitOk || out != "11\n") {
    st.SkipWithError(("the post failed: " + out).c_str());
    return;
  }
  for (auto _ : st) {
    st.PauseTiming();
    saved.Restore();
    st.ResumeTiming();
    for (int i = 0; i < kPosts; ++i) benchmark::DoNotOptimize(RunUtil(env, args));
  }
  const size_t records = saved.tree.ReadBytes(kCtlFile).size() / 128;
  saved.Restore();
  if (records != size_t(11 + kPosts)) st.SkipWithError("not every post was saved");
  st.counters["posts"] = kPosts;
}
BENCHMARK(BM_Posts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
