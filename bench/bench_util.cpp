// vx-util on the scale tree (one area of 32,767 messages of ten lines): list
// and export of the whole area, as the real program with its output thrown
// away, against cat of the same files; and the same two in-process, with the
// read calls they make counted (message.ctl in large blocks, each .MES file
// once).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "scale_host.h"
#include "util/util.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

// The area of 32,767 messages; with lowerCase, the same tree stored in
// lower case.
ScaleHost& BigArea(bool lowerCase = false) {
  TreeShape shape;
  shape.messages = 32767;
  shape.users = 10;
  shape.textLines = 10;
  shape.lowerCase = lowerCase;
  return HostFor(shape);
}

// Output that goes nowhere, counted.
class CountingBuf : public std::streambuf {
 public:
  long long bytes = 0;

 protected:
  int overflow(int c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
};

// Runs a program with its output to /dev/null and waits for it; its exit
// status.
int RunQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    execvpe(a[0], a.data(), e.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string VxUtil() { return fs::read_symlink("/proc/self/exe").parent_path() / "vx-util"; }

// message.ctl, and with it every .MES file of the area, as native paths.
std::vector<std::string> AreaFiles(bool withTexts) {
  ScaleHost& h = BigArea();
  std::vector<std::string> files = {h.Tree().Native(kCtlFile).string()};
  if (withTexts) {
    std::vector<std::string> mes;
    for (const auto& e : fs::directory_iterator(h.Tree().Native(std::string(kAreaDir) + "\\GTMSGS")))
      mes.push_back(e.path().string());
    std::sort(mes.begin(), mes.end());
    files.insert(files.end(), mes.begin(), mes.end());
  }
  return files;
}

// The real program on the whole area.
void ProgramRun(benchmark::State& st, const std::vector<std::string>& args, bool lowerCase = false) {
  ScaleHost& h = BigArea(lowerCase);
  std::vector<std::string> argv = {VxUtil()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = h.MakeEnv().Entries();
  for (auto _ : st)
    if (RunQuiet(argv, env) != 0) st.SkipWithError("vx-util failed");
}

// cat of the files the command reads.
void CatRun(benchmark::State& st, bool withTexts) {
  std::vector<std::string> argv = {"cat"};
  for (const std::string& f : AreaFiles(withTexts)) argv.push_back(f);
  for (auto _ : st)
    if (RunQuiet(argv, {"PATH=/usr/bin:/bin"}) != 0) st.SkipWithError("cat failed");
}

// The command in-process, its reads counted per run.
void InProcess(benchmark::State& st, const util::Args& args) {
  ScaleHost& h = BigArea();
  const Env env = h.MakeEnv();
  std::istringstream in;
  CountingBuf outBuf;
  std::ostream out(&outBuf);
  std::ostringstream err;
  util::Io io{in, out, err, false};
  IoCounts total{};
  for (auto _ : st) {
    const IoCounts a = SampleIo();
    if (util::Main(args, env, io) != 0) st.SkipWithError(err.str().c_str());
    const IoCounts b = SampleIo();
    total.syscr += IoBetween(a, b).syscr;
  }
  st.counters["reads"] = benchmark::Counter(double(total.syscr) / double(st.iterations()));
  st.counters["out_bytes"] = benchmark::Counter(double(outBuf.bytes) / double(st.iterations()));
  st.counters["mes_files"] = double(AreaFiles(true).size() - 1);
}

void BM_UtilListProgram(benchmark::State& st) { ProgramRun(st, {"list", "1"}); }
void BM_UtilListProgramLowerCase(benchmark::State& st) { ProgramRun(st, {"list", "1"}, true); }
void BM_UtilExportProgram(benchmark::State& st) { ProgramRun(st, {"export", "1"}); }
void BM_CatMessageCtl(benchmark::State& st) { CatRun(st, false); }
void BM_CatAreaFiles(benchmark::State& st) { CatRun(st, true); }
void BM_UtilList(benchmark::State& st) { InProcess(st, {"list", "1"}); }
void BM_UtilExport(benchmark::State& st) { InProcess(st, {"export", "1"}); }

BENCHMARK(BM_UtilListProgram)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UtilListProgramLowerCase)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatMessageCtl)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UtilExportProgram)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatAreaFiles)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UtilList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UtilExport)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench

BENCHMARK_MAIN();
