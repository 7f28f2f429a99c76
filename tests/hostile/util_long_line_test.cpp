// vx-util on a .MES file whose last line is a run of 64 MiB without a line
// end: every command that reads text keeps its memory bounded and shows the
// line cut to its first 64 KiB, with a note.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_host.h"
#include "util/util.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kRun = int64_t(64) << 20;
constexpr long kBoundKib = 16 * 1024;

// The child's own figure from /proc: a key of /proc/self/status in KiB.
long StatusKib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1L;
}

struct MeasuredRun {
  long growthKib = -1;
  int status = -1;
  std::string out, err;
};

// Runs one command in a child process, inside it as the program's main does,
// and takes how far its peak resident memory rose above what it started
// with (what the child inherited from the test is not the command's).
MeasuredRun RunMeasured(const Env& env, const util::Args& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKib("VmRSS:");
    std::istringstream in;
    std::ostringstream out, err;
    util::Io io{in, out, err, false, nullptr};
    const int status = util::Main(args, env, io);
    const long growth = StatusKib("VmHWM:") - start;
    std::ostringstream msg;
    msg << growth << ' ' << status << ' ' << out.str().size() << ' ' << out.str() << err.str();
    const std::string bytes = msg.str();
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  MeasuredRun r;
  std::istringstream s(got);
  size_t outSize = 0;
  s >> r.growthKib >> r.status >> outSize;
  s.get();
  const std::string rest = got.substr(size_t(s.tellg()));
  r.out = rest.substr(0, outSize);
  r.err = rest.substr(std::min(outSize, rest.size()));
  return r;
}

// Fault: src/util/area_read.cpp read a whole .MES file into memory and
// src/hostfiles/mesfile.cpp kept every line of it whole, so a file whose
// last line was a 2 GiB run without a line end cost read 5.9 GiB and check
// and export 3.8 GiB. Every command now reads through the one .MES reader,
// which keeps of a line only what the command shows: the peak grows by less
// than 16 MiB for a line of 64 MiB, and the line is shown cut with a note.
TEST(HostileRegression, UtilReadsALongLineInBoundedMemory) {
  HostileHost h;
  const fs::path mes = h.Mes(25);
  {
    std::ofstream f(mes, std::ios::binary | std::ios::app);
    const std::string chunk(1 << 20, 'x');
    for (int64_t i = 0; i < kRun; i += int64_t(chunk.size())) f << chunk;
  }
  const Env env = h.tree.MakeEnv();
  const std::string shown(64 * 1024, 'x');
  const std::string note = std::to_string(kRun) + " bytes, cut to its first 65536";
  const struct {
    util::Args args;
    int status;
    std::vector<std::string> out;  // found in standard output
    std::string err;               // found in standard error
  } cases[] = {
      {{"read", "1", "25"}, 0, {"\n" + shown + "\n"}, note},
      {{"read", "1", "25", "--raw"}, 0, {"\r\n" + shown}, note},
      {{"read", "1", "25", "--json"}, 0, {"\"" + shown + "\"]"}, note},
      {{"export", "1"}, 0, {"X-Veltrix-Cut: line ", note}, ""},
      {{"check", "1"}, 1, {"text-no-line-end"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 3 ? " " + c.args[3] : ""));
    const MeasuredRun r = RunMeasured(env, c.args);
    std::printf("vx-util %s: peak RSS grew by %ld KiB for a line of %lld MiB\n", c.args[0].c_str(),
                r.growthKib, (long long)(kRun >> 20));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_GE(r.growthKib, 0);
    EXPECT_LT(r.growthKib, kBoundKib);
    for (const std::string& want : c.out)
      EXPECT_NE(r.out.find(want), std::string::npos) << want.substr(0, 40);
    EXPECT_EQ(r.out.find(shown + "x"), std::string::npos) << "more than the first 64 KiB shown";
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vx::hostile
