// vx-util check, the host's own files: user.ctl (a plain file of whole
// records; users the start-up search can never reach, HashCodes shared by two
// users) and files.ctl (a plain file of whole records; library files missing
// or of another size than their record says). Every host file is looked at
// before it is opened, so a FIFO is never opened and a device never read.
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostfiles/recordfile.h"
#include "platform/cp437.h"
#include "platform/dirops.h"
#include "platform/hostpath.h"
#include "util/check.h"

namespace vx::util::check {
namespace {

// One user as the checks need it.
struct UserEntry {
  std::string field;   // the whole 31-byte Name, upper-cased (what the search looks in)
  std::string search;  // the name as typed at sign-in: up to its NUL, upper-cased, no trailing blanks
  std::string name;    // the name up to its NUL, for the messages
  int16_t hash = 0;
};

// The first record whose whole Name field holds each user's search text:
// every distinct search text is a key, and each record's field is tried at
// every position for every length a search text has, so the cost is the
// number of users times a few hundred short look-ups, never users squared.
std::vector<int> FirstHolders(const std::vector<UserEntry>& users) {
  std::unordered_map<std::string_view, int> holder;
  std::vector<size_t> lengths;
  for (const UserEntry& u : users) {
    if (u.search.empty()) continue;
    holder.emplace(u.search, -1);
    if (std::find(lengths.begin(), lengths.end(), u.search.size()) == lengths.end())
      lengths.push_back(u.search.size());
  }
  for (size_t i = 0; i < users.size(); ++i) {
    const std::string_view field = users[i].field;
    for (size_t len : lengths)
      for (size_t at = 0; at + len <= field.size(); ++at) {
        auto it = holder.find(field.substr(at, len));
        if (it != holder.end() && it->second < 0) it->second = int(i);
      }
  }
  std::vector<int> first(users.size(), -1);
  for (size_t j = 0; j < users.size(); ++j)
    if (!users[j].search.empty()) first[j] = holder[users[j].search];
  return first;
}

// user-unreachable and user-duplicate-hash over the users read.
void ReportUsers(const std::vector<UserEntry>& users, const std::string& path, Sink& sink) {
  const std::vector<int> first = FirstHolders(users);
  std::unordered_map<int16_t, size_t> byHash;
  for (size_t j = 0; j < users.size(); ++j) {
    const UserEntry& u = users[j];
    if (u.search.empty()) continue;  // a record without a name is no one's
    if (first[j] >= 0 && size_t(first[j]) < j) {
      const UserEntry& h = users[size_t(first[j])];
      sink.Add({"user-unreachable", Severity::Error, path, int64_t(j),
                "\"" + Shown(u.name) + "\" can never sign in under that name: the start-up search "
                "finds record " + std::to_string(first[j]) + " (\"" + Shown(h.name) + "\") first"});
    }
    auto [it, fresh] = byHash.emplace(u.hash, j);
    if (!fresh) {
      sink.Add({"user-duplicate-hash", Severity::Error, path, int64_t(j),
                "\"" + Shown(u.name) + "\" has HashCode " + std::to_string(u.hash) +
                    ", as record " + std::to_string(it->second) + " (\"" +
                    Shown(users[it->second].name) +
                    "\") has: the two users share their last-read pointers in every area"});
    }
  }
}

// FilePath and FileSpec joined by one backslash.
std::string LibraryPath(const FileRecord& r) {
  std::string dir = FieldText(r.FilePath);
  const std::string spec = FieldText(r.FileSpec);
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  return dir + spec;
}

}  // namespace

std::optional<std::string> NotPlainAt(const std::string& hostPath, const Env& env) {
  try {
    switch (KindOfTarget(MapHostPath(hostPath, env))) {
      case TargetKind::Missing:
      case TargetKind::File: return std::nullopt;
      case TargetKind::Directory: return "a directory";
      case TargetKind::Fifo: return "a FIFO";
      case TargetKind::Device: return "a device";
      case TargetKind::Socket: return "a socket";
      case TargetKind::LinkLoop: return "a link that leads round in a loop";
    }
  } catch (const RuntimeError&) {
    // A path that cannot be looked at: the open that follows reports it.
  }
  return std::nullopt;
}

Opened OpenToRead(const std::string& hostPath, const Env& env, Sink& sink) {
  Opened o;
  if (std::optional<std::string> what = NotPlainAt(hostPath, env)) {
    o.notPlain = true;
    o.what = *what;
    return o;
  }
  try {
    o.file = HostFile::Open(hostPath, Access::TextInputDenyWrite, env);
  } catch (const RuntimeError& e) {
    if (e.code == err::kAccess) o.notPlain = true;  // replaced since it was looked at
    else if (NotThere(e.code)) o.missing = true;
    else sink.Failure(e, hostPath);
  }
  return o;
}

void ReportNotPlain(Sink& sink, const std::string& hostPath, const std::string& what,
                    const std::string& stops) {
  sink.Add({"file-not-plain", Severity::Error, hostPath, std::nullopt,
            (what.empty() ? std::string("not a plain file") : what + ", not a plain file") + ": " +
                stops + " with error 75"});
}

void ReportPartialRecord(Sink& sink, const char* code, const std::string& hostPath,
                         const char* name, int64_t length, int64_t recordSize,
                         int64_t firstRecord) {
  const int64_t partial = length % recordSize;
  if (partial == 0) return;
  sink.Add({code, Severity::Error, hostPath, length / recordSize + firstRecord,
            std::string(name) + " is " + std::to_string(length) + " bytes, " +
                std::to_string(partial) + " past its last whole record: a record the board "
                "appends now lies off the " + std::to_string(recordSize) +
                "-byte grid and is read wrong"});
}

// A missing user.ctl holds no user (the host's binary open creates it
// empty), so every pointer record is then without an owner. One that is not
// a plain file holds no one known: vx cannot start on it.
UserHashes CheckUsers(const Host& host, bool report, Sink& sink) {
  UserHashes out;
  const std::string path = host.paths.GTPATH + "\\user.ctl";
  Opened f = OpenToRead(path, host.env, sink);
  if (f.notPlain && report) ReportNotPlain(sink, path, f.what, "vx stops at start-up");
  if (!f.file) {
    out.known = f.missing;
    return out;
  }
  std::vector<UserEntry> users;
  int64_t length = 0;
  try {
    length = f.file->Length();
    ScanRecords(*f.file, UserRecord::kSize, true, [&](int64_t, std::span<const uint8_t> b) {
      const UserRecord r = DecodeUserRecord(b.first<UserRecord::kSize>());
      UserEntry u;
      u.field = UpperCp437Text(FieldBytes(r.Name));
      u.name = FieldText(r.Name);
      u.search = UpperCp437Text(RTrim(u.name));
      u.hash = r.HashCode;
      users.push_back(std::move(u));
      return false;
    });
  } catch (const RuntimeError& e) {
    sink.Failure(e, path);
    return out;
  }
  f.file->Close();
  out.known = true;
  for (const UserEntry& u : users) out.codes.insert(u.hash);
  if (!report) return out;
  ReportPartialRecord(sink, "user-partial-record", path, "user.ctl", length, UserRecord::kSize, 0);
  ReportUsers(users, path, sink);
  return out;
}

// files.ctl is read whole and closed before the library files are looked
// at, one at a time. A record whose Deleted byte is 1 is not checked.
void CheckLibrary(const Host& host, Sink& sink, ProgressLine& progress) {
  const std::string path = host.paths.GTPATH + "\\files.ctl";
  Opened f = OpenToRead(path, host.env, sink);
  if (f.notPlain) ReportNotPlain(sink, path, f.what, "the file library view stops");
  if (!f.file) return;  // no files.ctl: no library
  std::vector<FileRecord> records;
  int64_t length = 0;
  try {
    length = f.file->Length();
    records = ReadFileRecords(*f.file, std::numeric_limits<size_t>::max());
  } catch (const RuntimeError& e) {
    sink.Failure(e, path);
    return;
  }
  f.file->Close();
  ReportPartialRecord(sink, "library-partial-record", path, "files.ctl", length, FileRecord::kSize, 1);
  for (size_t i = 0; i < records.size(); ++i) {
    const FileRecord& r = records[i];
    const int64_t number = int64_t(i) + 1;  // numbered from 1, as the file library view shows them
    if (i % 64 == 0 && progress.Due())
      progress.Draw("files.ctl record " + std::to_string(number) + " of " + std::to_string(records.size()));
    if (r.Deleted == 1) continue;
    const std::string file = LibraryPath(r);
    Opened lib = OpenToRead(file, host.env, sink);
    if (!lib.file) {
      if (lib.missing)
        sink.Add({"library-file-missing", Severity::Error, path, number,
                  "\"" + Shown(FieldText(r.FileSpec)) + "\" is not at " + Shown(file) +
                      ": a caller who downloads it gets nothing"});
      else if (lib.notPlain)
        sink.Add({"library-file-missing", Severity::Error, path, number,
                  "\"" + Shown(FieldText(r.FileSpec)) + "\" at " + Shown(file) + " is " +
                      (lib.what.empty() ? std::string("not a plain file") : lib.what + ", not a plain file") +
                      ": a caller who downloads it gets nothing"});
      continue;
    }
    const int64_t size = lib.file->Length();
    if (size != r.FileSize)
      sink.Add({"library-size-differs", Severity::Warning, path, number,
                Shown(file) + " holds " + std::to_string(size) + " bytes, the record says " +
                    std::to_string(r.FileSize) + ": the library lists a wrong size"});
  }
}

}  // namespace vx::util::check
