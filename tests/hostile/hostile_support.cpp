// Visits of the headless program in a child process, and host tree snapshots.
#include "hostile_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>

#include "child.h"
#include "platform/command.h"
#include "platform/dirops.h"
#include "util/util.h"

namespace vx::hostile {

namespace fs = std::filesystem;

namespace {

// Runs one visit of the program, or one vx-util command, in a forked child and turns what comes
// back into an Outcome or a UtilOutcome. The child writes a counted text report to one pipe and
// its error text to another; the parent drains both, reaps the child, and parses the report only
// when the exit status is 0. Each RunningVisit from StartVisit goes to FinishVisit once, since
// that closes its pipes and reaps its pid. The remaining functions work on host trees: Take maps a
// tree to its bytes, ReadOnlyViolations compares two such maps, and OpenUp widens modes for an
// unprivileged child.
constexpr int kCannotDrop = 3;  // the child's exit status when it stays root

// Texts go one to a line, their line ends written as \r and \n escapes.
std::string OneLine(const std::string& s) {
  // The parent reads each editor text back with one getline, so a raw line end would split it.
  // Outcome::edits keeps the escaped form; nothing turns it back.
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// The child's report: one header line, the texts seen, the editor's texts,
// then the screen.
std::string ChildReport(const test::TestProgram& p, const std::vector<std::string>& seen,
                        const std::vector<std::string>& edits) {
  // The two counts tell FinishVisit how many lines to take before the screen, which has no count
  // and runs to the end of the report.
  std::string out =
      "VISIT ended=" + std::to_string(p.ended) + " cleared=" + std::to_string(p.endCleared) +
      " seen=" + std::to_string(seen.size()) + " edits=" + std::to_string(edits.size()) + "\n";
  for (const std::string& s : seen) out += s + "\n";
  for (const std::string& s : edits) out += OneLine(s) + "\n";
  return out + p.Dump();
}

void WriteAll(int fd, const std::string& s) {
  size_t at = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped. An error
  // ends it silently, and the parent then finds a short report.
  while (at < s.size()) {
    ssize_t n = write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// A key text for the trace: special keys as <scan>.
std::string Printable(const std::string& key) {
  // A special key is a zero byte and a scan code: zero followed by ';' prints as <59>. The uint8_t
  // cast keeps codes above 127 from printing as negative.
  if (key.size() == 2 && key[0] == '\0') return "<" + std::to_string(uint8_t(key[1])) + ">";
  if (key == "\r") return "<Enter>";
  if (key == "\x1b") return "<Esc>";
  return "'" + key + "'";
}

// Becomes "nobody" (or uid/gid 65534 when there is no such entry).
bool DropPrivileges() {
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* pw = getpwnam("nobody")) {
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  // The groups and the gid must change while the process is still root; after setuid it may no
  // longer set them. The first failure stops the chain and returns false.
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// The child: runs the program and writes its report to fd 1 of the pipe;
// stderr goes to the other pipe so a sanitizer report reaches the parent.
[[noreturn]] void Child(int reportFd, const Env& env, const std::string& tail,
                        const std::function<void(test::TestProgram&)>& script,
                        const VisitOptions& opt) {
  // SIGALRM's default action ends the child, and FinishChild reads that signal as a timeout. The
  // alarm starts first so that it covers the set-up too.
  alarm(unsigned(opt.timeoutSeconds));
  if (opt.unprivileged && IsRoot() && !DropPrivileges()) {
    WriteAll(2, "cannot drop privileges\n");
    _exit(kCannotDrop);
  }
  // The signal disposition vx's main sets up, and nothing of the child's own.
  IgnoreFileSizeSignal();
  if (opt.fileSizeLimit > 0) {
    // Soft and hard limit are equal, so the unprivileged child cannot raise it again. The limit
    // concerns files, not pipes, so the report still gets through.
    rlimit lim{rlim_t(opt.fileSizeLimit), rlim_t(opt.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::vector<std::string> seen, edits;
  std::mt19937 rng(opt.seed);
  {
    // The enclosing block ends before _exit, which runs no destructors, so p and the trace stream
    // are destroyed in the normal way.
    test::TestProgram p(env);
    p.runner.action = [&](const Command& c) {
      if (c.args.size() == 2 && c.args[0] == "+7") {
        // edits grows only after this call, so its size is the number of earlier runs: 0 on the
        // first, 1 on the second.
        std::string text = opt.editorText ? opt.editorText(int(edits.size())) : "Hostile text\r\n";
        if (opt.editorMicros > 0) usleep(useconds_t(opt.editorMicros));
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the action returns. Binary mode keeps CR LF as given.
        std::ofstream(c.args[1], std::ios::binary | std::ios::app) << text;
        edits.push_back(text);
      }
    };
    // VX_HOSTILE_TRACE=FILE appends every screen before each key to FILE.
    const char* tracePath = std::getenv("VX_HOSTILE_TRACE");
    std::ofstream trace;
    if (tracePath) trace.open(tracePath, std::ios::app);
    // Each text is recorded once, at its first appearance. A text that shows up only after the
    // last key is not recorded, though the final screen goes into the report.
    p.backend.onKey = [&](const Screen& s, const std::string& key) {
      std::string dump = s.Dump();
      if (trace)
        trace << "---- before key " << Printable(key) << "\n" << dump << "\n" << std::flush;
      for (const std::string& t : opt.lookFor)
        if (dump.find(t) != std::string::npos &&
            std::find(seen.begin(), seen.end(), t) == seen.end())
          seen.push_back(t);
    };
    script(p);
    p.Run(tail);
    WriteAll(reportFd, ChildReport(p, seen, edits));
  }
  // _exit skips the exit handlers and stdio buffers inherited from the test process, whose pending
  // output would otherwise be printed twice.
  _exit(0);
}

// Forks a child with a report pipe and a log pipe; body runs in the child
// with their write ends, and the child ends with status 0 when it returns.
RunningVisit ForkChild(const VisitOptions& opt,
                       const std::function<void(int reportFd, int logFd)>& body) {
  int report[2], log[2];
  if (pipe(report) != 0 || pipe(log) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    close(log[0]);
    body(report[1], log[1]);
    _exit(0);
  }
  // While the parent held these write ends open, reading the pipes would never reach end of file.
  close(report[1]);
  close(log[1]);
  return RunningVisit{pid, report[0], log[0], opt};
}

// Reads both pipes until the child closes them (its time limit and a margin
// at most), then gives it two seconds to be reaped before it is killed.
// Returns its wait status.
int FinishChild(RunningVisit& v, std::string& report, std::string& log, bool& timedOut) {
  const auto now = std::chrono::steady_clock::now;
  // The pipes are drained before the child is reaped, since a child blocked on a full pipe would
  // never exit. With the default 5 seconds the deadline is 10, so the child's own alarm normally
  // comes first.
  test::ReadPipes(v.reportFd, v.logFd, report, log,
                  now() + std::chrono::seconds(v.opt.timeoutSeconds + 5));
  close(v.reportFd);
  close(v.logFd);
  bool killed = false;
  const int status = test::ReapChild(v.pid, now() + std::chrono::seconds(2), &killed);
  timedOut = killed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM);
  return status;
}

}  // namespace

bool Outcome::Saw(const std::string& text) const {
  return std::find(seen.begin(), seen.end(), text) != seen.end();
}

std::string Outcome::Describe() const {
  std::ostringstream o;
  if (timedOut) o << "HUNG (stopped after the time limit)\n";
  if (signal) o << "ended by signal " << signal << " (" << strsignal(signal) << ")\n";
  if (!finished) o << "the child did not report back\n";
  o << "ended=" << ended << " cleared=" << cleared << "\n";
  if (!log.empty()) o << "---- stderr ----\n" << log.substr(0, 8000) << "\n";
  o << "---- screen ----\n" << screen;
  return o.str();
}

RunningVisit StartVisit(const Env& env, const std::string& tail,
                        const std::function<void(test::TestProgram&)>& script,
                        const VisitOptions& opt) {
  return ForkChild(opt, [&](int reportFd, int logFd) {
    dup2(logFd, 2);
    Child(reportFd, env, tail, script, opt);
  });
}

Outcome FinishVisit(RunningVisit& v) {
  Outcome o;
  std::string text;
  const int status = FinishChild(v, text, o.log, o.timedOut);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  std::istringstream in(text);
  std::string head;
  int ended = 0, cleared = 0, seenCount = 0, editCount = 0;
  // A child that died after writing its report still counts as unfinished. For "seen=2 edits=1"
  // the next two lines go to seen, one to edits, and the rest is the screen.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::getline(in, head) &&
      std::sscanf(head.c_str(), "VISIT ended=%d cleared=%d seen=%d edits=%d", &ended, &cleared,
                  &seenCount, &editCount) == 4) {
    o.finished = true;
    o.ended = ended;
    o.cleared = cleared;
    std::string line;
    for (int i = 0; i < seenCount && std::getline(in, line); ++i) o.seen.push_back(line);
    for (int i = 0; i < editCount && std::getline(in, line); ++i) o.edits.push_back(line);
    o.screen.assign(std::istreambuf_iterator<char>(in), {});
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
    o.privilegesKept = true;
  } else if (WIFEXITED(status)) {
    o.log += "child exit status " + std::to_string(WEXITSTATUS(status)) + "\n";
  }
  return o;
}

Outcome RunVisit(const Env& env, const std::string& tail,
                 const std::function<void(test::TestProgram&)>& script, const VisitOptions& opt) {
  RunningVisit v = StartVisit(env, tail, script, opt);
  return FinishVisit(v);
}

// The child runs vx-util's dispatcher with string streams, then hands back
// the status and stdout on the report pipe; stderr goes to the log pipe.
UtilOutcome RunUtil(const Env& env, const std::vector<std::string>& args, const VisitOptions& opt) {
  RunningVisit v = ForkChild(opt, [&](int reportFd, int logFd) {
    // A forked child inherits no pending alarm, so the limit has to be set here.
    alarm(unsigned(opt.timeoutSeconds));
    if (opt.unprivileged && IsRoot() && !DropPrivileges()) _exit(kCannotDrop);
    std::istringstream in;
    std::ostringstream out, err;
    util::Io io{in, out, err};
    const int status = util::Main(args, env, io);
    // vx-util's own status travels in the text; the child itself exits 0 once this body returns,
    // whatever that status was.
    WriteAll(reportFd, "UTIL status=" + std::to_string(status) + "\n" + out.str());
    WriteAll(logFd, err.str());
  });
  UtilOutcome o;
  std::string text;
  const int status = FinishChild(v, text, o.err, o.timedOut);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) o.privilegesKept = true;
  const size_t eol = text.find('\n');
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && eol != std::string::npos &&
      std::sscanf(text.c_str(), "UTIL status=%d", &o.status) == 1) {
    o.finished = true;
    o.out = text.substr(eol + 1);
  }
  return o;
}

std::string CheckErrors(const Env& env, const std::vector<std::string>& areas) {
  std::vector<std::string> args{"check"};
  args.insert(args.end(), areas.begin(), areas.end());
  const UtilOutcome o = RunUtil(env, args);
  // Only 0 and 1 mean that check went through the tree. For any other result the account is
  // returned, so a caller expecting "" fails with an explanation.
  if (!o.finished || (o.status != 0 && o.status != 1)) return o.Describe();
  std::string errors;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("error ", 0) == 0) errors += line + "\n";
  return errors;
}

std::string UtilOutcome::Describe() const {
  std::ostringstream o;
  if (timedOut) o << "HUNG (stopped after the time limit)\n";
  if (signal) o << "ended by signal " << signal << " (" << strsignal(signal) << ")\n";
  if (!finished) o << "the child did not report back\n";
  o << "exit status " << status << "\n---- stderr ----\n" << err.substr(0, 8000)
    << "\n---- stdout ----\n" << out.substr(0, 8000);
  return o.str();
}

std::string ReportLine(const std::string& screen) {
  // "[ -]" accepts a blank or a minus sign before the number, so both "RDgtmError: 53" and
  // "RDgtmError:-1" match.
  static const std::regex kReports(
      "Error#[ -][0-9]+ ?[A-Za-z]|"
      "Error finding/reading GT\\.CNF file\\.[ -][0-9]+|"
      "RDgtmError:[ -][0-9]+|"
      "(MaintDisplay|CheckPrompt|MessageCTLmaint|UserDisplay|ClrUser|FC002, ReadDB|"
      "FC002, PrintFields|FC002, DisplayFields|StripZ|StripHdr|printa|MsgPrint)[ -][0-9]+|"
      "not found in User\\.CTL file|Sorry this program not compatible!|"
      "Fil\\$ does not match GtmDir");
  std::istringstream in(screen);
  std::string line;
  while (std::getline(in, line))
    if (std::regex_search(line, kReports)) return line;
  return {};
}

bool AllowedOutcome(const Outcome& o) {
  if (!o.finished || o.signal || o.timedOut) return false;
  // Leaving without clearing the screen is allowed only with a report on it. A program that has
  // not ended, or that cleared the screen, needs none.
  if (o.ended && !o.cleared) return !ReportLine(o.screen).empty();
  return true;
}

Snapshot Take(const fs::path& root) {
  Snapshot s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path rel = it->path().lexically_relative(root);
    // These tests follow links, so a link to a device falls through to "<other>". Neither it nor a
    // FIFO is opened, as reading one could block or never end.
    if (it->is_directory(ec)) {
      s[rel.string()] = "<dir>";
    } else if (it->is_regular_file(ec)) {
      std::ifstream f(it->path(), std::ios::binary);
      s[rel.string()] = f ? std::string(std::istreambuf_iterator<char>(f), {}) : "<unreadable>";
    } else {
      s[rel.string()] = "<other>";
    }
  }
  return s;
}

std::string ReadOnlyViolations(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end())
      out += path + ": removed\n";
    else if (it->second != bytes)
      out += path + ": changed (" + std::to_string(bytes.size()) + " -> " +
             std::to_string(it->second.size()) + " bytes)\n";
  }
  // A new directory also fails here, since its entry "<dir>" is not empty.
  for (const auto& [path, bytes] : after)
    if (!before.count(path) && !bytes.empty()) out += path + ": new file with content\n";
  return out;
}

void OpenUp(const fs::path& root) {
  std::error_code ec;
  // For /tmp/a/b this adds search permission to b, a and tmp, stopping before the root directory.
  // Errors are ignored, as a parent may belong to someone else.
  for (fs::path p = root; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add, ec);
  }
  fs::permissions(root, fs::perms::all, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::all, ec);
    else
      fs::permissions(it->path(), fs::perms(0666), ec);
  }
}

bool IsRoot() { return geteuid() == 0; }

}  // namespace vx::hostile
