// vx-util check, one message area: message.ctl (a plain file, record grid,
// numbering, field values, the template record, reply links), the .MES files
// of its GTMSGS directory (texts missing, doubled, orphaned, hidden or
// unended, killed texts kept) and user_msg.ctl (a plain file of whole
// records; pointers out of range, doubled or without a user). Every file is
// read once, whole, and closed before the next is opened.
#include <map>
#include <vector>

#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/dirops.h"
#include "util/area_read.h"
#include "util/check.h"

namespace vx::util::check {
namespace {

constexpr size_t kListed = 10;     // message numbers named in one finding

// What the area's message.ctl gave the later checks.
struct Ctl {
  std::string path;
  AreaRecords records;
  int numberBase = 0, first = 0, last = 0;
  // Whole records, the area header record included.
  int Count() const { return int(records.messages.size()) + 1; }
  const MsgHeader& At(int i) const { return i == 0 ? records.header : records.messages[size_t(i - 1)]; }
};

// "21, 22, 25" (and "and 4 more" past the first ten).
std::string NumberList(const std::vector<int>& numbers) {
  std::string out;
  for (size_t i = 0; i < numbers.size() && i < kListed; ++i)
    out += (i ? ", " : "") + std::to_string(numbers[i]);
  if (numbers.size() > kListed) out += " and " + std::to_string(numbers.size() - kListed) + " more";
  return out;
}

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int TwoDigits(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// "MM-DD-YY" in the first 8 bytes, the 9th a NUL (new messages) or a blank (replies).
bool GoodDate(const TextField<9>& d) {
  std::string_view s(d.data(), d.size());
  if (!Digits(s.substr(0, 2)) || s[2] != '-' || !Digits(s.substr(3, 2)) || s[5] != '-' ||
      !Digits(s.substr(6, 2)) || (s[8] != '\0' && s[8] != ' '))
    return false;
  const int month = TwoDigits(s.substr(0, 2)), day = TwoDigits(s.substr(3, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "HH:MM" and one NUL (or a blank).
bool GoodTime(const TextField<6>& t) {
  std::string_view s(t.data(), t.size());
  if (!Digits(s.substr(0, 2)) || s[2] != ':' || !Digits(s.substr(3, 2)) || (s[5] != '\0' && s[5] != ' '))
    return false;
  return TwoDigits(s.substr(0, 2)) <= 23 && TwoDigits(s.substr(3, 2)) <= 59;
}

// The one-byte fields and the date and time of one record, as a list of
// what is wrong ("" when all is well). Record 0 is the template of a new
// message: its flags and its Deleted byte are copied into every new one, its
// date and time never.
std::string BadFields(const MsgHeader& h, bool header) {
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : "; ") + s; };
  if (h.Deleted > 1) add("Deleted " + std::to_string(h.Deleted) + " (0 live, 1 killed)");
  if (h.MsgFlags > 1) add("MsgFlags " + std::to_string(h.MsgFlags) + " (0, or 1 sticky)");
  if (h.PermPvt > 2) add("PermPvt " + std::to_string(h.PermPvt) + " (0, 1 private, 2 no-kill)");
  if (header) return out;
  if (h.Weekday > 7) add("Weekday " + std::to_string(h.Weekday) + " (0 to 7)");
  if (!GoodDate(h.Date)) add("Date \"" + Shown(FieldText(h.Date)) + "\" (MM-DD-YY)");
  if (!GoodTime(h.MsgTime)) add("MsgTime \"" + Shown(FieldText(h.MsgTime)) + "\" (HH:MM)");
  return out;
}

// One finding for a run of records whose numbers are off by the same amount
// (a record lost or doubled shifts everything after it), not thousands.
void ReportNumbering(const Ctl& c, Sink& sink) {
  const int count = c.Count();
  for (int i = 1; i < count;) {
    const int delta = c.At(i).MsgNum - (c.numberBase + i);
    if (delta == 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < count && c.At(j + 1).MsgNum - (c.numberBase + j + 1) == delta) ++j;
    const std::string base = " (NumberBase " + std::to_string(c.numberBase) + " + record)";
    std::string what =
        i == j ? "record " + std::to_string(i) + " holds message " +
                     std::to_string(c.At(i).MsgNum) + " where message " +
                     std::to_string(c.numberBase + i) + " belongs" + base
               : "records " + std::to_string(i) + " to " + std::to_string(j) + " hold messages " +
                     std::to_string(c.At(i).MsgNum) + " to " + std::to_string(c.At(j).MsgNum) +
                     " where " +
                     std::to_string(c.numberBase + i) + " to " + std::to_string(c.numberBase + j) +
                     " belong" + base;
    sink.Add({"ctl-numbering", Severity::Error, c.path, i,
              what + ": the reader shows another message than the number asked for"});
    i = j + 1;
  }
}

// Field values and reply links of every record.
void ReportRecords(const Ctl& c, Sink& sink) {
  for (int i = 0; i < c.Count(); ++i) {
    const MsgHeader& h = c.At(i);
    if (std::string bad = BadFields(h, i == 0); !bad.empty())
      sink.Add({"ctl-field-value", Severity::Error, c.path, i,
                bad + ": the reader and the board take these fields for something else"});
    if (i == 0 && IsKilled(h))
      sink.Add({"ctl-template-killed", Severity::Warning, c.path, 0,
                "record 0, the template of new messages, has Deleted 1: a message entered on "
                "vx's screens copies it and is saved killed, never shown"});
    if (i == 0 || IsKilled(h)) continue;
    std::string links;
    const std::pair<const char*, int16_t> fields[] = {
        {"Reply1", h.Reply1}, {"Reply2", h.Reply2}, {"Reply3", h.Reply3}, {"OrigMsg", h.OrigMsg}};
    for (const auto& [name, v] : fields)
      if (v != 0 && (v < c.first || v > c.last))
        links += (links.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(v);
    if (!links.empty())
      sink.Add({"reply-link-broken", Severity::Error, c.path, i,
                links + " outside the area's messages " + std::to_string(c.first) + " to " +
                    std::to_string(c.last) + ": the link leads to no message"});
  }
}

// Reads message.ctl whole. False when the area has no usable control file
// (reported as area-missing, or as a failure).
bool ReadCtl(const Host& host, int area, Ctl& c, Sink& sink) {
  const AreaFiles a = AreaFilesOf(host, area);
  c.path = a.ctlFile;
  const std::string stops = "the reader stops on area " + std::to_string(area);
  if (std::optional<std::string> what = NotPlainAt(c.path, host.env)) {
    ReportNotPlain(sink, c.path, *what, stops);
    return false;
  }
  try {
    c.records = ReadAreaRecords(c.path, host.env);
  } catch (const RuntimeError& e) {
    if (!NotThere(e.code)) {
      sink.Failure(e, c.path);
      return false;
    }
    if (e.code == err::kAccess) {  // replaced since it was looked at
      ReportNotPlain(sink, c.path, "", stops);
      return false;
    }
    const bool noDir = e.code == err::kPathNotFound;
    const std::string& dir = a.directory;
    sink.Add({"area-missing", Severity::Error, noDir ? dir : c.path, std::nullopt,
              (noDir ? "the area directory " + Shown(dir) + " is not there"
                     : std::string("message.ctl is not there")) +
                  ": the reader cannot open area " + std::to_string(area)});
    return false;
  }
  const int64_t length = c.records.length;
  const int64_t whole = length / int64_t(MsgHeader::kSize);
  ReportPartialRecord(sink, "ctl-partial-record", c.path, "message.ctl", length, MsgHeader::kSize, 0);
  if (whole == 0) {
    sink.Add({"area-missing", Severity::Error, c.path, std::nullopt,
              "message.ctl holds no area header record: the reader cannot open area " +
                  std::to_string(area)});
    return false;
  }
  c.numberBase = c.records.NumberBase();
  c.first = c.records.First();
  c.last = c.records.Last();
  return true;
}

// The messages of one .MES file, by the numbers the records hold.
struct MesFile {
  std::string listedName;  // as the directory holds it; empty when the file is not there
  std::vector<int> live, killed;
};

// The blocks of one file against the records: duplicates, orphans, killed
// texts kept, live texts missing; then what lies past the readable text.
void ReportMesScan(const MesScan& scan, const MesFile& mf, const std::string& path,
                   const std::vector<uint8_t>& state, const Ctl& c, Sink& sink) {
  std::map<int, int64_t> firstAt;  // message number -> offset of its first block
  for (const MesBlock& b : scan.blocks) {
    const int n = b.number;
    if (!HasTextFile(n) || state[size_t(n)] == 0) {
      std::string why =
          n < 1 ? (b.digit == '\0' ? std::string("a marker without a digit names no message")
                                    : "a marker with the digit \"" + Shown(std::string(1, b.digit)) +
                                          "\" names no message")
          : n > c.last ? "the block of message " + std::to_string(n) +
                             " lies beyond the area's last message " + std::to_string(c.last)
                       : "the block of message " + std::to_string(n) + " has no record in message.ctl";
      sink.Add({"text-orphan", Severity::Warning, path, n >= 1 ? std::optional<int64_t>(n) : std::nullopt,
                why + " (byte " + std::to_string(b.offset) +
                    "): no reader shows it, and a message saved under that number later shows it"});
      continue;
    }
    auto [it, fresh] = firstAt.emplace(n, b.offset);
    if (!fresh) {
      sink.Add({"text-duplicate", Severity::Error, path, n,
                "a second block of message " + std::to_string(n) + " at byte " +
                    std::to_string(b.offset) + ": only the first, at byte " +
                    std::to_string(it->second) + ", is ever shown"});
      continue;
    }
    if (state[size_t(n)] == 2)
      sink.Add({"killed-text-kept", Severity::Warning, path, n,
                "message " + std::to_string(n) + " is killed but its text is still here (byte " +
                    std::to_string(b.offset) + "): space to reclaim"});
  }
  for (int n : mf.live)
    if (!firstAt.count(n))
      sink.Add({"text-missing", Severity::Error, path, n,
                "no block of live message " + std::to_string(n) +
                    " in this file: the reader shows \"Can not locate text\""});
  if (scan.eofAt >= 0 && scan.hiddenBytes > 0)
    sink.Add({"text-hidden-by-eof", Severity::Warning, path, std::nullopt,
              std::to_string(scan.hiddenBytes) + " bytes after the byte 26 at byte " +
                  std::to_string(scan.eofAt) +
                  ": no reader sees them, and no message can be saved in this file until they are "
                  "recovered (a kill keeps them as they are)"});
  if (scan.lastLineUnended)
    sink.Add({"text-no-line-end", Severity::Warning, path, std::nullopt,
              "the last line has no CR LF: the next block appended joins that line and its "
              "marker is lost"});
}

// The text files of the area: every file the records name and every .MES
// file the GTMSGS directory holds, each read once.
void CheckTexts(const Host& host, int area, const Ctl& c, Sink& sink, ProgressLine& progress) {
  // 0 no record holds the number, 1 a live one does, 2 only killed ones do.
  std::vector<uint8_t> state(kMaxTextNumber + 1, 0);
  std::map<int, MesFile> files;
  for (int i = 1; i < c.Count(); ++i) {
    const MsgHeader& h = c.At(i);
    const bool live = !IsKilled(h);
    if (!HasTextFile(h.MsgNum)) {
      if (live)
        sink.Add({"text-missing", Severity::Error, c.path, i,
                  "live message " + std::to_string(h.MsgNum) +
                      " can have no text file (text files hold messages 1 to 32767)"});
      continue;
    }
    uint8_t& s = state[size_t(h.MsgNum)];
    if (live) s = 1;
    else if (s == 0) s = 2;
  }
  for (int n = 1; n <= kMaxTextNumber; ++n) {
    if (state[size_t(n)] == 1) files[FileNumber(n)].live.push_back(n);
    if (state[size_t(n)] == 2) files[FileNumber(n)].killed.push_back(n);
  }
  const AreaPaths paths = AreaPaths::OfMessageCtl(c.path);
  const std::string gtmsgs = paths.Gtmsgs();
  try {
    for (const std::string& name : ListFiles(gtmsgs, "*.MES", host.env)) {
      const int f = FileNumberOfName(name);
      if (f > 0 && files[f].listedName.empty()) files[f].listedName = name;
    }
  } catch (const RuntimeError& e) {
    if (!NotThere(e.code)) {
      sink.Failure(e, gtmsgs);
      return;
    }
    std::vector<int> live;
    for (const auto& [f, mf] : files) live.insert(live.end(), mf.live.begin(), mf.live.end());
    if (!live.empty())
      sink.Add({"text-missing", Severity::Error, gtmsgs, std::nullopt,
                "the GTMSGS directory is not there: live messages " + NumberList(live) +
                    " have no text"});
    return;
  }
  size_t done = 0;
  for (const auto& [f, mf] : files) {
    if (done++ % 64 == 0 && progress.Due())
      progress.Draw("area " + std::to_string(area) + " of " + std::to_string(host.areas.size()) +
                    ", text file " + std::to_string(done) + " of " + std::to_string(files.size()));
    if (mf.listedName.empty()) {
      if (!mf.live.empty())
        sink.Add({"text-missing", Severity::Error, paths.Mes((f - 1) * 10 + 1),
                  mf.live.front(),
                  "the file is not there: live messages " + NumberList(mf.live) +
                      " have no text (the reader stops with error 53 on them)"});
      continue;
    }
    const std::string path = paths.InGtmsgs(mf.listedName);
    MesScan scan;
    try {
      scan = ScanMesFile(path, f, host.env);
    } catch (const RuntimeError& e) {
      sink.Failure(e, path);
      continue;
    }
    ReportMesScan(scan, mf, path, state, c, sink);
  }
}

// user_msg.ctl: each record's HashCode once, owned by a user, its PriorRead
// within the area. A missing file holds no pointer.
void CheckPointers(const Host& host, int area, const UserHashes& users, const Ctl& c, Sink& sink) {
  const std::string path = AreaPaths::Of(host.areas[size_t(area - 1)]).UserMsgCtl();
  Opened f = OpenToRead(path, host.env, sink);
  if (f.notPlain)
    ReportNotPlain(sink, path, f.what, "the reader stops on area " + std::to_string(area));
  if (!f.file) return;
  std::vector<UserMsgRecord> records;
  int64_t length = 0;
  try {
    length = f.file->Length();
    ScanRecords(*f.file, UserMsgRecord::kSize, false, [&](int64_t, std::span<const uint8_t> b) {
      records.push_back(DecodeUserMsgRecord(b.first<UserMsgRecord::kSize>()));
      return false;
    });
  } catch (const RuntimeError& e) {
    sink.Failure(e, path);
    return;
  }
  f.file->Close();
  ReportPartialRecord(sink, "pointer-partial-record", path, "user_msg.ctl", length,
                      UserMsgRecord::kSize, 0);
  std::map<int16_t, size_t> firstOf;
  for (size_t k = 0; k < records.size(); ++k) {
    const UserMsgRecord& r = records[k];
    const std::string hash = "HashCode " + std::to_string(r.HashCode);
    auto [it, fresh] = firstOf.emplace(r.HashCode, k);
    if (!fresh) {
      sink.Add({"pointer-duplicate", Severity::Warning, path, int64_t(k),
                hash + " has a record already (record " + std::to_string(it->second) +
                    "): this one is never read or written"});
      continue;
    }
    if (users.known && !users.codes.count(r.HashCode))
      sink.Add({"pointer-unknown-user", Severity::Warning, path, int64_t(k),
                hash + " belongs to no user of user.ctl: the record is never used"});
    if (r.PriorRead > c.last)
      sink.Add({"pointer-out-of-range", Severity::Error, path, int64_t(k),
                "PriorRead " + std::to_string(r.PriorRead) + " of " + hash +
                    " lies above the area's last message " + std::to_string(c.last) +
                    ": the reader opens the area past its end"});
    else if (r.PriorRead < c.numberBase)
      sink.Add({"pointer-out-of-range", Severity::Error, path, int64_t(k),
                "PriorRead " + std::to_string(r.PriorRead) + " of " + hash +
                    " lies below the area's NumberBase " + std::to_string(c.numberBase) +
                    ": the reader opens the area before its first record"});
  }
}

}  // namespace

void CheckArea(const Host& host, int area, const UserHashes& users, Sink& sink,
               ProgressLine& progress) {
  if (progress.Due())
    progress.Draw("area " + std::to_string(area) + " of " + std::to_string(host.areas.size()));
  Ctl c;
  if (!ReadCtl(host, area, c, sink)) return;
  ReportNumbering(c, sink);
  ReportRecords(c, sink);
  CheckTexts(host, area, c, sink, progress);
  CheckPointers(host, area, users, c, sink);
}

}  // namespace vx::util::check
