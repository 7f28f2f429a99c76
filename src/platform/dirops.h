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
// crash or a power cut leaves either the old or the new file. Signals are
// held off while the copy is renamed. The copy is a working file: a link or
// a hard-linked file at its name is refused (error 75), never written.
void ReplaceThroughCopy(std::string_view targetHostPath, std::string_view copyHostPath,
                        const Env& env, const std::function<void(TextWriter&)>& fill);
// What a caller writes in step with a replacement (the kill marks its
// records between the copy and the rename).
struct ReplaceSteps {
  // Runs once the copy is on the disk, just before it replaces the target;
  // a failure there removes the copy and leaves the target as it was.
  std::function<void()> beforeRename;
  // Set once the copy has replaced the target: a failure reported after
  // that (the directory's flush) comes with the new content in place.
  bool renamed = false;
};
// The same on native paths.
void ReplaceThroughCopyNative(const std::string& target, const std::string& copy,
                              const std::function<void(TextWriter&)>& fill,
                              ReplaceSteps* steps = nullptr);
// Flushes a directory's entries (a new or renamed name) to the disk.
void SyncDirectory(const std::string& nativeDir);
// The native directory holding a native path.
std::string NativeDirectoryOf(const std::string& nativePath);

// What is at a native path, without following a link there.
enum class FileKind { Missing, Link, EmptyFile, File, Other };
FileKind KindOfFile(const std::string& nativePath);
// What a native path leads to, links followed, found without opening it: a
// reader that must not hold a FIFO's open or read a device such as /dev/zero
// forever asks first. A dangling link, or a path through something that is
// not a directory, is Missing; a link that leads round in a loop is LinkLoop.
enum class TargetKind { Missing, File, Directory, Fifo, Device, Socket, LinkLoop };
TargetKind KindOfTarget(const std::string& nativePath);

// A write past a file size limit (a quota, `ulimit -f`) fails with EFBIG,
// reported as a full disk, instead of ending the program with SIGXFSZ in
// the middle of a save. Set once at the start of the program.
void IgnoreFileSizeSignal();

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
