// The curses renderer on a pseudo-terminal: only changed cells are sent, the
// palette and glyphs arrive as terminal sequences, keys decode, signals end a
// wait, and every way out gives the terminal back with the last screen.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "drawn_screen.h"
#include "harness.h"

namespace vx {
namespace {

// Sets the locale variables for one test and puts the C locale back after.
struct LocaleFor {
  explicit LocaleFor(const char* lang) {
    setenv("LANG", lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  ~LocaleFor() { setlocale(LC_CTYPE, "C"); }
};

// A pseudo-terminal whose far end is read by a thread, so curses never blocks
// on a full buffer; Take() returns what arrived once the output goes quiet.
class Pty {
 public:
  Pty(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    stop_ = true;
    reader_.join();
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  void Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Everything received, once 150 ms have passed without new bytes (looked
  // at every 10 ms; at most 6 s in all).
  std::string Take() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto quietSince = start;
    size_t last = Received();
    while (Clock::now() - quietSince < std::chrono::milliseconds(150) &&
           Clock::now() - start < std::chrono::seconds(6)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const size_t now = Received();
      if (now != last) {
        last = now;
        quietSince = Clock::now();
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    std::string s;
    s.swap(out_);
    return s;
  }

 private:
  size_t Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return out_.size();
  }
  void Read() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      out_.append(buf, size_t(n));
    }
  }
  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::string out_;
  std::atomic<bool> stop_{false};
};

// The set-up the tests share: a renderer for a terminal type on a fresh
// 25 x 80 pseudo-terminal, under a locale. Open() again replaces it.
class ConsoleTerminal : public ::testing::Test {
 protected:
  // colours: what VX_COLORS asks for (0: the entry's own). The test asserts
  // the renderer's Start().
  Terminal& Open(const char* term = "xterm-256color", const char* lang = "C.UTF-8", int colours = 0) {
    t_.reset();
    pty_.reset();
    locale_.reset();
    locale_.emplace(lang);
    pty_.emplace(25, 80);
    t_.emplace(pty_->slave(), pty_->slave(), term, colours);
    return *t_;
  }
  Pty& pty() { return *pty_; }

 private:
  std::optional<LocaleFor> locale_;
  std::optional<Pty> pty_;
  std::optional<Terminal> t_;
};

// A screen full of coloured text, so a repaint is large.
Screen FullScreen() {
  Screen s;
  for (int r = 1; r <= Screen::kRows; ++r) {
    s.SetColor(r % 16, (r / 3) % 8);
    s.Locate(r, 1);
    std::string line;
    for (int c = 0; c < Screen::kCols; ++c) line.push_back(char('a' + (r + c) % 26));
    s.Print(line.substr(0, r == 25 ? 79 : 80));
  }
  s.SetColor(7, 0);
  return s;
}

bool Has(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

// Text with carriage returns removed (the terminal's own line-end handling
// may add one to each line end after the program leaves).
std::string Lines(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST_F(ConsoleTerminal, ChangingOneCellSendsOnlyThatCell) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.VideoMode(), 3);
  EXPECT_EQ(t.VideoProblem(), "");
  Screen s = FullScreen();
  t.Present(s);
  const std::string full = pty().Take();
  EXPECT_GT(full.size(), 2000u);

  s.Locate(10, 10);
  s.Print("X");
  t.Present(s);
  const std::string one = pty().Take();
  EXPECT_TRUE(Has(one, "X"));
  EXPECT_LT(one.size(), 60u) << "sent " << one.size() << " bytes for one cell";
  RecordProperty("one_cell_bytes", int(one.size()));

  t.Present(s);
  EXPECT_EQ(pty().Take(), "");  // nothing changed, nothing sent

  t.Invalidate();
  t.Present(s);
  EXPECT_GT(pty().Take().size(), 2000u);
  t.Stop(nullptr);
}

// The sixteen PC colours as VGA shows them.
constexpr int kVga[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The entry of the fixed 256-colour palette (cube 16-231, grey ramp
// 232-255) nearest to an RGB colour.
int Nearest256(const int rgb[3]) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  int best = 16;
  long bestDist = -1;
  for (int e = 16; e < 256; ++e) {
    int c[3];
    if (e < 232) {
      c[0] = kLevels[(e - 16) / 36];
      c[1] = kLevels[(e - 16) / 6 % 6];
      c[2] = kLevels[(e - 16) % 6];
    } else {
      c[0] = c[1] = c[2] = 8 + 10 * (e - 232);
    }
    long d = 0;
    for (int i = 0; i < 3; ++i) d += long(c[i] - rgb[i]) * (c[i] - rgb[i]);
    if (bestDist < 0 || d < bestDist) {
      best = e;
      bestDist = d;
    }
  }
  return best;
}

// On a 256-colour terminal every PC colour, as foreground and as
// background, arrives as the nearest fixed palette entry: brown is 130,
// never the theme's yellow (ANSI 3).
TEST_F(ConsoleTerminal, PcColoursAsNearest256Entries) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s;
  t.Present(s);
  pty().Take();
  for (int pc = 0; pc < 16; ++pc) {
    s.SetColor(pc, (pc + 1) % 16);
    s.Locate(3, 1);
    s.Print("A");
    t.Present(s);
    const std::string out = pty().Take();
    const std::string fg = "38;5;" + std::to_string(Nearest256(kVga[pc])) + "m";
    const std::string bg = "48;5;" + std::to_string(Nearest256(kVga[(pc + 1) % 16])) + "m";
    EXPECT_TRUE(Has(out, fg)) << "PC colour " << pc << " foreground: " << out;
    EXPECT_TRUE(Has(out, bg)) << "PC colour " << (pc + 1) % 16 << " background: " << out;
  }
  s.SetColor(14, 6);  // the user record's colours
  s.Print("B");
  t.Present(s);
  const std::string user = pty().Take();
  EXPECT_TRUE(Has(user, "\x1b[38;5;227m")) << user;
  EXPECT_TRUE(Has(user, "\x1b[48;5;130m")) << user;
  EXPECT_FALSE(Has(user, "\x1b[43m")) << user;
  s.Print("\xc9\xcd\xbb\x18");
  t.Present(s);
  EXPECT_TRUE(Has(pty().Take(), "\u2554\u2550\u2557\u2191"));
  t.Stop(nullptr);
}

// A terminal of 16 colours keeps the ANSI colours: PC blue on red is ANSI 4
// on 1, and the bright ones are ANSI 8-15. Its terminfo entry is compiled
// here, since not every machine has one installed.
TEST_F(ConsoleTerminal, SixteenColourTerminalsKeepTheAnsiColours) {
  test::TempDir dir;
  const std::string src = dir.Path().string() + "/vx16.src";
  {
    std::FILE* f = std::fopen(src.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("vx16|16-colour test terminal,\n"
               "\tcolors#16, pairs#256,\n"
               "\tsetab=\\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,\n"
               "\tsetaf=\\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,\n"
               "\tuse=xterm,\n", f);
    std::fclose(f);
  }
  const std::string tic = "tic -x -o '" + dir.Path().string() + "' '" + src + "' 2>/dev/null";
  ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
  setenv("TERMINFO", dir.Path().c_str(), 1);
  Terminal& t = Open("vx16");
  const bool started = t.Start();
  unsetenv("TERMINFO");
  ASSERT_TRUE(started);
  Screen s;
  t.Present(s);
  pty().Take();
  s.SetColor(1, 4);
  s.Print("A");
  t.Present(s);
  const std::string blueOnRed = pty().Take();
  EXPECT_TRUE(Has(blueOnRed, "\x1b[34m")) << blueOnRed;
  EXPECT_TRUE(Has(blueOnRed, "\x1b[41m")) << blueOnRed;
  s.SetColor(14, 1);  // yellow on blue: ANSI 11 on ANSI 4
  s.Print("B");
  t.Present(s);
  const std::string bright = pty().Take();
  EXPECT_TRUE(Has(bright, "\x1b[93m")) << bright;
  EXPECT_TRUE(Has(bright, "\x1b[44m")) << bright;
  EXPECT_FALSE(Has(bright, "38;5;")) << bright;
  t.Stop(nullptr);
}

TEST_F(ConsoleTerminal, EightColourTerminalsAndPlainLocales) {
  Terminal& t = Open("xterm", "C");
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.VideoMode(), 3);
  Screen s;
  t.Present(s);
  pty().Take();
  s.SetColor(14, 9);  // bright foreground as bold, background 9 shown as 1
  s.Print("\xc9\xcd\xba");
  t.Present(s);
  const std::string out = pty().Take();
  EXPECT_TRUE(Has(out, "+-|")) << out;
  EXPECT_TRUE(Has(out, "\x1b[1m") || Has(out, ";1m") || Has(out, "[1;")) << out;
  EXPECT_TRUE(Has(out, "44m")) << out;
  EXPECT_FALSE(Has(out, "\x1b[5m")) << out;  // no blinking for the bright background
  t.Stop(nullptr);
}

TEST_F(ConsoleTerminal, KeysArriveAsKeyTexts) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s;
  EXPECT_EQ(t.ReadKey(false, s), "");
  pty().Type("\x1b[A\x1bOP\xc3\xa9\r\x7f");
  EXPECT_EQ(t.ReadKey(true, s), keys::Special(keys::kUp));
  EXPECT_EQ(t.ReadKey(true, s), keys::Special(keys::kF1));
  EXPECT_EQ(t.ReadKey(true, s), "\x82");
  EXPECT_EQ(t.ReadKey(true, s), "\r");
  EXPECT_EQ(t.ReadKey(true, s), "\b");
  pty().Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t.ReadKey(true, s), "\x1b");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  t.Stop(nullptr);
}

TEST_F(ConsoleTerminal, WaitingUsesNoCpu) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pty().Type("k");
  });
  timespec before{}, after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  EXPECT_EQ(t.ReadKey(true, s), "k");
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  typist.join();
  const double cpu = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
  EXPECT_LT(cpu, 0.05) << "the wait used " << cpu << " s of CPU";
  t.Stop(nullptr);
}

TEST_F(ConsoleTerminal, SignalsEndTheWaitAndResizeRepaints) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s = FullScreen();
  t.Present(s);
  pty().Take();

  pty().Resize(25, 60);
  raise(SIGWINCH);
  EXPECT_EQ(t.ReadKey(false, s), "");
  EXPECT_GT(pty().Take().size(), 1000u);  // repainted at the new size
  EXPECT_EQ(t.VideoMode(), 255);
  EXPECT_EQ(t.VideoProblem(), "Terminal is 60x25; Veltrix needs at least 80x25 with colours.");
  pty().Resize(30, 100);
  raise(SIGWINCH);
  EXPECT_EQ(t.ReadKey(false, s), "");
  EXPECT_EQ(t.VideoMode(), 3);

  EXPECT_FALSE(t.Interrupted());
  raise(SIGTERM);
  try {
    t.ReadKey(true, s);
    FAIL() << "no Interrupted";
  } catch (const Interrupted& e) {
    EXPECT_EQ(e.signal, SIGTERM);
  }
  EXPECT_TRUE(t.Interrupted());
  EXPECT_THROW(t.ReadKey(false, s), Interrupted);  // the program is to end
  t.Stop(nullptr);
}

TEST_F(ConsoleTerminal, StopLeavesTheLastScreenOnTheNormalScreen) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s;
  s.Locate(1, 1, false);
  s.Print("\xc9\xcd Main menu");
  s.Locate(25, 1);
  s.Print("Error# 53 in ShowText");
  t.Present(s);
  pty().Take();
  t.Stop(&s);
  const std::string out = pty().Take();
  const size_t leave = out.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos) << out;
  EXPECT_TRUE(Has(out, "\x1b[?25h")) << "cursor made visible";
  const std::string after = out.substr(leave);
  EXPECT_TRUE(Has(Lines(after), "\u2554\u2550 Main menu\nError# 53 in ShowText\n")) << after;
  t.Stop(&s);  // twice is harmless
  EXPECT_EQ(pty().Take(), "");
}

TEST_F(ConsoleTerminal, SuspendAndResumeRepaint) {
  Terminal& t = Open();
  ASSERT_TRUE(t.Start());
  Screen s = FullScreen();
  t.Present(s);
  pty().Take();
  t.Suspend();
  EXPECT_TRUE(Has(pty().Take(), "\x1b[?1049l"));
  raise(SIGINT);  // Ctrl-C typed to the program that has the terminal
  t.Resume();
  EXPECT_EQ(t.ReadKey(false, s), "");
  EXPECT_FALSE(t.Interrupted());
  t.Present(s);
  const std::string back = pty().Take();
  EXPECT_TRUE(Has(back, "\x1b[?1049h"));
  EXPECT_GT(back.size(), 2000u);
  t.Stop(nullptr);
}

// What arrives on fd until it has been quiet for quietMs (at most 5 s).
std::string ReadQuiet(int fd, int quietMs = 300) {
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
  }
  return out;
}

// Ctrl-Z as a shell's job sees it: the terminal goes back to the shell, the
// program stops; continued, it takes the terminal again and repaints. The
// program runs as a job of a small session leader (the shell's part: it makes
// the job the terminal's foreground and continues it on request), since the
// kernel does not stop a process group without a parent in its session.
TEST_F(ConsoleTerminal, CtrlZStopsTheProgramAndContinuingRepaints) {
  LocaleFor utf8("C.UTF-8");
  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int report[2], resume[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(resume), 0);
  const pid_t shell = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      Terminal t(STDIN_FILENO, STDOUT_FILENO, "xterm-256color");
      if (!t.Start()) _exit(3);
      Screen s = FullScreen();
      const std::string key = t.ReadKey(true, s);
      t.Stop(nullptr);
      _exit(key == "k" ? 0 : 4);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    const char stopped = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP ? 'S' : 'x';
    (void)!write(report[1], &stopped, 1);
    char go;
    (void)!read(resume[0], &go, 1);
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
    waitpid(job, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
  }
  close(report[1]);
  close(resume[0]);
  EXPECT_GT(ReadQuiet(master).size(), 2000u) << "the screen was not drawn";
  (void)!write(master, "\x1a", 1);  // Ctrl-Z
  char stopped = 0;
  pollfd p{report[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the program did not stop";
  ASSERT_EQ(read(report[0], &stopped, 1), 1);
  EXPECT_EQ(stopped, 'S');
  const std::string away = ReadQuiet(master);
  EXPECT_TRUE(Has(away, "\x1b[?1049l")) << "the terminal was not given back";
  (void)!write(resume[1], "c", 1);
  const std::string back = ReadQuiet(master);
  EXPECT_TRUE(Has(back, "\x1b[?1049h")) << back;
  EXPECT_GT(back.size(), 2000u) << "no repaint";
  (void)!write(master, "k", 1);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  close(master);
  close(report[0]);
  close(resume[1]);
}

TEST_F(ConsoleTerminal, ColourlessTerminalReportsAnUnusableMode) {
  Terminal& t = Open("vt100");
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.VideoMode(), 255);
  EXPECT_EQ(t.VideoProblem(), "Terminal is 80x25 without colours; Veltrix needs at least 80x25 with colours.");
  t.Stop(nullptr);
  Terminal none(-1, -1, "no-such-terminal-type");
  EXPECT_FALSE(none.Start());
}

TEST_F(ConsoleTerminal, LostTerminalEndsTheWait) {
  LocaleFor utf8("C.UTF-8");
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  Terminal t(slave, slave, "xterm-256color");
  ASSERT_TRUE(t.Start());
  Screen s;
  s.Print("gone");
  close(master);  // the line dropped
  try {
    t.ReadKey(true, s);
    FAIL() << "no Interrupted";
  } catch (const Interrupted& e) {
    EXPECT_EQ(e.signal, SIGHUP);
  }
  t.Beep();
  t.Stop(&s);  // returns although nobody listens
  close(slave);
}

TEST_F(ConsoleTerminal, CrashRestoresTheTerminal) {
  LocaleFor utf8("C.UTF-8");
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    Terminal t(slave, slave, "xterm-256color");
    if (!t.Start()) _exit(3);
    Screen s;
    s.Print("last words");
    t.Present(s);
    raise(SIGABRT);
    _exit(4);
  }
  close(slave);
  std::string out;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const size_t leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_TRUE(Has(Lines(out.substr(leave)), "last words\n")) << out.substr(leave);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The ANSI colour of a PC colour (PC 1 blue is ANSI 4, 6 brown ANSI 3, ...).
int Ansi(int pc) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc & 7] + (pc & 8);
}

// Every PC pair, read back from the bytes a terminal of 8, 16 and 256
// colours receives (xterm's own entry, VX_COLORS capping xterm-256color,
// and VX_COLORS=256 raising plain xterm to its 256-colour entry). Below 256
// colours no glyph is drawn in its background's hue unless the PC pair is
// one colour itself; a pair that does not collapse keeps its colours, one
// that does takes black or white as the table in the decisions says.
TEST_F(ConsoleTerminal, NoPairCollapsesIntoOneHueBelow256Colours) {
  struct Mode {
    const char* term;
    int colours;  // what VX_COLORS asks for (0: the entry's own)
    int drawn;    // the colours drawn with
  } modes[] = {{"xterm", 0, 8}, {"xterm-256color", 8, 8}, {"xterm-256color", 16, 16}, {"xterm", 256, 256}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::string(m.term) + " VX_COLORS=" + std::to_string(m.colours));
    Terminal& t = Open(m.term, "C.UTF-8", m.colours);
    ASSERT_TRUE(t.Start());
    Screen s;
    // Row bg+1 holds every foreground on background bg, one "X" each.
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        s.SetColor(fg, bg);
        s.Locate(bg + 1, 2 * fg + 1);
        s.Print("X");
      }
    t.Present(s);
    test::DrawnScreen drawn;
    drawn.Feed(pty().Take());
    t.Stop(nullptr);
    EXPECT_TRUE(drawn.Unknown().empty()) << drawn.Unknown().front();
    // What the PC pair fg on bg is drawn as: colour numbers, -1 defaults
    // taken as the 7 on 0 they stand for.
    auto at = [&](int fg, int bg) {
      test::DrawnCell c = drawn.At(bg + 1, 2 * fg + 1);
      if (c.fg < 0) c.fg = 7;
      if (c.bg < 0) c.bg = 0;
      return c;
    };
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        const test::DrawnCell c = at(fg, bg);
        ASSERT_EQ(c.ch, U'X') << fg << " on " << bg;
        if (m.drawn == 256) continue;
        // Black and dark grey are no hue; on 16 colours they are two colours.
        const bool greys = m.drawn == 16 && (c.fg & 7) == 0 && (c.bg & 7) == 0;
        const bool sameHue = (c.fg & 7) == (c.bg & 7) && !greys;
        EXPECT_TRUE(fg == bg || !sameHue) << fg << " on " << bg << " drawn " << c.fg << " on " << c.bg;
        const bool collapses = fg != bg && (fg & 7) == (bg & 7) && !(m.drawn == 16 && (fg & 7) == 0);
        if (collapses) continue;
        const int want = m.drawn == 16 ? Ansi(fg) : Ansi(fg) & 7;
        EXPECT_EQ(c.fg, want) << fg << " on " << bg;
        EXPECT_EQ(c.bold, m.drawn == 8 && fg >= 8) << fg << " on " << bg;
        EXPECT_EQ(c.bg, m.drawn == 16 ? Ansi(bg) : Ansi(bg) & 7) << fg << " on " << bg;
      }
    if (m.drawn == 256) {
      // The 256-colour palette's brown: the user record's 14 on 6 as it is.
      EXPECT_EQ(at(14, 6).fg, 227);
      EXPECT_EQ(at(14, 6).bg, 130);
      continue;
    }
    // The substitutes: black on the light backgrounds, white on the dark.
    const int white = m.drawn == 16 ? 15 : 7;
    struct Sub {
      int fg, bg, drawnFg;
      bool bold;
    } subs[] = {{14, 6, 0, false},  {6, 14, 0, false},  {11, 3, 0, false},      {10, 2, 0, false},
                {15, 7, 0, false},  {7, 15, 0, false},  {9, 1, white, m.drawn == 8},
                {12, 4, white, m.drawn == 8}, {13, 5, white, m.drawn == 8}, {1, 9, white, m.drawn == 8}};
    for (const Sub& sub : subs) {
      EXPECT_EQ(at(sub.fg, sub.bg).fg, sub.drawnFg) << sub.fg << " on " << sub.bg;
      EXPECT_EQ(at(sub.fg, sub.bg).bold, sub.bold) << sub.fg << " on " << sub.bg;
    }
    // Dark grey on black: light grey on 8 colours, kept on 16.
    EXPECT_EQ(at(8, 0).fg, m.drawn == 16 ? 8 : 7);
    EXPECT_FALSE(at(8, 0).bold);
  }
}

}  // namespace
}  // namespace vx
