// Directory operations on host paths: delete by wildcard pattern, rename,
// and replacing a file's content through a flushed copy renamed over it.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class Env;
class TextWriter;

// Deletes every file matching the DOS pattern ("C:\X\GTMSGS\*.~*"); no match
// is error 53.
void KillPattern(std::string_view hostPattern, const Env& env);
// The names of the plain files in a host directory that match the DOS
// pattern ("*.MES"), sorted; a missing directory is error 76.
std::vector<std::string> ListFiles(std::string_view hostDir, std::string_view pattern, const Env& env);
// Deletes one file (error 53 when missing).
void KillFile(std::string_view hostPath, const Env& env);
// Renames a file (error 53 when the source is missing, 58 when the target
// exists).
void RenameFile(std::string_view from, std::string_view to, const Env& env);
// Writes a copy through fill into copyHostPath (same directory), flushes it,
// renames it over targetHostPath in one step and flushes the directory, so a
// crash leaves either the old or the new file. Signals are held off while the
// copy is renamed.
void ReplaceThroughCopy(std::string_view targetHostPath, std::string_view copyHostPath,
                        const Env& env, const std::function<void(TextWriter&)>& fill);

// Holds off SIGINT, SIGTERM, SIGHUP for the scope (appends and replacements).
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
 private:
  sigset_t saved_;  // the mask to restore
};

}  // namespace vx
