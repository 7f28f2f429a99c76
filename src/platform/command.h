// Running the host's editor and lister. A command line is never built by
// pasting paths into shell text: the program setting goes to /bin/sh -c and
// every path is a positional argument ("$1").
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace vx {

class Env;

struct Command {
  std::string program;            // trusted setting, may carry options ("vim -u NONE")
  std::vector<std::string> args;  // each passed as one positional argument
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command and waits for it. Returns its exit status (128 plus the
  // signal number when a signal ended it); 127 means the shell could not
  // find the program.
  virtual int Run(const Command& cmd) = 0;
};

// Runs through /bin/sh -c 'PROGRAM "$@"' sh ARGS...
class ShellRunner : public CommandRunner {
 public:
  int Run(const Command& cmd) override;
};

// The editor command for a native file: VX_EDITOR or "ne", then "+line" (the
// line the cursor opens on; 7 is the first below the header rows) and the path.
Command EditorCommand(const Env& env, const std::string& nativePath, int line = 7);
// The lister command: VX_LISTER, else "list" when on PATH, else $PAGER, else
// "less", then the path.
Command ListerCommand(const Env& env, const std::string& nativePath);

// True when the locale (LC_ALL, else LC_CTYPE, else LANG) uses UTF-8, so the
// editor expects UTF-8 text.
bool LocaleIsUtf8(const Env& env);
// Converts a file's CP437 text to UTF-8, and back. Control bytes and ASCII
// stay as they are; bytes that are not valid UTF-8 are kept as they are, so
// the round trip through an editor loses nothing; on the way back a glyph of
// a control code becomes its printable stand-in (Utf8ToCp437Text). The
// converted text goes through the copy copyNativePath (a working file in the
// same directory), flushed and renamed over the file, so the only copy of a
// draft is never half rewritten.
void FileCp437ToUtf8(const std::string& nativePath, const std::string& copyNativePath);
void FileUtf8ToCp437(const std::string& nativePath, const std::string& copyNativePath);

// Spawn attributes for a program this one starts: the default disposition of
// every signal this program handles or ignores, an empty mask, and, when
// asked, a process group of its own.
class ChildSpawnAttributes {
 public:
  explicit ChildSpawnAttributes(bool ownProcessGroup);
  ~ChildSpawnAttributes();
  ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
  ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace vx
