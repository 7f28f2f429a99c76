// Support for the hostile-host suite: one visit of the headless program runs
// in a child process under a time limit (so a hang, a signal or a sanitizer
// report is seen and reported, never taken down with the suite), optionally
// as an unprivileged user or with a file size limit; and snapshots of a host
// tree's bytes for the read-only checks.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace vx::hostile {

struct VisitOptions {
  int timeoutSeconds = 5;
  // Run the child as the unprivileged user "nobody" when the suite runs as
  // root, so permission bits count (root reads and writes whatever they say).
  bool unprivileged = false;
  // A file size limit in bytes for the child (0: none): writes beyond it
  // fail as on a full disk.
  long fileSizeLimit = 0;
  // Texts to look for on every screen shown before a key; the outcome tells
  // which of them were seen.
  std::vector<std::string> lookFor;
  // The text the editor appends to its file on its call-th run (from 0);
  // empty: "Hostile text" and a line end.
  std::function<std::string(int call)> editorText;
  // Up to this many microseconds of random pause before each key, so that
  // programs running side by side interleave (0: none).
  int keyPauseMicros = 0;
  // How long the editor takes, in microseconds (a person types meanwhile).
  int editorMicros = 0;
  unsigned seed = 1;
};

struct Outcome {
  bool finished = false;           // the child reported back (no signal, no hang)
  int signal = 0;                  // the signal that ended the child
  bool timedOut = false;           // the child was stopped by the time limit
  bool ended = false;              // the program reached its end
  bool cleared = false;            // ... clearing the screen
  std::string screen;              // the last screen
  std::string log;                 // everything the child wrote to stderr
  std::vector<std::string> seen;   // the lookFor texts that appeared
  std::vector<std::string> edits;  // the texts the editor wrote, in order
  bool privilegesKept = false;     // asked to drop root and could not
  bool Saw(const std::string& text) const;
  // A readable account for a failure message.
  std::string Describe() const;
};

// Runs the program on the command tail with the keys the script queues. The
// editor command appends the editor text to its file; other commands do
// nothing.
Outcome RunVisit(const Env& env, const std::string& tail,
                 const std::function<void(test::TestProgram&)>& script,
                 const VisitOptions& opt = {});

// The same, for several programs side by side: StartVisit forks the child
// and returns at once, FinishVisit waits for it (within its time limit).
struct RunningVisit {
  pid_t pid = -1;
  int reportFd = -1, logFd = -1;
  VisitOptions opt;
};
RunningVisit StartVisit(const Env& env, const std::string& tail,
                        const std::function<void(test::TestProgram&)>& script,
                        const VisitOptions& opt = {});
Outcome FinishVisit(RunningVisit& v);

// One run of vx-util (in process, through its dispatcher) in a child
// process under the same time limit, optionally unprivileged: its exit
// status and what it wrote to stdout and stderr.
struct UtilOutcome {
  bool finished = false;  // the child exited by itself (no signal, no hang)
  int signal = 0;
  bool timedOut = false;
  bool privilegesKept = false;  // asked to drop root and could not
  int status = -1;              // vx-util's exit status
  std::string out, err;
  std::string Describe() const;
};
UtilOutcome RunUtil(const Env& env, const std::vector<std::string>& args,
                    const VisitOptions& opt = {});

// The errors vx-util check finds in the areas named (their finding lines),
// or the account of a check that did not finish or could not read the tree;
// empty when it found no error (warnings, such as a killed message whose
// text a kill cut short kept, are allowed).
std::string CheckErrors(const Env& env, const std::vector<std::string>& areas);

// True when the outcome is one the system allows: the child finished, and a
// program that ended without clearing the screen left a report on it.
bool AllowedOutcome(const Outcome& o);
// The report line on a screen ("Error# 53 RDmsg", "RDgtmError: 53", a
// module's own report ...), or "" when there is none.
std::string ReportLine(const std::string& screen);

// Every file and directory under root: relative path -> bytes ("<dir>" for a
// directory, "<other>" for anything else).
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const std::filesystem::path& root);
// Differences that a read-only screen must not cause: an existing file
// changed or gone. New empty files are allowed (opening a missing file for
// binary access creates it empty). Empty when there is none.
std::string ReadOnlyViolations(const Snapshot& before, const Snapshot& after);

// Makes the tree usable by the unprivileged child: every directory 0777 and
// every file 0666, the root's parents searchable.
void OpenUp(const std::filesystem::path& root);
// True when the suite runs as root.
bool IsRoot();

}  // namespace vx::hostile
