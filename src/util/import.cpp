// vx-util import: the messages of an mbox (or of one message) appended to an
// area in file order through the screens' save, a round of text files at a
// time (ops::AppendMessages), with the text stored as it came: no border
// line, no title line. The header is filled from the mail's fields: the
// names from From and To, the topic from Subject, date and time from Date in
// local time; the text from the first text/plain part in the PC character
// set. What vx-util export adds for its own (the X-Veltrix headers) brings
// back the flags, an unreadable stored date and the stored text itself, so
// an export imported again gives the same messages.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <unordered_map>

#include "hostfiles/areapaths.h"
#include "hostfiles/fields.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "ops/flags.h"
#include "ops/header.h"
#include "ops/save.h"
#include "ops/text.h"
#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/localtime.h"
#include "platform/plaintext.h"
#include "util/area_read.h"
#include "util/dates.h"
#include "util/json.h"
#include "util/mailtext.h"
#include "util/mbox.h"
#include "util/mime.h"
#include "util/options.h"
#include "util/progress.h"
#include "util/util.h"

namespace vx::util {
namespace {

// An input larger than this is refused before it is read into messages.
constexpr size_t kMaxInputBytes = size_t(1) << 30;
constexpr int kTopicLength = 30;

struct ImportOptions {
  std::string area, file;
  bool dryRun = false, skipExisting = false, json = false;
};

ImportOptions ParseImport(const Args& args) {
  ImportOptions o;
  CommandLine()
      .Flag({"--dry-run"}, o.dryRun)
      .Flag({"--skip-existing"}, o.skipExisting)
      .Flag({"--json"}, o.json)
      .Required("area", o.area)
      .Required("file", o.file)
      .Read(args);
  return o;
}

// The input's bytes, whole: FILE, or standard input for "-".
std::string ReadInput(const std::string& file, Io& io) {
  std::ifstream f;
  std::istream* in = &io.in;
  if (file != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
      ThrowFileError(err::kAccess, file, "is a directory", "cannot read " + file);
    errno = 0;
    f.open(file, std::ios::binary);
    if (!f) {
      const int e = errno ? errno : ENOENT;
      ThrowFileError(ErrnoToError(e), file, std::strerror(e), file);
    }
    in = &f;
  }
  std::string bytes;
  char buf[1 << 16];
  while (in->read(buf, sizeof buf) || in->gcount() > 0) {
    bytes.append(buf, size_t(in->gcount()));
    if (bytes.size() > kMaxInputBytes) throw UsageError(file + " is larger than 1 GiB");
  }
  if (in->bad()) ThrowFileError(err::kDeviceIO, file, "read failed", "cannot read " + file);
  return bytes;
}

// Lines of a text (LF or CR LF ends; a last line without an end counts).
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = end + 1;
  }
  return lines;
}

// A header text fit for a record field: a TAB (left by unfolding) becomes a
// blank, other control bytes go, blanks around it go.
std::string FieldClean(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\t') out += ' ';
    else if (b >= 32 && b != 127) out += c;
  }
  const size_t start = out.find_first_not_of(' ');
  return start == std::string::npos ? "" : RTrim(std::string_view(out).substr(start));
}

// One message of the input as the import will save it, or why it will not.
struct Incoming {
  int entry = 0;  // its place in the input, from 1
  int line = 1;   // the input line it starts at
  std::string messageId;
  std::vector<std::string> parents;  // In-Reply-To, then References nearest first
  std::string subjectUtf8;           // to name it in a line
  std::string skipped;               // why it is not imported ("" when it is)
  int unmappable = 0;                // "?" put in for characters the PC set lacks
  int markers = 0;                   // text lines whose Ctrl-X became a blank
  ops::NewMessage msg;
};

// Turns mail messages into records and texts.
class Reader {
 public:
  Reader(const MsgHeader& templ, Io& io) : template_(templ), io_(io) {
    // Links and flags come from the mail alone; a message comes in live.
    template_.Deleted = 0;
    template_.MsgFlags = 0;
    template_.PermPvt = 0;
    template_.Rcvd = 0;
    template_.Reply1 = template_.Reply2 = template_.Reply3 = template_.OrigMsg = 0;
  }

  Incoming Read(const MailEntry& entry, int index) {
    Incoming in;
    in.entry = index;
    in.line = entry.line;
    const MailPart part = ParseMailPart(entry.bytes);
    const MailFields& f = part.header;
    if (const std::string* id = f.Find("Message-ID")) {
      const std::vector<std::string> ids = MessageIdsOf(*id);
      if (!ids.empty()) in.messageId = ids.front();
    }
    if (const std::string* s = f.Find("Subject")) {
      int ignored = 0;
      in.subjectUtf8 = Cp437ToUtf8(FieldClean(DecodeHeaderText(*s, conv_, ignored)));
    }
    if (!part.startsWithField) {
      in.skipped = "not a mail message (no header field at its start)";
      return in;
    }
    const std::optional<TextPart> text = FirstTextPart(part);
    if (!text) {
      in.skipped = "no text/plain part";
      return in;
    }
    const bool own = f.Find("X-Veltrix-Number") != nullptr;
    MsgHeader& h = in.msg.header;
    h = template_;
    SetField(h.Sender, Name(f.Find("From"), own, "", in.unmappable));
    SetField(h.Addressee, Name(f.Find("To"), own, "All", in.unmappable));
    const std::string* subject = f.Find("Subject");
    const std::string topic = subject ? FieldClean(DecodeHeaderText(*subject, conv_, in.unmappable)) : "";
    SetFieldNulPadded(h.Topic, topic.substr(0, kTopicLength));
    Stamp(f, h, in.unmappable);
    Flags(f.Find("X-Veltrix-Flags"), h);
    in.msg.lines = Text(*text, own ? f.Find("X-Veltrix-Raw") : nullptr, in.unmappable);
    in.markers = ops::NeutraliseMarkers(in.msg.lines);
    for (const char* name : {"In-Reply-To", "References"}) {
      const std::string* v = f.Find(name);
      if (!v) continue;
      std::vector<std::string> ids = MessageIdsOf(*v);
      if (std::string(name) == "References") std::reverse(ids.begin(), ids.end());
      for (const std::string& id : ids)
        if (std::find(in.parents.begin(), in.parents.end(), id) == in.parents.end())
          in.parents.push_back(id);
    }
    return in;
  }

 private:
  // A sender or addressee: the display name, else the address's local part,
  // capitalised as the entry form capitalises a typed name. An export of our
  // own holds the stored names as they are (an empty one as a bare
  // address): they are kept exactly.
  std::string Name(const std::string* value, bool own, const char* missing, int& unmappable) {
    if (!value) return missing;
    const MailAddress a = ParseMailbox(*value);
    const std::string display = FieldClean(DecodeHeaderText(a.displayName, conv_, unmappable));
    if (own) return display;
    const std::string name =
        display.empty() ? FieldClean(DecodeHeaderText(a.localPart, conv_, unmappable)) : display;
    return RTrim(ops::ProperName(name));
  }

  // Date, MsgTime and Weekday: the stored texts an export of ours marked as
  // unreadable, else the Date field in local time, else the clock.
  void Stamp(const MailFields& f, MsgHeader& h, int& unmappable) {
    if (const std::string* bad = f.Find("X-Veltrix-Bad-Date"); bad && f.Find("X-Veltrix-Number")) {
      const std::string v = FieldClean(DecodeHeaderText(*bad, conv_, unmappable));
      const size_t blank = v.rfind(' ');
      std::string date = blank == std::string::npos ? v : RTrim(v.substr(0, blank));
      std::string time = blank == std::string::npos ? "" : v.substr(blank + 1);
      if (blank == std::string::npos && ParseMsgTime(v) && !ParseMsgDate(v)) std::swap(date, time);
      SetField(h.Date, date);
      SetField(h.MsgTime, time);
      h.Weekday = 0;
      return;
    }
    const std::string* date = f.Find("Date");
    const std::optional<int64_t> at = date ? ParseMailDate(*date) : std::nullopt;
    const ops::Stamp stamp = ops::StampOf(at ? LocalDateTimeAt(*at) : NowOf(io_));
    SetField(h.Date, stamp.date);
    SetField(h.MsgTime, stamp.time);
    h.Weekday = stamp.weekday;
  }

  // The flags an export of ours wrote: S sticky, P private, N no-kill, R
  // received (K is not taken: an imported message is live).
  static void Flags(const std::string* letters, MsgHeader& h) {
    if (!letters) return;
    for (char c : *letters) {
      if (c == 'S') h.MsgFlags = 1;
      if (c == 'P') h.PermPvt = 1;
      if (c == 'N') h.PermPvt = 2;
      if (c == 'R') h.Rcvd = 33;
    }
  }

  // The text lines in CP437. The stored text an export of ours kept
  // (X-Veltrix-Raw) is taken when it reads as the body does, so an edited
  // body is never undone by a stale copy; it never brings a byte 26 or a
  // line break inside a line.
  std::vector<std::string> Text(const TextPart& part, const std::string* raw, int& unmappable) {
    if (raw) {
      const std::string stored = DecodeBase64(*raw);
      std::vector<std::string> lines;
      bool fits = stored.empty() || (stored.size() >= 2 && stored.compare(stored.size() - 2, 2, "\r\n") == 0);
      for (size_t pos = 0; fits && pos < stored.size();) {
        const size_t end = stored.find("\r\n", pos);
        lines.push_back(stored.substr(pos, end - pos));
        pos = end + 2;
      }
      const std::vector<std::string> body = SplitLines(part.bytes);
      fits = fits && lines.size() == body.size();
      for (size_t i = 0; fits && i < lines.size(); ++i)
        fits = lines[i].find_first_of(std::string("\n\x1a", 2)) == std::string::npos &&
               PlainTextLine(lines[i]) == body[i];
      if (fits) return lines;
    }
    std::vector<std::string> lines = SplitLines(ToCp437(part.charset, part.bytes, conv_, unmappable));
    // NUL would cut a line and a byte 26 end the file for every reader.
    for (std::string& l : lines)
      for (char& c : l)
        if (c == '\0' || c == '\x1a') {
          c = '?';
          ++unmappable;
        }
    return lines;
  }

  MsgHeader template_;
  Io& io_;
  Cp437Converter conv_;
};

// Record 0 of the area, read (deny write) without creating a missing file.
MsgHeader ReadTemplate(const AreaFiles& area, const Env& env) {
  HostFile f = OpenCtlToRead(area.ctlFile, env);
  if (f.Length() < int64_t(MsgHeader::kSize))
    throw RuntimeError(err::kBadRecord, "message.ctl has no area header record");
  return ReadMsgHeader(f, 0);
}

// The key --skip-existing compares first: sender, date, time and topic.
std::string SameMessageKey(const MsgHeader& h) {
  std::string k = RTrim(FieldText(h.Sender));
  for (const std::string& part : {RTrim(FieldText(h.Date)), RTrim(FieldText(h.MsgTime)), RTrim(FieldText(h.Topic))})
    k += '\0' + part;
  return k;
}

// The live messages already in the area by their key, with their texts
// read when a key matches (each .MES file once).
class Existing {
 public:
  Existing(const AreaFiles& area, const AreaRecords& records, const Env& env)
      : area_(area), env_(env) {
    for (const MsgHeader& h : records.messages)
      if (!IsKilled(h) && HasTextFile(h.MsgNum)) byKey_[SameMessageKey(h)].push_back(h.MsgNum);
  }
  // The number of a message with the same key and text, or 0.
  int Find(const ops::NewMessage& m) {
    auto it = byKey_.find(SameMessageKey(m.header));
    if (it == byKey_.end()) return 0;
    for (int n : it->second) {
      const std::vector<MesLine>* lines = TextOf(n);
      if (lines && SameText(*lines, m.lines)) return n;
    }
    return 0;
  }

 private:
  static bool SameText(const std::vector<MesLine>& stored, const std::vector<std::string>& lines) {
    if (stored.size() != lines.size()) return false;
    for (size_t i = 0; i < lines.size(); ++i)
      if (stored[i].Cut() || stored[i].text != lines[i]) return false;
    return true;
  }
  const std::vector<MesLine>* TextOf(int n) {
    const int file = FileNumber(n);
    auto it = files_.find(file);
    if (it == files_.end()) {
      MesScan scan;
      try {
        scan = ScanMesFile(AreaPaths::OfMessageCtl(area_.ctlFile).Mes(n), file, env_, kShownLineBytes);
      } catch (const RuntimeError&) {
        // A text file that cannot be read holds no text to compare with.
      }
      it = files_.emplace(file, std::move(scan)).first;
    }
    const MesBlock* b = it->second.BlockOf(n);
    return b ? &b->lines : nullptr;
  }

  const AreaFiles& area_;
  const Env& env_;
  std::unordered_map<std::string, std::vector<int>> byKey_;
  std::map<int, MesScan> files_;
};

// Who answers whom: a parent named by its message id, among the messages
// of this import (numbered as they are saved) or, in our id form, a message
// of this area.
class Threads {
 public:
  Threads(const AreaFiles& area, const AreaRecords& records) : tag_(area.tag) {
    for (const MsgHeader& h : records.messages) numbers_.insert(h.MsgNum);
  }
  void Named(const std::string& id, int number) {
    if (!id.empty()) byId_.emplace(id, number);
  }
  // The number of the first parent known now, or 0.
  int ParentOf(const Incoming& in) const {
    for (const std::string& id : in.parents) {
      auto it = byId_.find(id);
      if (it != byId_.end()) return it->second;
      if (const int n = OurForm(id); n > 0 && numbers_.count(n)) return n;
    }
    return 0;
  }

 private:
  // N for "<N.TAG@veltrix.invalid>" with this area's tag, else 0.
  int OurForm(const std::string& id) const {
    int n = 0;
    size_t i = 1;
    while (i < id.size() && id[i] >= '0' && id[i] <= '9' && n < 100000) n = n * 10 + (id[i++] - '0');
    return n > 0 && n <= 32767 && MessageId(n, tag_) == id ? n : 0;
  }

  std::string tag_;
  std::set<int> numbers_;
  std::unordered_map<std::string, int> byId_;
};

// One line (or JSON object) per message, and the summary.
class Printer {
 public:
  Printer(Io& io, const ImportOptions& opt, int area) : io_(io), opt_(opt), area_(area) {}

  void Message(int entry, const MsgHeader& h, const char* action, int number) {
    if (opt_.json) {
      JsonObject o;
      o.Int("area", area_).Int("entry", entry).Str("action", action).Int("number", number);
      if (std::string_view(action) != "existing") o.Int("orig", h.OrigMsg);
      o.Str("date", RTrim(PlainFieldText(h.Date)))
          .Str("sender", PlainFieldText(h.Sender))
          .Str("topic", PlainFieldText(h.Topic));
      io_.out << o.Line();
      return;
    }
    io_.out << action << '\t' << number << '\t' << RTrim(PlainFieldText(h.Date)) << '\t'
            << PlainFieldText(h.Sender) << '\t' << PlainFieldText(h.Topic) << '\n';
  }
  void Skipped(const Incoming& in) {
    io_.err << "vx-util import: entry " << in.entry << " (line " << in.line
            << (in.messageId.empty() ? "" : ", " + in.messageId)
            << (in.subjectUtf8.empty() ? "" : ", \"" + in.subjectUtf8 + "\"") << ") skipped: " << in.skipped
            << "\n";
    if (!opt_.json) return;
    JsonObject o;
    o.Int("area", area_).Int("entry", in.entry).Str("action", "skipped").Str("reason", in.skipped);
    o.Str("message_id", in.messageId).Str("subject", in.subjectUtf8);
    io_.out << o.Line();
  }

  struct Tally {
    int imported = 0, existing = 0, skipped = 0, unmappable = 0, markers = 0, filesWritten = 0;
    int first = 0, last = 0;
  };
  void Summary(const Tally& t) {
    if (opt_.json) {
      JsonObject o;
      o.Str("summary", "import").Int("area", area_).Bool("dry_run", opt_.dryRun);
      o.Int(opt_.dryRun ? "would_import" : "imported", t.imported)
          .Int("existing", t.existing)
          .Int("skipped", t.skipped)
          .Int("unmappable", t.unmappable)
          .Int("markers", t.markers)
          .Int("first", t.first)
          .Int("last", t.last)
          .Int("files_written", t.filesWritten);
      io_.out << o.Line();
      return;
    }
    io_.out << "area " << area_ << ": " << t.imported << (opt_.dryRun ? " would be imported" : " imported");
    if (t.imported > 0) io_.out << " (" << t.first << "-" << t.last << ")";
    io_.out << ", " << t.existing << " already there, " << t.skipped << " skipped, " << t.unmappable
            << " characters not in the PC character set";
    if (!opt_.dryRun) io_.out << ", " << t.filesWritten << " text files written";
    io_.out << "\n";
  }

 private:
  Io& io_;
  const ImportOptions& opt_;
  int area_;
};

// A reply whose original comes later in the input: linked once both are
// saved, through the one-record changes (the reply's OrigMsg, then the
// original's Reply slot), as a reply is linked after it is saved.
void LinkLater(const AreaFiles& area, int base, int reply, int orig, const Env& env) {
  int16_t origSet = 0;
  ops::ChangeMessageRecord(area.ctlFile, int64_t(reply - base) * int64_t(MsgHeader::kSize), int16_t(reply),
                           [&](MsgHeader& h) {
                             if (h.OrigMsg == 0) h.OrigMsg = int16_t(orig);
                             origSet = h.OrigMsg;
                           },
                           env);
  if (origSet != orig) return;
  ops::ChangeMessageRecord(area.ctlFile, int64_t(orig - base) * int64_t(MsgHeader::kSize), int16_t(orig),
                           [&](MsgHeader& h) { ops::TakeReplySlot(h, int16_t(reply)); }, env);
}

}  // namespace

int RunImport(const Args& args, const Env& env, Io& io) {
  const ImportOptions opt = ParseImport(args);
  const LoadedArea loaded(env, opt.area);
  const auto& [host, area, records] = loaded;
  const std::string input = ReadInput(opt.file, io);
  Reader reader(ReadTemplate(area, env), io);

  // Every message read and judged before anything is written.
  std::vector<Incoming> all;
  {
    const std::vector<MailEntry> entries = SplitMailInput(input);
    all.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) all.push_back(reader.Read(entries[i], int(i + 1)));
  }
  Printer print(io, opt, area.number);
  Printer::Tally tally;
  std::optional<Existing> existing;
  if (opt.skipExisting) existing.emplace(area, records, env);
  Threads threads(area, records);

  // The messages to save, in order, and each one's place in `all`.
  std::vector<ops::NewMessage> msgs;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < all.size(); ++i) {
    Incoming& in = all[i];
    tally.unmappable += in.unmappable;
    if (!in.skipped.empty()) {
      ++tally.skipped;
      print.Skipped(in);
      continue;
    }
    if (existing) {
      if (const int n = existing->Find(in.msg)) {
        ++tally.existing;
        threads.Named(in.messageId, n);
        print.Message(in.entry, in.msg.header, "existing", n);
        continue;
      }
    }
    tally.markers += in.markers;
    chosen.push_back(i);
    msgs.push_back(std::move(in.msg));
  }

  // Replies whose original comes later: (the reply's place, the original's).
  std::vector<std::pair<size_t, size_t>> later;
  std::unordered_map<std::string, size_t> placeOfId;
  for (size_t k = 0; k < chosen.size(); ++k)
    if (!all[chosen[k]].messageId.empty()) placeOfId.emplace(all[chosen[k]].messageId, k);
  auto numbered = [&](size_t k, ops::NewMessage& m) {
    const Incoming& in = all[chosen[k]];
    const int parent = threads.ParentOf(in);
    threads.Named(in.messageId, m.header.MsgNum);
    m.replyTo = int16_t(parent);
    m.header.OrigMsg = int16_t(parent);
    if (parent != 0) return;
    for (const std::string& id : in.parents) {
      auto it = placeOfId.find(id);
      if (it != placeOfId.end() && it->second > k) {
        later.emplace_back(k, it->second);
        break;
      }
    }
  };

  if (opt.dryRun) {
    const int firstNumber = records.NumberBase() + int(records.messages.size()) + 1;
    size_t fits = 0;
    for (size_t k = 0; k < msgs.size() && firstNumber + int(k) <= kMaxTextNumber; ++k, ++fits) {
      msgs[k].header.MsgNum = int16_t(firstNumber + int(k));
      numbered(k, msgs[k]);
      print.Message(all[chosen[k]].entry, msgs[k].header, "import", msgs[k].header.MsgNum);
    }
    tally.imported = int(fits);
    if (fits > 0) tally.first = firstNumber, tally.last = firstNumber + int(fits) - 1;
    print.Summary(tally);
    if (fits < msgs.size()) {
      io.err << "vx-util import: " << msgs.size() - fits
             << " message(s) would not fit: the area's numbers end at " << kMaxTextNumber << "\n";
      return err::kOverflow;
    }
    return tally.skipped > 0 ? kExitFindings : kExitOk;
  }

  ops::BatchOptions batch;
  batch.numbered = numbered;
  ops::BatchResult r;
  {
    ProgressLine progress(io, "vx-util import: ");
    const std::string total = std::to_string(msgs.size());
    batch.saved = [&](size_t first, const std::vector<ops::SaveResult>& results) {
      for (size_t j = 0; j < results.size(); ++j) {
        print.Message(all[chosen[first + j]].entry, msgs[first + j].header, "imported", results[j].number);
        if (tally.first == 0) tally.first = results[j].number;
        tally.last = results[j].number;
        ++tally.imported;
      }
      if (progress.Due()) progress.Draw(std::to_string(first + results.size()) + " of " + total + " messages");
    };
    r = ops::AppendMessages(area.directory, msgs, env, batch);
  }
  tally.filesWritten = r.filesWritten;
  for (const auto& [reply, orig] : later)
    if (reply < r.saved && orig < r.saved)
      LinkLater(area, records.NumberBase(), msgs[reply].header.MsgNum, msgs[orig].header.MsgNum, env);
  print.Summary(tally);
  if (tally.markers > 0)
    io.err << "vx-util import: " << tally.markers
           << " line(s) starting with Ctrl-X \"SOM\" saved with a blank in its place\n";
  if (r.status == ops::SaveStatus::RefusedHiddenData) {
    io.err << "vx-util import: " << msgs.size() - r.saved << " message(s) not saved: " << r.refusedMesHostPath
           << " holds text after its end mark (Ctrl-Z), where a new message would stay hidden;"
              " vx-util check names it\n";
    return kExitFindings;
  }
  return tally.skipped > 0 ? kExitFindings : kExitOk;
}

}  // namespace vx::util
