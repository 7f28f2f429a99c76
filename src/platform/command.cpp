// Running the host's editor and lister through /bin/sh. The program text is
// the operator's trusted setting; every path is a positional argument, so a
// host path holding shell characters is only ever a name.
#include "platform/command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/error.h"

namespace vx {

namespace {

// True when text holds something other than blanks and tabs.
bool HasText(const std::optional<std::string>& text) {
  return text && text->find_first_not_of(" \t") != std::string::npos;
}

// Restores SIGINT and SIGQUIT when the wait ends: while a command owns the
// terminal, a Ctrl-C is meant for it, not for this program.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &savedInt_);
    sigaction(SIGQUIT, &ign, &savedQuit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

// Waits for the child, through EINTR.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// True when dir/name is an executable plain file.
bool IsExecutable(const std::string& dir, const std::string& name) {
  std::string path = (dir.empty() ? std::string(".") : dir) + "/" + name;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// True when an executable of that name is on the PATH of env.
bool OnPath(const Env& env, const std::string& name) {
  std::string path = env.Get("PATH").value_or("");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (IsExecutable(path.substr(start, end - start), name)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// sh -c 'PROGRAM "$@"' sh ARG...: the shell splits the trusted program text,
// "$@" hands each argument over unchanged. A blank program is refused, since
// the first argument would then be run as the command.
int ShellRunner::Run(const Command& cmd) {
  if (!HasText(cmd.program)) throw RuntimeError(err::kIllegalFunction, "no program to run");
  for (const std::string& a : cmd.args) {
    if (a.find('\0') != std::string::npos) throw RuntimeError(err::kBadName, "NUL in argument");
  }
  std::string script = cmd.program + " \"$@\"";
  std::vector<std::string> words = {"/bin/sh", "-c", script, "sh"};
  words.insert(words.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  InterruptsIgnored quiet;
  ChildSpawnAttributes attrs(false);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, attrs.get(), argv.data(), environ);
  if (rc != 0) ThrowErrno(rc, "/bin/sh");
  return WaitFor(pid);
}

// VX_EDITOR replaces "ne"; "+7" and the file always follow.
Command EditorCommand(const Env& env, const std::string& nativePath, int line) {
  std::optional<std::string> editor = env.Get("VX_EDITOR");
  return Command{HasText(editor) ? *editor : "ne", {"+" + std::to_string(line), nativePath}};
}

// VX_LISTER, else "list" when on the PATH, else $PAGER, else "less".
Command ListerCommand(const Env& env, const std::string& nativePath) {
  std::optional<std::string> lister = env.Get("VX_LISTER");
  if (HasText(lister)) return Command{*lister, {nativePath}};
  if (OnPath(env, "list")) return Command{"list", {nativePath}};
  std::optional<std::string> pager = env.Get("PAGER");
  if (HasText(pager)) return Command{*pager, {nativePath}};
  return Command{"less", {nativePath}};
}

// SIGXFSZ is among them: vx ignores it so that its own writes past a file
// size limit fail with a report, but the programs it runs get the usual
// handling.
ChildSpawnAttributes::ChildSpawnAttributes(bool ownProcessGroup) {
  posix_spawnattr_init(&attr_);
  sigset_t def, none;
  sigemptyset(&def);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGWINCH, SIGXFSZ}) {
    sigaddset(&def, s);
  }
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr_, &def);
  posix_spawnattr_setsigmask(&attr_, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownProcessGroup) {
    posix_spawnattr_setpgroup(&attr_, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr_, flags);
}

ChildSpawnAttributes::~ChildSpawnAttributes() { posix_spawnattr_destroy(&attr_); }

}  // namespace vx
