// vx-util serve under load beside the board: the real server on a free
// port, 50 clients each reading 1,000 articles at once while the simulated
// board appends messages and marks records received. Every article every
// client got is the message as vx-util read shows it (sender, topic, text),
// every reply came within 2 s of its command, the server's peak memory
// stays bounded, and it ends on SIGTERM with status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "hostile_host.h"
#include "hostile_pty.h"
#include "nntp_client.h"
#include "util_run.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBigArea = 1500;  // messages of the demo tree's big area at the start
constexpr int kClients = 50, kEach = 1000, kBoardOps = 1500;

// An article as a client got it: From's name, Subject and the body lines.
struct Got {
  std::string from, subject;
  std::vector<std::string> body;
  bool operator==(const Got&) const = default;
};

Got ParseArticle(const std::vector<std::string>& lines) {
  Got g;
  size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    if (lines[i].rfind("From: ", 0) == 0) g.from = lines[i].substr(6, lines[i].find(" <") - 6);
    if (lines[i].rfind("Subject: ", 0) == 0) g.subject = lines[i].substr(9);
  }
  g.body.assign(lines.begin() + long(std::min(i + 1, lines.size())), lines.end());
  return g;
}

// The same message as vx-util read shows it: its From and Subject lines,
// and the text after the empty line.
Got AsReadShowsIt(const Env& env, int n) {
  const test::UtilRun r = test::RunUtilHere(env, {"read", "BG", std::to_string(n)});
  Got g;
  std::istringstream in(r.out);
  bool text = false;
  for (std::string l; std::getline(in, l);) {
    if (text) g.body.push_back(l);
    else if (l.empty()) text = true;
    else if (l.rfind("From:    ", 0) == 0) g.from = l.substr(9);
    else if (l.rfind("Subject: ", 0) == 0) g.subject = l.substr(9);
  }
  return g;
}

long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

TEST(ServeLoad, FiftyClientsBesideTheBoardGetEveryArticleAsReadShowsIt) {
  test::TempDir dir;
  mkhost::DemoOptions opt;
  opt.bigAreaMessages = kBigArea;
  mkhost::WriteDemoHost(dir.Path(), opt);
  mkhost::HostTree tree(dir.Path());
  const Env env = tree.MakeEnv();
  // Under AddressSanitizer the freed memory it holds back to catch late uses
  // (256 MiB by default) is kept small, so the peak measured is the
  // server's own; a build without it ignores the setting.
  Env serveEnv = env;
  serveEnv.Set("ASAN_OPTIONS", "quarantine_size_mb=8:detect_leaks=1");
  test::ServeChild server(BuildDir() + "/vx-util", serveEnv, dir.Path() / "serve.log");
  ASSERT_TRUE(server.Started()) << server.Log();

  const pid_t board = fork();
  if (board == 0) SimulatedBoard(tree.Native("C:\\GT\\BIGAREA"), kBoardOps, 11, "All");

  std::mutex m;
  std::map<int, Got> first;           // each article as the first client got it
  std::vector<std::string> problems;  // what went wrong, for the report
  std::atomic<long> slowestMs{0};
  std::atomic<int> articles{0};
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(m);
    if (problems.size() < 20) problems.push_back(what);
  };
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k)
    clients.emplace_back([&, k] {
      test::NntpClient c(server.Port());
      if (!c.Connected() || c.Greeting().rfind("201", 0) != 0) return note("no greeting: " + c.Greeting());
      auto timed = [&](const std::string& line) {
        const auto t0 = Clock::now();
        std::string r = c.Command(line);
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        for (long s = slowestMs; ms > s && !slowestMs.compare_exchange_weak(s, ms);) {
        }
        return r;
      };
      int high = kBigArea;
      for (int i = 0; i < kEach; ++i) {
        if (i % 100 == 0) {
          // The newest article too, while the board appends.
          const std::string g = timed("GROUP board.bg");
          if (g.rfind("211 ", 0) != 0) return note("GROUP: " + g);
          high = std::stoi(g.substr(g.find(' ', g.find(' ', 4) + 1) + 1));
        }
        const int n = i % 100 == 0 ? high : (k * 131 + i * 7) % kBigArea + 1;
        const std::string r = timed("ARTICLE " + std::to_string(n));
        if (r.rfind("220 " + std::to_string(n) + " ", 0) != 0) return note("ARTICLE " + std::to_string(n) + ": " + r);
        const Got got = ParseArticle(c.Block());
        ++articles;
        std::lock_guard<std::mutex> lock(m);
        auto [it, fresh] = first.emplace(n, got);
        if (!fresh && !(it->second == got)) problems.push_back("article " + std::to_string(n) + " differs");
      }
    });
  for (std::thread& t : clients) t.join();
  int status = 0;
  waitpid(board, &status, 0);
  const long peakKb = PeakRssKb(server.Pid());
  EXPECT_EQ(server.Stop(), 0) << server.Log().substr(server.Log().size() > 3000 ? server.Log().size() - 3000 : 0);

  EXPECT_TRUE(problems.empty()) << problems.size() << " problem(s), the first: " << problems.front();
  EXPECT_EQ(articles.load(), kClients * kEach);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the simulated board failed";
  ASSERT_GT(first.size(), size_t(kBigArea / 2));
  EXPECT_GT(first.rbegin()->first, kBigArea) << "no article the board appended was read";
  for (const auto& [n, got] : first) {
    const Got shown = AsReadShowsIt(env, n);
    EXPECT_EQ(got.from, shown.from) << n;
    EXPECT_EQ(got.subject, shown.subject) << n;
    EXPECT_EQ(got.body, shown.body) << n;
  }
  EXPECT_LT(slowestMs.load(), 2000);
  EXPECT_GT(peakKb, 0);
  // AddressSanitizer's shadow memory and its quarantine of freed blocks
  // (256 MiB at most) come on top of what the server keeps.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kPeakKb = (128 + 256) * 1024;
#else
  constexpr long kPeakKb = 128 * 1024;
#endif
  EXPECT_LT(peakKb, kPeakKb) << "peak resident memory of the server, KiB";
  RecordProperty("server_peak_rss_kib", std::to_string(peakKb));
  RecordProperty("slowest_reply_ms", std::to_string(slowestMs.load()));
  std::printf("server peak RSS %ld KiB, slowest reply %ld ms, %zu distinct articles\n", peakKb,
              slowestMs.load(), first.size());
}

}  // namespace
}  // namespace vx::hostile
