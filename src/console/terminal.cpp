// The curses renderer and key reader. The grid is drawn cell by cell; a copy
// of what the terminal shows decides which cells to send, and curses sends
// only the difference. Keys are read as raw bytes in this file and decoded by
// KeyDecoder, so every terminal sequence ends as a key text or nothing.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "console/keydecode.h"
#include "console/keys.h"
#include "console/screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace vx {

namespace {

constexpr int kCells = Screen::kRows * Screen::kCols;
// Signals that end a wait, and signals that are crashes.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGQUIT};
constexpr int kSavedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGSEGV,
                                 SIGBUS, SIGABRT, SIGFPE, SIGQUIT, SIGTSTP};  // SIGTSTP last
constexpr int kSavedCount = int(std::size(kSavedSignals));

// What the signal handlers can reach. A handler may touch nothing but this:
// the self-pipe that turns signals into events, and what a crash needs to
// give the terminal back (its saved modes, the bytes that leave the full
// screen mode, and the cells last shown, to print them on the normal screen).
struct SignalPlumbing {
  volatile sig_atomic_t pipeWr = -1;
  volatile sig_atomic_t outFd = -1;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t suspended = 0;
  volatile sig_atomic_t hungUp = 0;
  volatile sig_atomic_t utf8 = 0;
  volatile sig_atomic_t queued = 0;  // a byte waits on the self-pipe
  struct termios saved {};
  char restore[256] = {};
  size_t restoreLen = 0;
  const Cell* shown = nullptr;
};
SignalPlumbing gSignals;

// Writes all of a buffer, giving up on errors (a lost terminal).
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

// UTF-8 of one code point into buf (async-signal-safe); returns its length.
int EncodeUtf8(char32_t cp, char* buf) {
  if (cp < 0x80) { buf[0] = char(cp); return 1; }
  if (cp < 0x800) { buf[0] = char(0xC0 | (cp >> 6)); buf[1] = char(0x80 | (cp & 0x3F)); return 2; }
  buf[0] = char(0xE0 | (cp >> 12));
  buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
  buf[2] = char(0x80 | (cp & 0x3F));
  return 3;
}

// Writes the non-blank rows of a grid to fd as text (async-signal-safe), so
// the last screen stays readable on the normal screen.
void WriteRows(int fd, const Cell* cells, bool utf8) {
  char line[Screen::kCols * 3 + 2];
  for (int r = 0; r < Screen::kRows; ++r) {
    const Cell* row = cells + r * Screen::kCols;
    int last = Screen::kCols - 1;
    while (last >= 0 && (row[last].ch == ' ' || row[last].ch == 0 || row[last].ch == 255)) --last;
    if (last < 0) continue;
    int n = 0;
    for (int c = 0; c <= last; ++c) {
      if (utf8) n += EncodeUtf8(Cp437ToUnicode(row[c].ch), line + n);
      else line[n++] = Cp437ToAscii(row[c].ch);
    }
    line[n++] = '\r';
    line[n++] = '\n';
    WriteAll(fd, line, size_t(n));
  }
}

// SIGTERM, SIGHUP, SIGINT and SIGWINCH become one byte on the self-pipe.
// While another program has the terminal, its Ctrl-C is its own business.
void OnEndSignal(int sig) {
  if (sig == SIGINT && gSignals.suspended) return;
  if (sig == SIGHUP) gSignals.hungUp = 1;
  const int saved = errno;
  const char b = char(sig);
  gSignals.queued = 1;
  if (gSignals.pipeWr >= 0) (void)!write(gSignals.pipeWr, &b, 1);
  errno = saved;
}

// Ctrl-Z. While another program has the terminal this one stops at once, as
// it would without a handler; otherwise the wait gives the terminal back
// first (StopForShell), outside the handler.
void OnStopSignal(int) {
  const int saved = errno;
  if (gSignals.suspended) {
    kill(getpid(), SIGSTOP);
  } else {
    gSignals.queued = 1;
    const char b = char(SIGTSTP);
    if (gSignals.pipeWr >= 0) (void)!write(gSignals.pipeWr, &b, 1);
  }
  errno = saved;
}

// Handles Ctrl-Z from the start, before curses looks: curses leaves a
// handler it finds alone (its own would set SIGTSTP aside and back around
// every update, two system calls a frame).
void CatchStopSignal() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

// A crash: the terminal gets its modes back and shows the last screen, then
// the signal does what it would have done (SA_RESETHAND restored the default).
void OnFatalSignal(int sig) {
  if (gSignals.active && !gSignals.hungUp) {
    const int fd = gSignals.outFd;
    WriteAll(fd, gSignals.restore, gSignals.restoreLen);
    tcsetattr(fd, TCSANOW, &gSignals.saved);
    if (gSignals.shown) WriteRows(fd, gSignals.shown, gSignals.utf8);
  }
  gSignals.active = 0;
  raise(sig);
}

// A terminfo string without its padding marks ("$<5>"), "" when absent.
std::string Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) { p = end; continue; }
    }
    out.push_back(*p);
  }
  return out;
}

// The PC palette in curses numbers: PC 1 blue / 4 red and 3 cyan / 6 brown
// sit the other way round in the ANSI order curses uses.
int CursesColor(int pc) {
  constexpr int kMap[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                           COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kMap[pc & 7] + ((pc & 8) ? 8 : 0);
}

// The PC palette on a terminal of 256 colours: each PC colour (VGA 0/170
// and 85/255 levels, brown 170,85,0) as the nearest of the fixed entries
// 16-255 (the 6x6x6 cube and the grey ramp), so the screens look as on the
// PC whatever colours the terminal's theme gives ANSI 0-15 (brown is 130,
// not the theme's yellow).
int Curses256Color(int pc) {
  constexpr int kMap[16] = {16,  19,  34,  37,  124, 127, 130, 248,
                            240, 63,  83,  87,  203, 207, 227, 231};
  return kMap[pc & 15];
}

// The foreground drawn instead of one in the background's own hue, on a
// terminal of 8 or 16 colours, by the background's colour without its
// bright bit; -1 keeps the foreground. There a bright colour on its dark
// twin (yellow on brown, light cyan on cyan, white on light grey) or a dark
// one on its bright twin shows as one hue (on 8 colours they are the same
// colour, bold or not), so the text takes black on the light backgrounds
// and white on the dark ones. On 16 colours dark grey on black and black on
// dark grey stay: those two entries differ in every theme.
constexpr int kLegibleOn8[8] = {7, 15, 0, 0, 15, 15, 0, 0};
constexpr int kLegibleOn16[8] = {-1, 15, 0, 0, 15, 15, 0, 0};

// The foreground a cell is drawn in: the PC's own, unless the terminal's
// few colours would show it in its background's hue. A pair that is one
// colour on the PC too (blanks drawn 0 on 0) stays as it is.
int LegibleForeground(int fg, int bg, bool sixteen) {
  if (fg == bg || (fg & 7) != (bg & 7)) return fg;
  const int other = (sixteen ? kLegibleOn16 : kLegibleOn8)[bg & 7];
  return other < 0 ? fg : other;
}

// VX_COLORS: 8, 16 or 256 colours whatever the terminal's entry claims; 0
// (the entry's own) for anything else.
int ColourWish(const char* text) {
  if (text == nullptr) return 0;
  const std::string_view v(text);
  if (v == "8") return 8;
  if (v == "16") return 16;
  if (v == "256") return 256;
  return 0;
}

// The colours a terminfo entry claims; -1 when there is no such entry. The
// entry is read on its own and let go again; the current one stays current.
int EntryColours(const std::string& name, int fd) {
  TERMINAL* const before = cur_term;
  int status = 0;
  int n = -1;
  if (setupterm(name.c_str(), fd, &status) == OK) {
    n = tigetnum("colors");
    del_curterm(cur_term);
  }
  set_curterm(before);
  return n;
}

// The terminfo entry to draw with: the terminal's own, or when VX_COLORS
// asks for more colours than it claims, the entry of the same terminal that
// has them (xterm's 256 colours are "xterm-256color", as screen's and
// tmux's): TYPE-16color or TYPE-256color, with TYPE also cut at its first
// "-" ("xterm-color" finds "xterm-256color"). Without one the entry's own
// colours are used.
std::string EntryFor(const std::string& term, int wish, int fd) {
  if (wish <= 8) return term;
  const char* env = getenv("TERM");
  const std::string own = !term.empty() ? term : env ? env : "";
  if (own.empty() || EntryColours(own, fd) >= wish) return term;
  const std::string base = own.substr(0, own.find('-'));
  std::vector<std::string> names;
  for (const char* suffix : {"-16color", "-256color"}) {
    if (wish > 16 && std::string_view(suffix) == "-16color") continue;
    names.push_back(own + suffix);
    if (base != own) names.push_back(base + suffix);
  }
  for (const std::string& name : names)
    if (EntryColours(name, fd) >= wish) return name;
  return term;
}

// Seconds on a clock that never jumps.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

struct Terminal::Impl {
  int inFd = -1, outFd = -1;
  bool ownFd = false;
  std::string term;
  FILE* inFile = nullptr;
  FILE* outFile = nullptr;
  SCREEN* scr = nullptr;
  bool started = false;
  bool utf8 = false;
  bool bright16 = false;  // 16 colours and pairs for all 256 combinations
  bool palette256 = false;  // the PC colours as entries of the 256-colour palette
  bool colours = false;
  int wish = 0;  // VX_COLORS: 8, 16 or 256; 0 for the entry's own
  int pipeRd = -1, pipeWr = -1;
  struct sigaction oldActions[kSavedCount] {};
  KeyDecoder decoder;
  std::array<Cell, kCells> shown{};
  bool valid = false;
  const Screen* lastScreen = nullptr;
  uint64_t lastGeneration = 0;
  int cursorState = -1;  // last curs_set value
  bool interrupted = false;
  int signal = 0;

  bool OpenFds();
  bool OpenCurses();
  void CloseOwnFd();
  void ArmCrashRestore();
  void SetupColours();
  void AddTerminfoKeys();
  void InstallSignals();
  void RestoreSignals();
  int PairFor(int fg, int bg) const;
  void DrawCell(int r, int c, const Cell& cell);
  void PlaceCursor(const Screen& screen);
  void Present(const Screen& screen);
  void Resize();
  void CheckSignals();
  void StopForShell();
  bool ReadInput();
  void ReadAvailable();
  [[noreturn]] void Interrupt(int sig);
};

// Closes the terminal descriptor this object opened itself.
void Terminal::Impl::CloseOwnFd() {
  if (!ownFd) return;
  close(inFd);
  inFd = outFd = -1;
  ownFd = false;
}

// A curses screen on our descriptors (curses keeps its own copies).
bool Terminal::Impl::OpenCurses() {
  inFile = fdopen(dup(inFd), "r");
  outFile = fdopen(dup(outFd), "w");
  // curses sizes its one output buffer from the screen it finds at the
  // start, (2 + rows) * (6 + columns) bytes, and writes it out whenever it
  // fills: 2,322 bytes on 25x80, less than a full repaint in the 256-colour
  // palette (each change of colours is some 22 bytes there). So curses starts
  // on a size of 100x250 (LINES and COLUMNS, put back at once) and then takes
  // the terminal's own; a size the user set in LINES or COLUMNS is left alone.
  winsize ws{};
  const bool roomy = !getenv("LINES") && !getenv("COLUMNS") &&
                     ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  if (roomy) {
    setenv("LINES", "100", 1);
    setenv("COLUMNS", "250", 1);
  }
  const std::string entry = EntryFor(term, wish, outFd);
  if (inFile && outFile) scr = newterm(entry.empty() ? nullptr : entry.c_str(), outFile, inFile);
  if (roomy) {
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  if (!scr) {
    if (inFile) fclose(inFile);
    if (outFile) fclose(outFile);
    inFile = outFile = nullptr;
    return false;
  }
  set_term(scr);
  if (roomy) resizeterm(ws.ws_row, ws.ws_col);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are decoded here, from the raw bytes
  // An update goes out whole, in one write: curses does not stop to look for
  // typed keys in the middle of one (this file reads the keys itself).
  typeahead(-1);
  // Until curses has once come back from endwin it sends its buffer after
  // every cursor move, a write per changed row. Ending and resuming once
  // here makes every later update one buffer, sent when the update ends.
  endwin();
  refresh();
  return true;
}

// Readies what a crash handler needs: the bytes that end the full-screen
// mode and show the cursor, and the cells last shown.
void Terminal::Impl::ArmCrashRestore() {
  const std::string restore = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
  gSignals.restoreLen = std::min(restore.size(), sizeof gSignals.restore);
  std::memcpy(gSignals.restore, restore.data(), gSignals.restoreLen);
  gSignals.outFd = outFd;
  gSignals.utf8 = utf8;
  gSignals.shown = shown.data();
  gSignals.hungUp = 0;
  gSignals.suspended = 0;
}

// Finds the controlling terminal when none was given.
bool Terminal::Impl::OpenFds() {
  if (inFd >= 0 && outFd >= 0) return true;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    inFd = STDIN_FILENO;
    outFd = STDOUT_FILENO;
    return true;
  }
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  inFd = outFd = fd;
  ownFd = true;
  return true;
}

// One colour pair per foreground/background combination. Pair 0 is fixed by
// curses, so on 8 and 16 colours it is made 7 on 0 and the combination that
// would use it (0 on 0) takes slot 7 instead. VX_COLORS caps the colours
// used at 8 or 16 (a larger wish was met by the entry chosen at the start).
void Terminal::Impl::SetupColours() {
  // COLORS is known only once colour has been started.
  if (!has_colors() || start_color() == ERR) return;
  colours = COLORS >= 8;
  if (!colours) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const int usable = wish > 0 ? std::min(wish, COLORS) : COLORS;
  palette256 = usable >= 256 && COLOR_PAIRS > 256;
  bright16 = palette256 || (usable >= 16 && COLOR_PAIRS >= 256);
  const int n = bright16 ? 16 : 8;
  for (int bg = 0; bg < n; ++bg)
    for (int fg = 0; fg < n; ++fg) {
      const int pair = PairFor(fg, bg);
      if (pair == 0) continue;
      if (palette256) init_pair(short(pair), short(Curses256Color(fg)), short(Curses256Color(bg)));
      else init_pair(short(pair), short(CursesColor(fg)), short(CursesColor(bg)));
    }
}

// The pair of a combination (see SetupColours). On 8-colour terminals a
// bright background is shown as its dark colour. With the 256-colour palette
// every combination has a pair of its own (1-256) and pair 0, the terminal's
// own colours, is left unused.
int Terminal::Impl::PairFor(int fg, int bg) const {
  if (!colours) return 0;
  const int n = bright16 ? 16 : 8;
  const int idx = (bg % n) * n + (fg % n);
  if (palette256) return idx + 1;
  if (idx == 7) return 0;
  if (idx == 0) return 7;
  return idx;
}

// The terminal's own key strings, so unusual terminals decode too.
void Terminal::Impl::AddTerminfoKeys() {
  using namespace keys;
  const std::pair<const char*, unsigned char> caps[] = {
      {"kcuu1", kUp},   {"kcud1", kDown}, {"kcub1", kLeft}, {"kcuf1", kRight},
      {"khome", kHome}, {"kend", kEnd},   {"kpp", kPgUp},   {"knp", kPgDn},
      {"kich1", kIns},  {"kdch1", kDel},  {"kf1", kF1},     {"kf2", kF2},
      {"kf3", kF3},     {"kf4", kF4},     {"kf5", kF5},     {"kf6", kF6},
      {"kf7", kF7},     {"kf8", kF8},     {"kf9", kF9},     {"kf10", kF10},
  };
  for (const auto& [name, scan] : caps) {
    const std::string seq = Capability(name);
    if (!seq.empty()) decoder.AddSequence(seq, Special(scan));
  }
}

// Our handlers replace curses' own (which would leave without closing
// files); the previous ones come back at Stop.
void Terminal::Impl::InstallSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    pipeRd = fds[0];
    pipeWr = fds[1];
  }
  gSignals.pipeWr = pipeWr;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int sig : kEndSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
}

// Puts back the handlers found before curses started.
void Terminal::Impl::RestoreSignals() {
  gSignals.active = 0;
  gSignals.pipeWr = -1;
  gSignals.shown = nullptr;
  for (int i = 0; i < kSavedCount; ++i) sigaction(kSavedSignals[i], &oldActions[i], nullptr);
  if (pipeRd >= 0) close(pipeRd);
  if (pipeWr >= 0) close(pipeWr);
  pipeRd = pipeWr = -1;
}

// One cell: its glyph (ASCII stand-in without UTF-8, or when the glyph would
// not take exactly one column) in its colours, made legible where the
// terminal has fewer than 256 colours.
void Terminal::Impl::DrawCell(int r, int c, const Cell& cell) {
  wchar_t wch[2] = {L' ', 0};
  const char32_t glyph = Cp437ToUnicode(cell.ch);
  if (utf8 && wcwidth(wchar_t(glyph)) == 1) wch[0] = wchar_t(glyph);
  else wch[0] = wchar_t(uint8_t(Cp437ToAscii(cell.ch)));
  const int fg = palette256 ? cell.fg : LegibleForeground(cell.fg, cell.bg, bright16);
  attr_t attr = A_NORMAL;
  if (fg >= 8 && !bright16) attr |= A_BOLD;
  if (cell.blink) attr |= A_BLINK;
  cchar_t cc;
  setcchar(&cc, wch, attr, short(PairFor(fg, cell.bg)), nullptr);
  mvadd_wch(r, c, &cc);
}

// The cursor where the grid has it; an underline shape is curses' normal
// cursor, a taller shape its very visible one. curs_set sends its change at
// once, so a frame that shows or hides the cursor is two writes.
void Terminal::Impl::PlaceCursor(const Screen& screen) {
  const int row = std::min(screen.Row(), LINES) - 1;
  const int col = std::min(screen.Col(), COLS) - 1;
  int state = 0;
  if (screen.CursorVisible()) state = screen.Shape().start <= 4 ? 2 : 1;
  if (state != cursorState) {
    curs_set(state);
    cursorState = state;
  }
  move(std::max(0, row), std::max(0, col));
}

// Sends the cells that differ from what the terminal shows.
void Terminal::Impl::Present(const Screen& screen) {
  if (!started || gSignals.hungUp) return;
  if (valid && lastScreen == &screen && lastGeneration == screen.Generation()) return;
  const int rows = std::min(Screen::kRows, LINES), cols = std::min(Screen::kCols, COLS);
  for (int r = 0; r < Screen::kRows; ++r) {
    const Cell* row = &screen.At(r + 1, 1);  // a row's cells lie together
    Cell* seen = &shown[size_t(r * Screen::kCols)];
    if (valid && std::equal(row, row + Screen::kCols, seen)) continue;
    for (int c = 0; c < Screen::kCols; ++c) {
      if (valid && seen[c] == row[c]) continue;
      seen[c] = row[c];
      if (r < rows && c < cols) DrawCell(r, c, row[c]);
    }
  }
  PlaceCursor(screen);
  refresh();
  valid = true;
  lastScreen = &screen;
  lastGeneration = screen.Generation();
}

// Takes the terminal's new size and repaints everything.
void Terminal::Impl::Resize() {
  winsize ws{};
  if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  valid = false;
}

// Ends the wait for good: the program is to end.
void Terminal::Impl::Interrupt(int sig) {
  interrupted = true;
  signal = sig;
  throw ::vx::Interrupted{sig};
}

// Handles the events the signal handlers queued. The pipe is read only when
// a handler has run since the last look.
void Terminal::Impl::CheckSignals() {
  if (interrupted) throw ::vx::Interrupted{signal};
  if (!gSignals.queued) return;
  gSignals.queued = 0;
  char buf[64];
  ssize_t n;
  int end = 0;
  bool stop = false;
  while (pipeRd >= 0 && (n = read(pipeRd, buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == SIGWINCH) Resize();
      else if (buf[i] == SIGTSTP) stop = true;
      else if (end == 0) end = buf[i];
    }
  if (end != 0) Interrupt(end);
  if (stop) StopForShell();
}

// Ctrl-Z: the terminal goes back to the shell as it was, the program stops
// as it would without a handler, and once continued it takes the terminal
// again and repaints everything.
void Terminal::Impl::StopForShell() {
  if (gSignals.hungUp) return;
  def_prog_mode();
  endwin();
  struct sigaction dfl {}, ours {};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  reset_prog_mode();
  cursorState = -1;
  Resize();
}

// One read of the input that poll reported; true when it filled the buffer
// (more may wait). End of input means the terminal went away, which ends the
// program like a hang-up.
bool Terminal::Impl::ReadInput() {
  char buf[4096];
  const ssize_t n = read(inFd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    gSignals.hungUp = 1;
    Interrupt(SIGHUP);
  }
  decoder.Feed(std::string_view(buf, size_t(n)), Now());
  return size_t(n) == sizeof buf;
}

// Reads whatever input waits, without blocking.
void Terminal::Impl::ReadAvailable() {
  for (;;) {
    pollfd p{inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !ReadInput()) return;
  }
}

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {
  const char* t = getenv("TERM");
  impl_->term = t ? t : "";
  impl_->wish = ColourWish(getenv("VX_COLORS"));
}

Terminal::Terminal(int inFd, int outFd, const std::string& term, int colours) : Terminal() {
  impl_->inFd = inFd;
  impl_->outFd = outFd;
  impl_->term = term;
  impl_->wish = ColourWish(colours > 0 ? std::to_string(colours).c_str() : nullptr);
}

Terminal::~Terminal() { Stop(nullptr); }

// Starts curses on the terminal: keys unbuffered (signals still on), no
// echo, our colours, our handlers, and the terminal's key strings.
bool Terminal::Start() {
  Impl& m = *impl_;
  if (m.started) return true;
  if (!m.OpenFds()) return false;
  setlocale(LC_CTYPE, "");
  m.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int i = 0; i < kSavedCount; ++i) sigaction(kSavedSignals[i], nullptr, &m.oldActions[i]);
  // A program started with Ctrl-Z ignored keeps it ignored.
  if (m.oldActions[kSavedCount - 1].sa_handler != SIG_IGN) CatchStopSignal();
  if (tcgetattr(m.outFd, &gSignals.saved) != 0 || !m.OpenCurses()) {
    m.RestoreSignals();
    m.CloseOwnFd();
    return false;
  }
  m.SetupColours();
  m.AddTerminfoKeys();
  m.decoder.SetUtf8(m.utf8);
  m.ArmCrashRestore();
  m.InstallSignals();
  gSignals.active = 1;
  m.started = true;
  Invalidate();
  return true;
}

// Gives the terminal back and leaves the last screen's text on it.
void Terminal::Stop(const Screen* last) {
  Impl& m = *impl_;
  if (!m.started) return;
  m.started = false;
  const bool lost = gSignals.hungUp;
  endwin();
  delscreen(m.scr);
  m.scr = nullptr;
  fclose(m.inFile);
  fclose(m.outFile);
  m.inFile = m.outFile = nullptr;
  m.RestoreSignals();
  if (last && !lost) {
    std::array<Cell, kCells> cells;
    for (int r = 0; r < Screen::kRows; ++r)
      for (int c = 0; c < Screen::kCols; ++c)
        cells[size_t(r * Screen::kCols + c)] = last->At(r + 1, c + 1);
    WriteRows(m.outFd, cells.data(), m.utf8);
  }
  m.CloseOwnFd();
}

// Shows the screen, then hands out a key; waiting sleeps in poll() on the
// terminal and the self-pipe, with a timeout only while an Esc is held.
std::string Terminal::ReadKey(bool wait, const Screen& screen) {
  Impl& m = *impl_;
  if (!m.started) {
    if (wait) throw ::vx::Interrupted{SIGHUP};
    return {};
  }
  m.CheckSignals();
  // A look without waiting asks the terminal; a wait learns of typed keys
  // from its poll (keys that arrived together were all read at once, so the
  // screens they pass through are not drawn).
  if (!wait) m.ReadAvailable();
  for (;;) {
    std::string key = m.decoder.Next(Now());
    if (!key.empty()) return key;
    m.Present(screen);
    if (!wait) return {};
    const int timeout = m.decoder.Pending()
        ? int(std::ceil(m.decoder.TimeoutLeft(Now()) * 1000.0)) : -1;
    pollfd fds[2] = {{m.inFd, POLLIN, 0}, {m.pipeRd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) m.Interrupt(SIGHUP);
    m.CheckSignals();
    if (fds[0].revents & POLLIN) {
      if (m.ReadInput()) m.ReadAvailable();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      gSignals.hungUp = 1;
      m.Interrupt(SIGHUP);
    }
  }
}

// The terminal's bell.
void Terminal::Beep() {
  if (impl_->started && !gSignals.hungUp) beep();
}

// 3 for a colour terminal of at least 80x25; 255 otherwise.
int Terminal::VideoMode() {
  const Impl& m = *impl_;
  if (!m.started || !m.colours || LINES < Screen::kRows || COLS < Screen::kCols) return 255;
  return 3;
}

// Names the size found and the size needed when the screen is unusable.
std::string Terminal::VideoProblem() {
  const Impl& m = *impl_;
  const std::string need = "Veltrix needs at least 80x25 with colours.";
  if (!m.started) return "No terminal to draw on; " + need;
  if (VideoMode() == 3) return {};
  std::string found = "Terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  if (!m.colours) found += " without colours";
  return found + "; " + need;
}

// Leaves the full-screen mode while another program runs.
void Terminal::Suspend() {
  if (!impl_->started || gSignals.hungUp) return;
  def_prog_mode();
  endwin();
  gSignals.suspended = 1;
}

// Takes the terminal back and repaints it at the next Present.
void Terminal::Resume() {
  if (!impl_->started) return;
  gSignals.suspended = 0;
  if (gSignals.hungUp) return;
  reset_prog_mode();
  impl_->cursorState = -1;
  impl_->Resize();
  refresh();
}

// Shows the screen now.
void Terminal::Present(const Screen& screen) { impl_->Present(screen); }

// The read end of the signal self-pipe (-1 when not started).
int Terminal::SignalFd() const { return impl_->started ? impl_->pipeRd : -1; }

// Acts on the signals queued in the self-pipe.
void Terminal::CheckSignals() {
  if (impl_->started) impl_->CheckSignals();
}

// The next Present repaints every cell, and curses clears the terminal first.
void Terminal::Invalidate() {
  impl_->valid = false;
  if (impl_->started) clearok(curscr, TRUE);
}

// True once a terminating signal (or the loss of the terminal) ended a wait.
bool Terminal::Interrupted() const { return impl_->interrupted; }

}  // namespace vx
