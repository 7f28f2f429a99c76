// The real vx on a pseudo-terminal, and the check of what it sent.
#include "hostile_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vx::hostile {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string Hex(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The length of a well-formed UTF-8 character at s[i] and its code point; 0
// when the bytes there are no UTF-8.
size_t Utf8At(const std::string& s, size_t i, char32_t& cp) {
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms,
  // and those above 0xF4 because they lie past U+10FFFF. ASCII also gives 0, so the caller must
  // test for it first.
  const uint8_t b = uint8_t(s[i]);
  size_t n = b >= 0xC2 && b <= 0xDF   ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The shift keeps only the payload bits of the lead byte: for E2 82 AC, n is 3, the mask is
  // 0x0F, and cp goes 0x2, 0x82, 0x20AC.
  cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t c = uint8_t(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // E0 80 80 passes the lead and continuation tests but decodes to 0, and F4 90 80 80 decodes to
  // 0x110000; both are refused here.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  return n;
}

// A control sequence the renderer itself sends through curses: cursor
// moves, erase, scroll regions, colours and modes, the cursor shape, and the
// title-stack save and restore of the alternate screen. Everything else
// (device status and attribute reports, window reports and changes) is no
// drawing and must never come from the program.
bool RendererCsi(const std::string& params, const std::string& inter, char final) {
  if (!inter.empty()) return inter == " " && final == 'q';  // cursor shape
  if (final == 't') return params == "22;0;0" || params == "23;0;0";
  static const std::string kDrawing = "@ABCDEFGHIJKLMPSTXZ`abdefhlmr";
  return kDrawing.find(final) != std::string::npos;
}

}  // namespace

std::string BuildDir() {
  if (const char* d = std::getenv("VX_BUILD_DIR")) return d;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

PtyProgram::PtyProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve does no PATH search, so program must be a path. It returns only on failure, and _exit
    // then ends the child without running the exit handlers copied from the test process.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
  // A status_ other than -1 means WaitExit has already reaped the child, so its pid may belong to
  // another process. The pid_ > 0 test also matters when forkpty failed: kill with -1 would signal
  // every process it may reach.
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProgram::Type(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// Reads what is there within timeoutMs; false when nothing came.
bool PtyProgram::Pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[65536];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {
    // poll reports a hang-up at once, so without this pause callers that loop on Pump would spin
    // until their time ran out.
    usleep(10000);  // EIO once the program has gone and the slave is closed
    return false;
  }
  out_.append(buf, size_t(n));
  return true;
}

bool PtyProgram::WaitFor(const std::string& text, double seconds) {
  const auto start = Clock::now();
  // The search restarts at mark_ each time, so text split between two reads is still found.
  while (out_.find(text, mark_) == std::string::npos) {
    if (SecondsSince(start) > seconds) return false;
    Pump(50);
  }
  return true;
}

void PtyProgram::Settle(int quietMs, double seconds) {
  const auto start = Clock::now();
  while (Pump(quietMs) && SecondsSince(start) < seconds) {
  }
}

int PtyProgram::WaitExit(double seconds) {
  const auto start = Clock::now();
  while (SecondsSince(start) < seconds) {
    // Reading between the waitpid checks keeps the terminal's buffer from filling, which would
    // block the program in a write before it could end.
    Pump(50);
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // Output written just before the exit may still be buffered, so it is drained before
      // returning.
      while (Pump(50)) {
      }
      // This is the raw wait status, to be taken apart with WIFEXITED and the like: exit code 1
      // appears as 256.
      status_ = st;
      return st;
    }
  }
  return -1;
}

std::vector<std::string> UnsafeSequences(const std::string& s) {
  std::vector<std::string> found;
  auto report = [&](size_t at, const std::string& what) {
    found.push_back("offset " + std::to_string(at) + ": " + what);
  };
  // Each branch moves i itself, and the scan ends after 20 findings.
  for (size_t i = 0; i < s.size() && found.size() < 20;) {
    const uint8_t b = uint8_t(s[i]);
    if (b >= 0x80) {
      char32_t cp = 0;
      const size_t n = Utf8At(s, i, cp);
      if (n == 0)
        report(i, "raw byte " + Hex(b) + " that is no UTF-8 (a C1 control to some terminals)");
      else if (cp >= 0x80 && cp <= 0x9F)
        report(i, "C1 control U+00" + Hex(uint8_t(cp)).substr(2));
      // After a bad byte the scan moves on by one, so a valid character right behind it is still
      // recognised.
      i += n ? n : 1;
      continue;
    }
    if (b == 0x1B) {
      if (i + 1 >= s.size()) {
        report(i, "lone ESC at the end");
        break;
      }
      const char c = s[i + 1];
      if (c == '[') {
        size_t k = i + 2;
        std::string params, inter;
        while (k < s.size() && uint8_t(s[k]) >= 0x30 && uint8_t(s[k]) <= 0x3F) params += s[k++];
        while (k < s.size() && uint8_t(s[k]) >= 0x20 && uint8_t(s[k]) <= 0x2F) inter += s[k++];
        if (k >= s.size() || uint8_t(s[k]) < 0x40 || uint8_t(s[k]) > 0x7E) {
          report(i, "broken control sequence ESC [" + params + inter);
          // The byte that broke the sequence is not skipped, so an ESC there is examined as a new
          // sequence.
          i = k;
          continue;
        }
        if (!RendererCsi(params, inter, s[k]))
          report(i, "control sequence ESC [" + params + inter + s[k] + " is not the renderer's");
        i = k + 1;
        continue;
      }
      if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
        report(i, std::string("string sequence ESC ") + c);
        // Only the introducer is skipped; the string's contents are scanned like other output and
        // can add findings.
        i += 2;
        continue;
      }
      if (c == '(' || c == ')' || c == '*' || c == '+') {
        i += 3;  // a character set choice
        continue;
      }
      if (std::string("78=>MDE").find(c) == std::string::npos)
        report(i, std::string("escape sequence ESC ") +
                      (c < 32 ? Hex(uint8_t(c)) : std::string(1, c)));
      i += 2;
      continue;
    }
    if (b < 0x20 && b != 7 && b != 8 && b != 9 && b != 10 && b != 13)
      report(i, "C0 control " + Hex(b));
    if (b == 0x7F) report(i, "DEL");
    ++i;
  }
  return found;
}

}  // namespace vx::hostile
