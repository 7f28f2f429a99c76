// vx-util check: the host's files checked against each other. It only reads,
// one file at a time with the reader's sharing (deny write), each file once
// in large blocks, so it is safe beside the running board.
#include <algorithm>
#include <ostream>
#include <vector>

#include "util/check.h"
#include "util/json.h"
#include "util/options.h"

namespace vx::util {
namespace check {
namespace {

const char* SeverityName(Severity s) { return s == Severity::Error ? "error" : "warning"; }

// "1 error", "2 warnings".
std::string Count(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string TallyText(const Tally& t) {
  return Count(t.errors, "error") + ", " + Count(t.warnings, "warning");
}

JsonObject& TallyJson(JsonObject& o, const Tally& t) {
  return o.Int("errors", t.errors).Int("warnings", t.warnings);
}

}  // namespace

bool NotThere(int code) {
  return code == err::kFileNotFound || code == err::kPathNotFound || code == err::kAccess ||
         code == err::kBadName || code == err::kBadFileName;
}

void Sink::Add(Finding f) {
  Tally& t = tallies_[area_];
  (f.severity == Severity::Error ? t.errors : t.warnings) += 1;
  const std::string file = Shown(f.file);
  if (json_) {
    JsonObject o;
    if (area_ > 0) o.Int("area", area_);
    else o.Null("area");
    o.Str("file", file);
    if (f.record) o.Int("record", *f.record);
    else o.Null("record");
    o.Str("code", f.code).Str("severity", SeverityName(f.severity)).Str("message", f.message);
    io_.out << o.Line();
    return;
  }
  io_.out << SeverityName(f.severity) << " " << f.code << " "
          << (area_ > 0 ? "area " + std::to_string(area_) : std::string("host")) << " " << file;
  if (f.record) io_.out << " record " << *f.record;
  io_.out << ": " << f.message << "\n";
}

void Sink::Failure(const RuntimeError& e, std::string_view hostPath) {
  if (firstFailure_ == 0) firstFailure_ = ExitStatusOf(e);
  ++failures_;
  // A failure that names no file is given the file the check was reading.
  const std::string line =
      FailureLine(e).empty()
          ? "error " + std::to_string(e.code) + ": " + Shown(std::string(hostPath) + ": " + e.what())
          : ErrorLine(e);
  io_.err << "vx-util check: " << line << " (not checked)\n";
}

const Tally& Sink::TallyOf(int area) const { return tallies_[area]; }

Tally Sink::Total() const {
  Tally all;
  for (const Tally& t : tallies_) all.errors += t.errors, all.warnings += t.warnings;
  return all;
}

}  // namespace check

// Without AREA the whole tree is checked: user.ctl (read first, since the
// areas' pointers need its HashCodes), every area, then files.ctl. Named areas are checked alone (user.ctl is still read, for the
// owners of their pointers).
int RunCheck(const Args& args, const Env& env, Io& io) {
  bool json = false;
  std::vector<std::string> named;
  CommandLine().Flag({"--json"}, json).Rest(named).Read(args);
  const Host host = LoadHost(env);
  std::vector<int> areas;
  for (const std::string& a : named) {
    int n = ResolveArea(host, a);
    if (std::find(areas.begin(), areas.end(), n) == areas.end()) areas.push_back(n);
  }
  const bool whole = named.empty();
  if (whole)
    for (int n = 1; n <= int(host.areas.size()); ++n) areas.push_back(n);

  check::Sink sink(io, json);
  {
    ProgressLine progress(io, "vx-util check: ");
    sink.SetArea(0);
    const check::UserHashes users = check::CheckUsers(host, whole, sink);
    for (int n : areas) {
      sink.SetArea(n);
      check::CheckArea(host, n, users, sink, progress);
    }
    sink.SetArea(0);
    if (whole) check::CheckLibrary(host, sink, progress);
  }

  const check::Tally total = sink.Total();
  if (json) {
    std::string list = "[";
    for (int n : areas) {
      JsonObject o;
      o.Int("area", n).Str("tag", Shown(RTrim(host.areas[size_t(n - 1)].Tag)));
      list += (list.size() > 1 ? "," : "") + check::TallyJson(o, sink.TallyOf(n)).Text();
    }
    list += "]";
    JsonObject host0;
    JsonObject summary;
    summary.Str("summary", "total");
    check::TallyJson(summary, total)
        .Int("unreadable", sink.Failures())
        .Raw("areas", list)
        .Raw("host", check::TallyJson(host0, sink.TallyOf(0)).Text());
    io.out << summary.Line();
  } else {
    for (int n : areas)
      io.out << "area " << n << " (" << Shown(RTrim(host.areas[size_t(n - 1)].Tag))
             << "): " << check::TallyText(sink.TallyOf(n)) << "\n";
    if (whole) io.out << "host files: " << check::TallyText(sink.TallyOf(0)) << "\n";
    io.out << "total: " << check::TallyText(total);
    if (sink.Failures() > 0) io.out << ", " << check::Count(sink.Failures(), "file") << " not read";
    io.out << "\n";
  }
  if (sink.FirstFailure() != 0) return sink.FirstFailure();
  return total.errors + total.warnings > 0 ? kExitFindings : kExitOk;
}

}  // namespace vx::util
