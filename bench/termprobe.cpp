// The terminal-bytes probe: runs the real vx on a pseudo-terminal of 80x25
// (TERM=xterm-256color, LANG=C.UTF-8) over a host tree written by vx-mkhost
// at scale, plays a key script and counts the bytes the program writes for
// each key (read until the output has been quiet for 150 ms). It also takes
// the CPU the program uses while a menu waits 10 s for a key, and the peak
// resident memory after a session that reads a 506-line message. Then it
// counts system calls: sessions under strace -f -c that take 100 steps of
// the reader (Enter), of the header scan and of the message control view
// (Up and Down) and of the message list (PgDn and PgUp) in the
// 32,767-message area, each less the same session with
// no steps, give the calls per step and the terminal writes per frame; a
// session traced by the path of user_msg.ctl gives the bytes a reader step
// reads from it. Last, rounds of three sessions in turn take the CPU of
// reader steps, keys 150 ms apart and back to back: vx on a tree of 10
// users, vx on the tree of N users, and the floor program (stepfloor.c: the
// step's file accesses and one write of a frame of the same size, nothing
// else) on the tree of N users.
//
//   termprobe [BUILD_DIR] [--users N] [--rounds R] [--only-steps]
//     BUILD_DIR: where vx, vx-mkhost and stepfloor are (default: this program's directory)
//     --users N: users before the sysop in the generated host (default 30000)
//     --rounds R: rounds of the three step sessions (default 5)
//     --only-steps: the rounds of step sessions alone
//     --keep DIR: leave the hosts (DIR/host, DIR/host10) and the floor's plan there
//
// Prints one JSON object of figures on standard output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuietMs = 150;

// Fails the probe with a message.
[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "termprobe: %s\n", why.c_str());
  std::exit(1);
}

// Milliseconds since t.
double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The program on the pseudo-terminal: its pid, the master side, and every
// byte it has written so far.
struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string all;

  // Reads what arrives until the output has been quiet for quietMs; waits at
  // most maxMs in all. Returns the bytes read.
  std::string Drain(int quietMs = kQuietMs, int maxMs = 20000) {
    std::string got;
    const auto start = Clock::now();
    auto last = Clock::now();
    for (;;) {
      const int left = quietMs - int(MsSince(last));
      if (left <= 0 || MsSince(start) > maxMs) break;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program ended
      got.append(buf, size_t(n));
      last = Clock::now();
    }
    all += got;
    return got;
  }

  // Reads until text has appeared in what arrives, then until quiet.
  std::string WaitFor(const std::string& text, int maxMs = 20000) {
    std::string got;
    const auto start = Clock::now();
    while (got.find(text) == std::string::npos) {
      if (MsSince(start) > maxMs) Die("timed out waiting for \"" + text + "\"");
      got += Drain(50, 200);
    }
    return got + Drain();
  }

  // Sends a key's bytes and returns what the program wrote in answer.
  std::string Key(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) Die("write to pty");
    return Drain();
  }
};

// Starts argv (vx, or a program that runs it) on a new 80x25
// pseudo-terminal with the host's environment.
Child Start(const std::vector<std::string>& argv, const std::string& root) {
  Child c;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid < 0) Die("forkpty failed");
  if (c.pid == 0) {
    setenv("GTPATH", "C:\\GT", 1);
    setenv("STPATH", "C:\\GT", 1);
    setenv("VX_DRIVE_C", root.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("VX_EDITOR");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return c;
}

Child Start(const std::string& vx, const std::string& root) {
  return Start({vx, "/n:Sam", "Sysop"}, root);
}

// The calls of each kind in a summary of strace -c (its "total" row too).
std::map<std::string, double> ReadCallSummary(const std::string& path) {
  std::map<std::string, double> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::vector<std::string> w;
    for (std::string x; f >> x;) w.push_back(x);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) continue;
    calls[w.back()] = std::stod(w[3]);
  }
  return calls;
}

// The screens whose steps are counted, each reached in the 32,767-message
// area (area 8) and left again the way it was entered.
enum class Counted { Reader, Scan, View, List };

// One session of the real vx under strace -f with the options given (the
// output to out): the screen reached, steps taken (each key sent once the
// previous frame arrived), the program ended.
void TracedSession(const std::string& vx, const std::string& root, Counted screen, int steps,
                   const std::vector<std::string>& how, const std::string& out) {
  std::vector<std::string> argv = {"strace", "-f"};
  argv.insert(argv.end(), how.begin(), how.end());
  for (const std::string& a : {std::string("-o"), out, std::string("--"), vx}) argv.push_back(a);
  if (screen == Counted::View) argv.push_back("/m");
  argv.push_back("/n:Sam");
  argv.push_back("Sysop");
  Child c = Start(argv, root);
  c.WaitFor("Please select");
  for (const char* k : {"1", "8", "\r"}) c.Key(k);
  if (screen == Counted::View) {
    for (const char* k : {"5", "1", "6", "0", "0", "0", "\r"}) c.Key(k);
  } else {
    c.Key("1");
    if (screen == Counted::Scan)
      for (const char* k : {"s", "1", "6", "0", "0", "0", "\r"}) c.Key(k);
    if (screen == Counted::List) c.Key("l");
  }
  for (int i = 0; i < steps; ++i) {
    const std::string key = screen == Counted::Reader ? "\r"
                            : screen == Counted::List ? (i % 2 ? "\x1b[5~" : "\x1b[6~")
                            : i % 2                   ? "\x1b[B"
                                                      : "\x1b[A";
    if (write(c.master, key.data(), key.size()) != ssize_t(key.size())) Die("write to pty");
    // A frame is one write: once bytes arrived it is all there.
    std::string got;
    for (int waited = 0; got.empty() && waited < 100; ++waited) got = c.Drain(20, 50);
    if (got.empty()) Die("a counted step drew nothing");
  }
  if (screen == Counted::Scan) c.Key("n");
  if (screen == Counted::List) c.Key("\x1b");
  c.Key("\x1b");
  c.Key("q");
  c.Drain(300, 5000);
  int status = 0;
  if (waitpid(c.pid, &status, 0) != c.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Die("a counted session did not end cleanly (is strace installed?)");
  close(c.master);
}

// The calls strace -c counted in such a session.
std::map<std::string, double> CountedSession(const std::string& vx, const std::string& root,
                                             Counted screen, int steps, const std::string& out) {
  TracedSession(vx, root, screen, steps, {"-c"}, out);
  return ReadCallSummary(out);
}

// The bytes the read calls of a trace returned, in all.
double BytesReadInTrace(const std::string& path) {
  std::ifstream in(path);
  double bytes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("read") == std::string::npos) continue;
    const size_t eq = line.rfind(" = ");
    if (eq == std::string::npos) continue;
    const long n = std::atol(line.c_str() + eq + 3);
    if (n > 0) bytes += double(n);
  }
  return bytes;
}

// CPU time the process has used, in nanoseconds: on-CPU time from
// /proc/PID/schedstat, else utime + stime from /proc/PID/stat (in ticks).
double CpuNanos(pid_t pid) {
  std::ifstream s("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  if (s >> ns) return ns;
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(st, line);
  std::istringstream f(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && (f >> field); ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks * 1e9 / double(sysconf(_SC_CLK_TCK));
}

// A "Vm...:" figure of /proc/PID/status, in KiB.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream s("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(s, line);)
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// The median of some counts.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Bytes as the text of a JSON string: controls as \u00XX, the rest (the
// program writes UTF-8) as it is.
std::string Escaped(const std::string& b) {
  std::string out;
  for (unsigned char ch : b) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 32 || ch == 127) {
      char x[8];
      std::snprintf(x, sizeof x, "\\u%04x", ch);
      out += x;
    } else {
      out += char(ch);
    }
  }
  return out;
}

// Line k of message n: words drawn from a generator seeded by both, so
// every row of one message differs from the same row of the next, as the
// texts of different writers do.
std::string ProseLine(int n, int k) {
  static const char* const kWords[] = {
      "the", "modem", "answered", "at", "2400", "baud", "and", "board", "came", "up", "after",
      "midnight", "when", "callers", "upload", "archives", "sysop", "node", "echo", "mail",
      "door", "game", "file", "library", "new", "old", "message", "reply", "area", "net"};
  uint32_t seed = uint32_t(n) * 7919u + uint32_t(k) * 104729u + 17u;
  std::string line;
  while (line.size() < 58) {
    seed = seed * 1664525u + 1013904223u;
    if (!line.empty()) line += ' ';
    line += kWords[(seed >> 16) % 30];
  }
  return line;
}

// Area 1 of the demo host gains messages 16 to 46 (from Ann Writer to All):
// message 20, the last block of 00002.MES, has 506 lines (the most the
// reader shows: a text that ends with its file fills exactly its lines); the
// others have ten lines each.
void AddProbeMessages(const std::string& root) {
  vx::mkhost::HostTree tree(root);
  const std::string area = "C:\\GT\\MSG1";
  for (int n = 16; n <= 46; ++n) {
    std::vector<std::string> text;
    if (n == 20) {
      for (int i = 1; i <= 506; ++i)
        text.push_back("Line " + std::to_string(i) + " of the longest text the reader shows.");
      tree.AddMessage(area, vx::mkhost::MakeMsg(n, "Ann Writer", "All", "The 506-line message"), text);
      continue;
    }
    for (int k = 1; k <= 10; ++k) text.push_back(ProseLine(n, k));
    tree.AddMessage(area, vx::mkhost::MakeMsg(n, "Ann Writer", "All", "Ten lines #" + std::to_string(n)),
                    text);
  }
}

// The screen a stream of terminal output draws, for the few sequences
// curses sends to an xterm: cursor moves (H f d G A B C D), erase (J K),
// SGR (m), CR, LF, BS, charset selection and private modes (ignored).
class MiniTerm {
 public:
  struct Cell {
    std::string ch = " ";
    int fg = -1, bg = -1, bold = 0, blink = 0, rev = 0;
    bool SameLook(const Cell& o) const {
      return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink && rev == o.rev;
    }
  };

  void Feed(const std::string& b) {
    for (size_t i = 0; i < b.size();) i = Step(b, i);
  }

  // The text of row r (1-25), blanks at the end cut.
  std::string RowText(int r) const {
    std::string t;
    for (const Cell& c : grid_[r - 1]) t += c.ch;
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }

  // The bytes of a repaint that writes every cell of the screen, row by row,
  // with one SGR wherever the look of a cell differs from the cell before:
  // what a renderer sends that keeps no copy of what the terminal shows.
  size_t EveryCellRepaintBytes() const {
    size_t n = 0;
    Cell look;
    look.fg = -2;  // nothing set yet
    for (int r = 0; r < 25; ++r) {
      n += ("\x1b[" + std::to_string(r + 1) + ";1H").size();
      for (int c = 0; c < 80; ++c) {
        const Cell& cell = grid_[r][c];
        if (!cell.SameLook(look)) {
          n += Sgr(cell).size();
          look = cell;
        }
        n += cell.ch.size();
      }
    }
    return n;
  }

 private:
  static std::string Sgr(const Cell& c) {
    std::string s = "\x1b[0";
    if (c.bold) s += ";1";
    if (c.blink) s += ";5";
    if (c.rev) s += ";7";
    if (c.fg >= 0) s += ";" + std::to_string(c.fg < 8 ? 30 + c.fg : 90 + c.fg - 8);
    if (c.bg >= 0) s += ";" + std::to_string(c.bg < 8 ? 40 + c.bg : 100 + c.bg - 8);
    return s + "m";
  }

  void Put(const std::string& ch) {
    if (row_ >= 0 && row_ < 25 && col_ >= 0 && col_ < 80) {
      Cell c = pen_;
      c.ch = ch;
      grid_[row_][col_] = c;
    }
    if (col_ < 79) ++col_;
  }

  void Sgr(const std::vector<int>& ps) {
    for (size_t i = 0; i < ps.size(); ++i) {
      const int p = ps[i];
      if (p == 0) pen_ = Cell{};
      else if (p == 1) pen_.bold = 1;
      else if (p == 5) pen_.blink = 1;
      else if (p == 7) pen_.rev = 1;
      else if (p == 22) pen_.bold = 0;
      else if (p == 25) pen_.blink = 0;
      else if (p == 27) pen_.rev = 0;
      else if (p >= 30 && p <= 37) pen_.fg = p - 30;
      else if (p >= 90 && p <= 97) pen_.fg = p - 90 + 8;
      else if (p == 39) pen_.fg = -1;
      else if (p >= 40 && p <= 47) pen_.bg = p - 40;
      else if (p >= 100 && p <= 107) pen_.bg = p - 100 + 8;
      else if (p == 49) pen_.bg = -1;
      else if ((p == 38 || p == 48) && i + 2 < ps.size() && ps[i + 1] == 5) {
        (p == 38 ? pen_.fg : pen_.bg) = ps[i + 2];
        i += 2;
      }
    }
  }

  void Csi(char final, const std::vector<int>& ps, bool priv) {
    auto arg = [&](size_t i, int dflt) { return i < ps.size() && ps[i] > 0 ? ps[i] : dflt; };
    if (priv) return;
    switch (final) {
      case 'H': case 'f': row_ = arg(0, 1) - 1; col_ = arg(1, 1) - 1; break;
      case 'd': row_ = arg(0, 1) - 1; break;
      case 'G': col_ = arg(0, 1) - 1; break;
      case 'A': row_ -= arg(0, 1); break;
      case 'B': row_ += arg(0, 1); break;
      case 'C': col_ += arg(0, 1); break;
      case 'D': col_ -= arg(0, 1); break;
      case 'K': for (int c = col_; c < 80; ++c) if (row_ >= 0 && row_ < 25) { grid_[row_][c] = pen_; grid_[row_][c].ch = " "; } break;
      case 'J':
        if (arg(0, 0) == 2)
          for (auto& r : grid_) for (auto& c : r) { c = pen_; c.ch = " "; }
        break;
      case 'm': Sgr(ps.empty() ? std::vector<int>{0} : ps); break;
      default: break;
    }
    row_ = std::clamp(row_, 0, 24);
    col_ = std::clamp(col_, 0, 79);
  }

  size_t Step(const std::string& b, size_t i) {
    const unsigned char ch = static_cast<unsigned char>(b[i]);
    if (ch == 27 && i + 1 < b.size() && b[i + 1] == '[') {
      size_t j = i + 2;
      bool priv = j < b.size() && (b[j] == '?' || b[j] == '>');
      if (priv) ++j;
      std::vector<int> ps;
      int cur = -1;
      for (; j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';'); ++j) {
        if (b[j] == ';') { ps.push_back(cur < 0 ? 0 : cur); cur = -1; }
        else cur = (cur < 0 ? 0 : cur * 10) + (b[j] - '0');
      }
      if (cur >= 0) ps.push_back(cur);
      if (j < b.size()) Csi(b[j], ps, priv);
      return j + 1;
    }
    if (ch == 27) return std::min(b.size(), i + 3);  // ESC ( B and other two-byte escapes
    if (ch == '\r') { col_ = 0; return i + 1; }
    if (ch == '\n') { row_ = std::min(row_ + 1, 24); return i + 1; }
    if (ch == 8) { col_ = std::max(col_ - 1, 0); return i + 1; }
    if (ch < 32) return i + 1;
    const size_t len = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
    Put(b.substr(i, len));
    return i + len;
  }

  Cell grid_[25][80];
  Cell pen_;
  int row_ = 0, col_ = 0;
};

// Sends a key and waits for the frame it draws, and no longer: the first
// bytes of the answer and whatever came with them (every frame is one
// write).
std::string Frame(Child& c, const std::string& key) {
  if (write(c.master, key.data(), key.size()) != ssize_t(key.size())) Die("write to pty");
  std::string got;
  pollfd p{c.master, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) Die("a step drew nothing");
  char buf[65536];
  do {
    const ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  } while (poll(&p, 1, 0) > 0);
  c.all += got;
  return got;
}

// CPU per step (us, medians of one session): keys 150 ms apart, so the
// caches are cold when each arrives, and each key sent as soon as the frame
// before it arrived.
struct StepCpu {
  double cold = 0, warm = 0;
  std::string frame;  // the first step's bytes
};

// Steps of a program on the terminal, first with keys 150 ms apart, then
// back to back.
StepCpu TakeSteps(Child& c, int steps) {
  std::vector<double> cold, warm;
  std::string first;
  for (int i = 0; i < steps; ++i) {
    const double before = CpuNanos(c.pid);
    const std::string frame = c.Key("\r");
    cold.push_back((CpuNanos(c.pid) - before) / 1e3);
    if (frame.empty()) Die("a step drew nothing");
    if (i == 0) first = frame;
  }
  for (int i = 0; i < steps; ++i) {
    const double before = CpuNanos(c.pid);
    Frame(c, "\r");
    warm.push_back((CpuNanos(c.pid) - before) / 1e3);
  }
  return {Median(cold), Median(warm), first};
}

// Waits for a child to end; fails the probe when it did not end cleanly.
void Reap(Child& c, const std::string& what) {
  c.Drain(300, 3000);
  int status = 0;
  if (waitpid(c.pid, &status, 0) != c.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Die(what + " did not end cleanly");
  close(c.master);
}

// A session of the real vx: the reader in area 1 at message 21, then steps
// to messages 22 on. Area 1's pointers are first put back as the host was
// made, so that every session opens the area at the same place.
StepCpu VxSteps(const std::string& vx, const std::string& root, int steps) {
  fs::copy_file(root + "/msg1-pointers", root + "/GT/MSG1/user_msg.ctl", fs::copy_options::overwrite_existing);
  Child c = Start(vx, root);
  c.WaitFor("Please select");
  for (const char* k : {"1", "1", "\r", "1", "2", "1", "\r"}) c.Key(k);
  MiniTerm screen;
  screen.Feed(c.all);
  if (screen.RowText(7).find("Ten lines #21") == std::string::npos) {
    std::string rows;
    for (int r = 1; r <= 25; ++r) rows += screen.RowText(r) + "\n";
    Die("the reader did not show message 21 in " + root + "; the screen:\n" + rows);
  }
  const StepCpu cpu = TakeSteps(c, steps);
  c.Key("\x1b");
  c.Key("q");
  Reap(c, "a vx step session");
  return cpu;
}

// A session of the floor program on its plan.
StepCpu FloorSteps(const std::string& floor, const std::string& plan, const std::string& root,
                   int steps) {
  Child c = Start({floor, plan}, root);
  c.WaitFor("ready");
  const StepCpu cpu = TakeSteps(c, steps);
  if (write(c.master, "q", 1) != 1) Die("write to pty");
  Reap(c, "the floor program");
  return cpu;
}

// The floor program's plan over area 1 of the host at root: the frame file,
// message.ctl, user_msg.ctl with the offset of the sysop's record, then one
// line per step (messages 22 on): the record's offset and its .MES file.
void WritePlan(const std::string& plan, const std::string& frameFile, const std::string& root,
               int steps) {
  const std::string area = root + "/GT/MSG1";
  vx::HostFile ctl = vx::HostFile::OpenNative(area + "/message.ctl", vx::Access::BinaryReadDenyWrite);
  const int base = vx::ReadMsgHeader(ctl, 0).MsgNum;
  ctl.Close();
  vx::HostFile ptr = vx::HostFile::OpenNative(area + "/user_msg.ctl", vx::Access::BinaryReadDenyWrite);
  const std::optional<int64_t> at = vx::FindPointerRecord(ptr, 1001);
  if (!at) Die("no pointer record of the sysop in area 1");
  std::ofstream o(plan);
  o << frameFile << "\n" << area << "/message.ctl\n" << area << "/user_msg.ctl " << *at << "\n";
  for (int n = 22; n < 22 + 2 * steps; ++n)
    o << 128 * (n - base) << " " << area << "/GTMSGS/" << vx::MesFileName(n) << "\n";
  if (!o) Die("cannot write the floor's plan");
}

struct Figures {
  std::map<std::string, double> num;
  std::map<std::string, std::string> text;
};

// Prints the figures as one JSON object.
void PrintJson(const Figures& f) {
  std::printf("{");
  bool first = true;
  for (const auto& [k, v] : f.num) {
    std::printf("%s\n  \"%s\": %.6g", first ? "" : ",", k.c_str(), v);
    first = false;
  }
  for (const auto& [k, v] : f.text) std::printf(",\n  \"%s\": \"%s\"", k.c_str(), Escaped(v).c_str());
  std::printf("\n}\n");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path build = fs::canonical("/proc/self/exe").parent_path();
  std::string users = "30000";
  int rounds = 5;
  bool onlySteps = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--users" && i + 1 < argc) users = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only-steps") onlySteps = true;
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else build = a;
  }
  const std::string vx = (build / "vx").string(), mkhost = (build / "vx-mkhost").string();
  const std::string floor = (build / "stepfloor").string();
  if (!fs::exists(vx) || !fs::exists(mkhost)) Die("vx and vx-mkhost not found in " + build.string());
  if (!fs::exists(floor)) Die("stepfloor not found in " + build.string() + " (bench/run builds it)");

  char tmpl[] = "/tmp/vx-termprobe-XXXXXX";
  if (!mkdtemp(tmpl)) Die("mkdtemp failed");
  // The probe's host, and the same host with 10 users before the sysop.
  const std::string root = std::string(tmpl) + "/host", few = std::string(tmpl) + "/host10";
  for (const auto& [dir, n] : {std::pair{root, users}, std::pair{few, std::string("10")}}) {
    const std::string make = "'" + mkhost + "' '" + dir + "' --users " + n + " --big-area 32767 >/dev/null";
    if (std::system(make.c_str()) != 0) Die("vx-mkhost failed");
    AddProbeMessages(dir);
    fs::copy_file(dir + "/GT/MSG1/user_msg.ctl", dir + "/msg1-pointers");
  }

  Figures f;
  if (onlySteps) {
    // The frame the floor writes, from a session of its own.
    f.text["reader_step_sample"] = VxSteps(vx, root, 1).frame;
  } else {
    Child c = Start(vx, root);
    const auto t0 = Clock::now();
    f.num["startup_bytes"] = double(c.WaitFor("Please select").size());
    f.num["startup_wall_ms"] = MsSince(t0);

    // The main menu waits for a key for 10 s.
    const double cpu0 = CpuNanos(c.pid);
    f.num["cpu_before_idle_ms"] = cpu0 / 1e6;
    const auto idle0 = Clock::now();
    std::string idleOut;
    while (MsSince(idle0) < 10000) idleOut += c.Drain(1000, 1000);
    const double idleMs = MsSince(idle0);
    f.num["idle_cpu_ms"] = (CpuNanos(c.pid) - cpu0) / 1e6;
    f.num["idle_wall_ms"] = idleMs;
    f.num["idle_bytes"] = double(idleOut.size());

    // A key the main menu does not take: the same screen again.
    std::vector<double> menuNoop;
    std::string menuNoopBytes;
    for (int i = 0; i < 5; ++i) {
      menuNoopBytes = c.Key("x");
      menuNoop.push_back(double(menuNoopBytes.size()));
    }
    f.num["noop_key_menu_bytes_median"] = Median(menuNoop);
    f.num["noop_key_menu_bytes_max"] = *std::max_element(menuNoop.begin(), menuNoop.end());
    f.text["noop_key_menu_sample"] = menuNoopBytes;

    // Main menu 1, area 1, file menu 1: the reader; then message 21.
    c.Key("1");
    c.Key("1");
    c.Key("\r");
    c.Key("1");
    c.Key("2");
    c.Key("1");
    c.Key("\r");
    if (c.all.find("Ten lines #21") == std::string::npos) Die("the reader did not show message 21");

    // Reader steps (Enter to the next ten-line message): the bytes of each and
    // the CPU the program used for it.
    std::vector<double> steps, stepCpu;
    for (int i = 0; i < 9; ++i) {
      const double before = CpuNanos(c.pid);
      const std::string step = c.Key("\r");
      stepCpu.push_back((CpuNanos(c.pid) - before) / 1e3);
      steps.push_back(double(step.size()));
      if (i == 0) f.text["reader_step_sample"] = step;
    }
    f.num["reader_step_bytes_median"] = Median(steps);
    f.num["reader_step_bytes_max"] = *std::max_element(steps.begin(), steps.end());
    f.num["reader_step_cpu_us_median"] = Median(stepCpu);

    // Full repaints of the same screen: SIGWINCH at the same size.
    std::vector<double> repaints;
    for (int i = 0; i < 5; ++i) {
      kill(c.pid, SIGWINCH);
      const std::string repaint = c.Drain();
      repaints.push_back(double(repaint.size()));
      if (i == 0) f.text["full_repaint_sample"] = repaint;
    }
    f.num["full_repaint_bytes_median"] = Median(repaints);
    f.num["reader_step_ratio"] = Median(steps) / Median(repaints);
    MiniTerm screen;
    screen.Feed(c.all);
    if (screen.RowText(24).rfind("End of Msg#  30 of 46", 0) != 0)
      Die("the probe's screen model lost track: row 24 reads \"" + screen.RowText(24) + "\"");
    f.num["every_cell_repaint_bytes"] = double(screen.EveryCellRepaintBytes());
    f.num["reader_step_ratio_every_cell"] = Median(steps) / double(screen.EveryCellRepaintBytes());

    // The same steps with each key sent as soon as the frame before it has
    // arrived: the program's CPU with its caches still warm.
    std::vector<double> warmCpu;
    for (int i = 0; i < 9; ++i) {
      const double before = CpuNanos(c.pid);
      Frame(c, "\r");
      warmCpu.push_back((CpuNanos(c.pid) - before) / 1e3);
    }
    f.num["reader_step_cpu_us_warm_median"] = Median(warmCpu);
    c.Drain();

    // A key the reader does not take: it redraws the same message.
    std::vector<double> readerNoop;
    std::string readerNoopBytes;
    for (int i = 0; i < 5; ++i) {
      readerNoopBytes = c.Key("x");
      readerNoop.push_back(double(readerNoopBytes.size()));
    }
    f.num["noop_key_reader_bytes_median"] = Median(readerNoop);
    f.num["noop_key_reader_bytes_max"] = *std::max_element(readerNoop.begin(), readerNoop.end());
    f.text["noop_key_reader_sample"] = readerNoopBytes;

    // The 506-line message, paged to its end line.
    c.Key("2");
    c.Key("0");
    std::string page = c.Key("\r");
    int pauses = 0;
    while (page.find("End of Msg#") == std::string::npos) {
      if (++pauses > 40) Die("the 506-line message did not reach its end line");
      page = c.Key(" ");
    }
    f.num["long_message_pauses"] = pauses;
    f.num["vmhwm_kb"] = double(StatusKb(c.pid, "VmHWM"));
    f.num["vmrss_kb"] = double(StatusKb(c.pid, "VmRSS"));

    // Esc to the file menu, Q ends the program.
    c.Key("\x1b");
    c.Key("q");
    c.Drain(300, 3000);
    int status = 0;
    rusage ru{};
    const pid_t done = wait4(c.pid, &status, 0, &ru);
    f.num["exit_status"] = done == c.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.num["session_cpu_ms"] = (double(ru.ru_utime.tv_sec) + double(ru.ru_stime.tv_sec)) * 1e3 +
                              (double(ru.ru_utime.tv_usec) + double(ru.ru_stime.tv_usec)) / 1e3;
    f.num["session_maxrss_kb"] = double(ru.ru_maxrss);
    close(c.master);

    // System calls per step and writes per frame, each screen counted over
    // kSteps steps less the same session without them.
    constexpr int kSteps = 100;
    const std::pair<Counted, std::string> counted[] = {
        {Counted::Reader, "reader"}, {Counted::Scan, "scan"}, {Counted::View, "view"}, {Counted::List, "list"}};
    for (const auto& [screen, name] : counted) {
      const std::string base = std::string(tmpl) + "/calls-" + name;
      const auto with = CountedSession(vx, root, screen, kSteps, base + "-steps.txt");
      const auto without = CountedSession(vx, root, screen, 0, base + "-none.txt");
      auto per = [&](const std::string& call) {
        const auto a = with.find(call), b = without.find(call);
        return ((a == with.end() ? 0 : a->second) - (b == without.end() ? 0 : b->second)) / kSteps;
      };
      f.num[name + "_step_calls"] = per("total");
      f.num[name + "_frame_writes"] = per("write");
      std::string calls;
      for (const auto& [call, n] : with) {
        const double d = per(call);
        if (call == "total" || d < 0.05) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%s %.2f", calls.empty() ? "" : ", ", call.c_str(), d);
        calls += item;
      }
      f.text[name + "_step_call_kinds"] = calls;
    }
    // The bytes a reader step reads from user_msg.ctl, in the same area,
    // from a trace of the read calls on that file alone.
    {
      const std::string ptrFile = fs::canonical(root + "/GT/BIGAREA/user_msg.ctl").string();
      const std::vector<std::string> how = {"-e", "trace=read,pread64,readv,preadv,preadv2", "-P", ptrFile};
      const std::string base = std::string(tmpl) + "/ptr-reads";
      TracedSession(vx, root, Counted::Reader, kSteps, how, base + "-steps.txt");
      TracedSession(vx, root, Counted::Reader, 0, how, base + "-none.txt");
      f.num["pointer_file_bytes_per_step"] =
          (BytesReadInTrace(base + "-steps.txt") - BytesReadInTrace(base + "-none.txt")) / kSteps;
      f.num["pointer_file_bytes"] = double(fs::file_size(ptrFile));
    }
  }

  // Rounds of the three step sessions in turn, each round starting with the
  // next of them, so that the machine's drift falls on all three alike.
  const std::string frameFile = std::string(tmpl) + "/frame.bin", plan = std::string(tmpl) + "/plan.txt";
  std::ofstream(frameFile, std::ios::binary) << f.text["reader_step_sample"];
  constexpr int kRoundSteps = 9;
  WritePlan(plan, frameFile, root, kRoundSteps);
  std::vector<double> few10[2], many[2], flo[2];
  std::string perRound;
  for (int r = 0; r < rounds; ++r) {
    StepCpu got[3];
    for (int k = 0; k < 3; ++k) {
      const int which = (r + k) % 3;
      if (which == 0) got[0] = VxSteps(vx, few, kRoundSteps);
      if (which == 1) got[1] = VxSteps(vx, root, kRoundSteps);
      if (which == 2) got[2] = FloorSteps(floor, plan, root, kRoundSteps);
    }
    for (int w = 0; w < 2; ++w) {
      few10[w].push_back(w ? got[0].warm : got[0].cold);
      many[w].push_back(w ? got[1].warm : got[1].cold);
      flo[w].push_back(w ? got[2].warm : got[2].cold);
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s%.0f/%.0f/%.0f cold, %.0f/%.0f/%.0f back to back",
                  r ? "; " : "", got[0].cold, got[1].cold, got[2].cold, got[0].warm, got[1].warm,
                  got[2].warm);
    perRound += line;
  }
  f.num["rounds"] = rounds;
  f.num["step_cold_us_users10"] = Median(few10[0]);
  f.num["step_cold_us_users"] = Median(many[0]);
  f.num["floor_cold_us"] = Median(flo[0]);
  f.num["step_warm_us_users10"] = Median(few10[1]);
  f.num["step_warm_us_users"] = Median(many[1]);
  f.num["floor_warm_us"] = Median(flo[1]);
  f.text["step_rounds"] = perRound;

  if (!keep.empty()) {
    fs::remove_all(keep);
    fs::rename(tmpl, keep);
  } else {
    fs::remove_all(tmpl);
  }
  PrintJson(f);
  return 0;
}
