// vx-util check: what the checks of the areas and of the host's own files
// share. A finding names its code, severity, area, file and record; the sink
// prints each one as it comes and keeps the counts for the summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/error.h"
#include "platform/file.h"
#include "util/progress.h"
#include "util/util.h"

namespace vx::util::check {

enum class Severity { Error, Warning };

struct Finding {
  std::string code;                // "ctl-numbering", ...
  Severity severity = Severity::Error;
  std::string file;                // DOS path, as the host names it
  std::optional<int64_t> record;   // record number in a record file, message number in a .MES file
  std::string message;             // UTF-8: what is wrong and what it means for the board
};

// Counts of one part of the tree (an area, or the host's own files).
struct Tally {
  int errors = 0;
  int warnings = 0;
};

// Where findings go: printed at once (a line, or a JSON object with --json),
// counted per part. A file that exists but cannot be read is a failure: its
// line goes to stderr and the first one's error number becomes the exit
// status, since the check of that file did not happen.
class Sink {
 public:
  Sink(Io& io, bool json) : io_(io), json_(json) {}
  // The part that the next findings belong to: an area (1, 2, ...) or 0 for
  // the host's own files (user.ctl, files.ctl).
  void SetArea(int area) { area_ = area; }
  void Add(Finding f);
  void Failure(const RuntimeError& e, std::string_view hostPath);
  const Tally& TallyOf(int area) const;
  Tally Total() const;
  int FirstFailure() const { return firstFailure_; }
  int Failures() const { return failures_; }
  bool Json() const { return json_; }
  Io& io() { return io_; }

 private:
  Io& io_;
  bool json_;
  int area_ = 0;
  Tally tallies_[kMaxAreas + 1] = {};
  int firstFailure_ = 0;
  int failures_ = 0;
};

// The HashCodes of user.ctl (empty and unknown when the file could not be read).
struct UserHashes {
  bool known = false;
  std::unordered_set<int16_t> codes;
};

// Reads user.ctl once: its HashCodes, and, when report is set, the findings
// user-unreachable and user-duplicate-hash.
UserHashes CheckUsers(const Host& host, bool report, Sink& sink);
// files.ctl: library-file-missing and library-size-differs.
void CheckLibrary(const Host& host, Sink& sink, ProgressLine& progress);
// One area: message.ctl, its text files and user_msg.ctl.
void CheckArea(const Host& host, int area, const UserHashes& users, Sink& sink,
               ProgressLine& progress);

// A host file opened by OpenToRead, or why there is none.
struct Opened {
  std::optional<HostFile> file;  // open to read, others may read, not write
  bool missing = false;          // nothing there (a missing file or directory)
  bool notPlain = false;         // something else than a plain file is there
  std::string what;              // what it is ("a FIFO", ...; "" when not known)
};
// Opens a host file to read, denying others write, without creating it. What
// is at the path is looked at first (NotPlainAt), so a FIFO is never opened
// and a device never read. A failure other than "not there" (held by the
// board, no permission) is reported to the sink and gives no file.
Opened OpenToRead(const std::string& hostPath, const Env& env, Sink& sink);
// What is at a host path instead of a plain file ("a directory", "a FIFO",
// "a device", "a socket", "a link that leads round in a loop"), links
// followed, without opening it; nullopt for a plain file, for nothing there
// and for a path that cannot be looked at (the open reports that).
std::optional<std::string> NotPlainAt(const std::string& hostPath, const Env& env);
// file-not-plain: vx opens hostPath as a plain file and stops with error 75
// on what is there instead; stops says where ("the reader stops ... on area 2").
void ReportNotPlain(Sink& sink, const std::string& hostPath, const std::string& what,
                    const std::string& stops);
// A record file whose length is not a whole number of records: code (the
// file's ...-partial-record) at the record where the partial one starts,
// counted from firstRecord; nothing for a file of whole records.
void ReportPartialRecord(Sink& sink, const char* code, const std::string& hostPath,
                         const char* name, int64_t length, int64_t recordSize,
                         int64_t firstRecord);
// True for the errors of a file or directory that is not there as a plain
// file (missing, a missing directory or drive, a directory, a bad name).
bool NotThere(int code);

}  // namespace vx::util::check
