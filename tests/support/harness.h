// The headless program for screen tests: a scripted key source, a settable
// clock, a recording command runner and printer, a temporary host tree, and
// helpers that read the grid.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/keys.h"
#include "entry/entry.h"
#include "frame/session.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/printer.h"
#include "reader/reader.h"

namespace vx::test {

// A fresh temporary directory, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
 private:
  std::filesystem::path path_;
};

// Records every command; an optional action plays the program (the editor
// edits the file named by the last argument, and so on).
class RecordingRunner : public CommandRunner {
 public:
  int Run(const Command& cmd) override {
    commands.push_back(cmd);
    if (action) action(cmd);
    return exitStatus;
  }
  std::vector<Command> commands;
  std::function<void(const Command&)> action;
  int exitStatus = 0;  // what the recorded program "exits" with
};

// Collects printed bytes; can be told to fail on open or write.
class RecordingPrinter : public Printer {
 public:
  std::unique_ptr<PrinterJob> Open(const PrintWait& wait, const std::string& title) override;
  std::string Target() const override { return target; }
  PrintForm Form() const override { return form; }
  std::string output;
  std::vector<std::string> titles;  // each job's title
  std::string target = "|lpr";  // what the screen line names
  PrintForm form = PrintForm::Raw;
  int failOpenWith = 0;   // error number thrown by Open
  int failWriteWith = 0;  // error number thrown by Write
};

// One headless program over a host tree.
class TestProgram {
 public:
  explicit TestProgram(const Env& env);

  // Key script helpers.
  TestProgram& Key(const std::string& k) { backend.Push(k); return *this; }
  TestProgram& Text(const std::string& t) { backend.PushText(t); return *this; }
  TestProgram& Enter() { return Key("\r"); }
  TestProgram& Esc() { return Key("\x1b"); }
  TestProgram& Special(unsigned char scan) { return Key(keys::Special(scan)); }

  // Runs the whole program. Returns true when it ended by itself; false when
  // the key script ran out while it waited (the screen stays for asserts).
  bool Run(const std::string& commandTail);
  // Runs any procedure the same way (true: returned or ended; false: waiting).
  bool Call(const std::function<void(Session&)>& body);
  bool ended = false;        // the program end was reached
  bool endCleared = false;   // ... with the screen cleared
  int status = -1;           // ... and the exit status it gave

  // Grid readers: row text as UTF-8 with trailing blanks cut, a slice of a
  // row as CP437 bytes, colours of a cell.
  std::string Row(int row) const;
  std::string Slice(int row, int col, int len) const;
  int Fg(int row, int col) const { return con.screen.At(row, col).fg; }
  int Bg(int row, int col) const { return con.screen.At(row, col).bg; }
  std::string Dump() const { return con.screen.Dump(); }
  // True when some row holds text (UTF-8 comparison).
  bool ScreenHas(const std::string& text) const;

  Env env;
  HeadlessBackend backend;
  FakeClock clock;
  RecordingRunner runner;
  RecordingPrinter printer;
  Console con;
  Platform plat;
  Session vx;
  // The screens' own state the test's calls go through, kept for asserts
  // after the call: the entry's headers and mode, the text display's table.
  EntryState entry;
  TextDisplayState text;
  // Every screen seen just before each key was handed out (for mid-run asserts).
  std::vector<std::string> snapshots;
  bool keepSnapshots = false;
};

// A small standard host: sysop "Sam Sysop" (hash 1001, privilege "0"), one
// more user, GT.CNF, and area 1 at C:\GT\MSG1 with numberBase 0 and `count`
// messages "Message n" from "Ann Writer" to "Sam Sysop" each of three lines,
// a pointer record for the sysop at priorRead.
struct SmallHost {
  explicit SmallHost(int count = 10, int16_t priorRead = 1);
  TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctlFile = "C:\\GT\\MSG1\\message.ctl";
};

}  // namespace vx::test
