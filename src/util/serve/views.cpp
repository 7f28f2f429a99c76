// The newsgroups, the records and the articles of the board for the
// newsreader server, read from the host files for each command.
#include "util/serve/views.h"

#include <algorithm>

#include "hostfiles/recordfile.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/plaintext.h"
#include "util/mailtext.h"

namespace vx::util::serve {
namespace {

// Turns the areas of the message base into newsgroups and their message.ctl records into articles.
// A Board names the groups and resolves group names and message-ids. An AreaRecordsView then holds
// record headers with an index by number, built by Index from the whole file or from one reply
// chain, while Ends normally fills in just the water marks. The Reader's tests decide which
// records count as articles. ArticleMaker joins a record with its stored text and the view's reply
// links into a NewsArticle, which the functions at the end measure, search and render. It keeps
// references to the group and the view, so both must outlive it.
constexpr int kNumberOffset = 32768;  // a record's MsgNum plus this indexes byNumber_
constexpr int kMaxChain = 64;         // the reply chain's depth, as the article form follows it
constexpr int64_t kEndsBlock = 64;    // records read at a time from either end of message.ctl

// Capitals fail here, so GroupNameOf lowers a letter first. The dot fails too: a tag cannot add a
// component to the group name.
bool GroupChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// One wildmat pattern ("*" any run, "?" one character) against a name.
bool PatternMatches(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      // Remember the latest "*" and let it take nothing at first. An earlier "*" never needs
      // another try, as the latest can absorb whatever a longer run of the earlier one would.
      starP = pi++;
      starS = si;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the "*" takes one more character and the rest of the pattern starts over.
      // For "a*c" against "abcc" it takes "b", matches the first "c", finds a character left over,
      // then takes "bc" and matches the last one.
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// The header text a NewsArticle's head holds: the export's "\n" lines with
// CR LF ends.
void AppendCrLfLines(std::string& out, std::string_view lf) {
  for (size_t pos = 0; pos < lf.size();) {
    size_t end = lf.find('\n', pos);
    // A last line without "\n" still gets its CR LF, while a final "\n" adds no empty line: "A\nB"
    // and "A\nB\n" give the same text.
    if (end == std::string_view::npos) end = lf.size();
    out.append(lf.substr(pos, end - pos));
    out += "\r\n";
    pos = end + 1;
  }
}

// Each header field of a head in turn: its name and its value unfolded, CR,
// LF and TAB made blanks.
template <typename F>
void ForEachField(std::string_view head, F&& take) {
  std::string_view name;
  std::string value;
  bool open = false;
  // A field is handed over only once the next field line, or the end of the head, shows that no
  // continuation follows.
  auto flush = [&] {
    if (!open) return;
    for (char& c : value)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    take(name, value);
    open = false;
  };
  while (!head.empty()) {
    const size_t end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      // The continuation keeps its leading blank, so "a" followed by " b" unfolds to "a b".
      if (open) value += line;
      continue;
    }
    flush();
    const size_t colon = line.find(':');
    // The flush above has closed the previous field, so continuation lines after a line without a
    // name are dropped with it.
    if (colon == std::string_view::npos || colon == 0) continue;
    name = line.substr(0, colon);
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    value.assign(v);
    open = true;
  }
  flush();
}

}  // namespace

std::string NameKey(std::string_view cp437) { return UpperCp437Text(RTrim(cp437)); }

bool Reader::MayKnow(const MsgHeader& h) const {
  if (h.PermPvt != 1) return true;
  // Without this test a reader with no name would match a private record whose sender or addressee
  // is blank, as both keys would be empty.
  if (nameUpper.empty()) return false;
  return NameKey(FieldText(h.Sender)) == nameUpper || NameKey(FieldText(h.Addressee)) == nameUpper;
}

bool Reader::MaySee(const MsgHeader& h) const { return !IsKilled(h) && h.MsgNum >= 1 && MayKnow(h); }

// A tag "*C#" under the prefix "x" becomes "x.c_23": the "*" is dropped, the letter lowered and
// "#" written as its byte value 23 in hex.
std::string GroupNameOf(std::string_view prefix, const std::string& tag, int area) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string component;
  for (char c : tag) {
    if (c == '*') continue;
    const char l = static_cast<unsigned char>(c) < 0x80 ? LowerAscii(c) : c;
    if (GroupChar(l)) {
      component += l;
    } else {
      component += '_';
      // The cast to unsigned keeps the index within 0 to 15 for bytes from 128, which may be
      // negative as a char.
      component += kHex[uint8_t(c) >> 4];
      component += kHex[uint8_t(c) & 15];
    }
  }
  if (component.empty()) component = "area" + std::to_string(area);
  return std::string(prefix) + "." + component;
}

bool ValidPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 64) return false;
  // start is true while the current component has no character yet, which rejects ".a", "a..b" and
  // "a.".
  bool start = true;
  for (char c : prefix) {
    if (c == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    if (!GroupChar(c)) return false;
    start = false;
  }
  return !start;
}

Board::Board(const Env& env, std::string_view prefix) : host_(LoadHost(env)) {
  for (int n = 1; n <= int(host_.areas.size()); ++n) {
    Newsgroup g;
    g.area = n;
    g.files = AreaFilesOf(host_, n);
    g.name = GroupNameOf(prefix, g.files.tag, n);
    // Find sees just the groups of lower-numbered areas, as this one is not in the list yet. If
    // areas 1 and 2 both give "x.a", the second becomes "x.a-2".
    if (Find(g.name)) g.name += "-" + std::to_string(n);
    g.description = PlainField(RTrim(host_.areas[size_t(n - 1)].Description));
    groups_.push_back(std::move(g));
  }
}

// The pointer leads into groups_, which does not change after the constructor, so it holds for as
// long as the Board does.
const Newsgroup* Board::Find(std::string_view name) const {
  for (const Newsgroup& g : groups_)
    if (SameIgnoringCase(g.name, name)) return &g;
  return nullptr;
}

std::optional<std::pair<const Newsgroup*, int>> Board::FindMessageId(std::string_view id) const {
  // "<N.TAG@domain>": the number first; the id is ours when the export's form
  // of that number and a group's tag gives it back exactly.
  size_t i = 1;
  // At most six digits are read, so n cannot overflow before the range test. The first character
  // is skipped unchecked; the comparison of the whole id below covers it.
  int n = 0;
  while (i < id.size() && i < 7 && id[i] >= '0' && id[i] <= '9') n = n * 10 + (id[i++] - '0');
  if (i == 1 || i >= id.size() || id[i] != '.' || n < 1 || n > 32767) return std::nullopt;
  for (const Newsgroup& g : groups_)
    if (MessageId(n, g.files.tag) == id) return std::make_pair(&g, n);
  return std::nullopt;
}

AreaRecordsView AreaRecordsView::Whole(const AreaFiles& area, const Env& env, const Reader& reader) {
  AreaRecordsView v(reader);
  AreaRecords r = ReadAreaRecords(area.ctlFile, env);
  v.Index(std::move(r.messages), r.NumberBase());
  return v;
}

AreaRecordsView AreaRecordsView::Around(const AreaFiles& area, const Env& env, const Reader& reader,
                                        int64_t n) {
  AreaRecordsView v(reader);
  if (n < 1 || n > 32767) return v;
  HostFile f = OpenCtlToRead(area.ctlFile, env);
  const int64_t length = f.Length();
  const int base = ReadMsgHeader(f, 0).MsgNum;
  // Where the offset rule puts each number of the chain; any record not
  // there sends the command to the whole file.
  std::vector<MsgHeader> found;
  int cur = int(n);
  bool whole = false;
  for (int depth = 0; depth <= kMaxChain && cur >= 1; ++depth) {
    const int64_t offset = MsgOffset(cur, base);
    // For article n itself an offset outside the file means it may sit elsewhere, so the whole
    // file is read. For a later number it just ends the chain.
    if (offset < int64_t(MsgHeader::kSize) || offset + int64_t(MsgHeader::kSize) > length) {
      whole = depth == 0;
      break;
    }
    const MsgHeader h = ReadMsgHeader(f, offset);
    if (h.MsgNum != cur) {
      whole = true;
      break;
    }
    found.push_back(h);
    // Stops at a reply link back into the chain, including a record that names itself. Every
    // number in found is therefore distinct, which the index relies on.
    if (std::any_of(found.begin(), found.end(), [&](const MsgHeader& x) { return x.MsgNum == h.OrigMsg; }))
      break;
    cur = h.OrigMsg;
  }
  // Whole opens message.ctl itself, so this open ends first.
  f.Close();
  if (whole) return Whole(area, env, reader);
  // The chain's records sit at their offsets; indexing them alone gives the
  // same answers the whole file would for these numbers.
  v.Index(std::move(found), base);
  return v;
}

AreaRecordsView AreaRecordsView::Ends(const AreaFiles& area, const Env& env, const Reader& reader) {
  AreaRecordsView v(reader);
  HostFile f = OpenCtlToRead(area.ctlFile, env);
  const int64_t count = f.Length() / int64_t(MsgHeader::kSize);  // record 0 included
  const int base = count > 0 ? ReadMsgHeader(f, 0).MsgNum : 0;
  std::optional<int> low, high;
  for (int64_t i = 1; i < count && !low; ++i) {
    const MsgHeader h = ReadMsgHeader(f, i * int64_t(MsgHeader::kSize));
    if (reader.MaySee(h)) low = h.MsgNum;
    if (i >= kEndsBlock && !low) {
      // Far into the file without an article: the rest needs every record.
      f.Close();
      return Whole(area, env, reader);
    }
  }
  // Runs only when a lowest article was found; without one there is no highest to look for.
  for (int64_t i = count - 1; low && i >= 1 && !high; --i) {
    const MsgHeader h = ReadMsgHeader(f, i * int64_t(MsgHeader::kSize));
    if (reader.MaySee(h)) high = h.MsgNum;
    if (count - i >= kEndsBlock && !high) {
      f.Close();
      return Whole(area, env, reader);
    }
  }
  f.Close();
  if (low && high && *low <= *high) {
    v.low_ = *low;
    v.high_ = *high;
  } else {
    v.high_ = std::max(0, base);
    v.low_ = v.high_ + 1;
  }
  return v;
}

// The index of each number's record: the first record carrying it, or the
// one at the reader's offset for it when that one does; then the articles
// the reader may see, and the water marks.
void AreaRecordsView::Index(std::vector<MsgHeader> records, int numberBase) {
  records_ = std::move(records);
  // One slot for each value from -32768 to 32767, so a negative MsgNum in a record still indexes
  // inside the table.
  byNumber_.assign(size_t(2 * kNumberOffset), -1);
  for (size_t i = 0; i < records_.size(); ++i) {
    int32_t& at = byNumber_[size_t(records_[i].MsgNum + kNumberOffset)];
    if (at < 0) at = int32_t(i);
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    const int n = records_[i].MsgNum;
    // records_ leaves out the file's record 0, so entry i of a whole file lies at record i + 1.
    // This second pass lets the record at its proper offset replace an earlier duplicate of its
    // number.
    if (MsgOffset(n, numberBase) == int64_t(i + 1) * int64_t(MsgHeader::kSize))
      byNumber_[size_t(n + kNumberOffset)] = int32_t(i);
  }
  numbers_.clear();
  // Counting up through the numbers, not through the records, leaves numbers_ ascending and free
  // of duplicates, as InRange's binary searches need.
  for (int n = 1; n < kNumberOffset; ++n) {
    const int32_t at = byNumber_[size_t(n + kNumberOffset)];
    if (at >= 0 && reader_.MaySee(records_[size_t(at)])) numbers_.push_back(n);
  }
  if (!numbers_.empty()) {
    low_ = numbers_.front();
    high_ = numbers_.back();
  } else {
    high_ = std::max(0, numberBase);
    low_ = high_ + 1;
  }
}

const MsgHeader* AreaRecordsView::Record(int n) const {
  if (byNumber_.empty() || n <= -kNumberOffset || n >= kNumberOffset) return nullptr;
  const int32_t at = byNumber_[size_t(n + kNumberOffset)];
  return at < 0 ? nullptr : &records_[size_t(at)];
}

const MsgHeader* AreaRecordsView::Article(int64_t n) const {
  if (n < 1 || n >= kNumberOffset) return nullptr;
  const MsgHeader* h = Record(int(n));
  return h && reader_.MaySee(*h) ? h : nullptr;
}

std::optional<int> AreaRecordsView::OrigOf(int n) const {
  const MsgHeader* h = Record(n);
  // MayKnow rather than MaySee: a killed message still links its replies to the messages before
  // it.
  if (!h || !reader_.MayKnow(*h)) return std::nullopt;
  return h->OrigMsg;
}

std::vector<int> AreaRecordsView::InRange(int64_t low, int64_t high) const {
  auto from = std::lower_bound(numbers_.begin(), numbers_.end(), low);
  auto to = std::upper_bound(numbers_.begin(), numbers_.end(), high);
  // A reversed range puts from behind to. With articles 2, 5 and 9, the range 3 to 9 gives 5 and
  // 9, while 9 to 2 gives nothing.
  return from < to ? std::vector<int>(from, to) : std::vector<int>();
}

int64_t NewsArticle::Bytes() const {
  // The 2 is the empty line between head and body. A head of 100 bytes with the lines "ab" and ""
  // makes 100 + 2 + 4 + 2 = 108. Dots doubled by WireText are not counted.
  int64_t n = int64_t(head.size()) + 2;
  for (const std::string& l : body) n += int64_t(l.size()) + 2;
  return n;
}

ArticleMaker::ArticleMaker(const Newsgroup& group, const AreaRecordsView& records, const Env& env,
                           Instant now)
    : group_(group),
      records_(records),
      now_(now),
      texts_(group.files.ctlFile, env, [this](const RuntimeError& e) {
        // A missing text file is no failure. The callback holds this object's address, so the
        // maker must stay where it was built.
        if (e.code != err::kFileNotFound && e.code != err::kPathNotFound) failed_ = true;
      }) {}

NewsArticle ArticleMaker::Make(const MsgHeader& h) {
  Article a = MessageArticle(group_.files.tag, h, texts_.Find(h.MsgNum), 0, now_,
                                   [this](int n) { return records_.OrigOf(n); });
  NewsArticle out;
  out.number = h.MsgNum;
  out.messageId = MessageId(h.MsgNum, group_.files.tag);
  std::string& head = out.head;
  head.reserve(a.head.size() + 160);
  head += "Path: ";
  head += kPathIdentity;
  head += "!not-for-mail\r\n";
  AppendCrLfLines(head, a.head);
  head += "Newsgroups: " + group_.name + "\r\nXref: ";
  head += kPathIdentity;
  head += " " + group_.name + ":" + std::to_string(h.MsgNum) + "\r\nLines: " +
          std::to_string(a.body.size()) + "\r\n";
  // Moved only after the Lines field has taken the body's size.
  out.body = std::move(a.body);
  return out;
}

std::optional<std::string> FieldValue(const NewsArticle& a, std::string_view name) {
  if (SameIgnoringCase(name, ":bytes")) return std::to_string(a.Bytes());
  if (SameIgnoringCase(name, ":lines")) return std::to_string(a.body.size());
  std::optional<std::string> found;
  ForEachField(a.head, [&](std::string_view n, const std::string& v) {
    // The first field of a name wins when a head repeats it.
    if (!found && SameIgnoringCase(n, name)) found = v;
  });
  return found;
}

// A field the article lacks leaves its column empty, so later columns keep their places.
// ForEachField has made TABs in values blanks, so none can split a column.
std::string OverviewLine(const NewsArticle& a, int64_t shownNumber) {
  static constexpr std::string_view kFields[] = {"Subject", "From", "Date", "Message-ID", "References"};
  std::string values[5];
  bool seen[5] = {};
  ForEachField(a.head, [&](std::string_view n, const std::string& v) {
    for (size_t i = 0; i < 5; ++i)
      if (!seen[i] && SameIgnoringCase(n, kFields[i])) {
        values[i] = v;
        seen[i] = true;
      }
  });
  std::string line = std::to_string(shownNumber);
  for (const std::string& v : values) {
    line += '\t';
    line += v;
  }
  return line + "\t" + std::to_string(a.Bytes()) + "\t" + std::to_string(a.body.size()) + "\r\n";
}

std::string WireText(const NewsArticle& a, bool head, bool body) {
  std::string out;
  if (head) out += a.head;
  // The separating line belongs to neither part and appears only when both are sent.
  if (head && body) out += "\r\n";
  if (body)
    for (const std::string& l : a.body) {
      // A line ".x" goes out as "..x", so no body line can be taken for the lone "." that ends a
      // reply.
      if (!l.empty() && l[0] == '.') out += '.';
      out += l;
      out += "\r\n";
    }
  return out;
}

bool WildmatMatches(std::string_view wildmat, std::string_view name) {
  bool result = false;
  size_t start = 0;
  while (start <= wildmat.size()) {
    size_t comma = wildmat.find(',', start);
    if (comma == std::string_view::npos) comma = wildmat.size();
    std::string_view p = wildmat.substr(start, comma - start);
    const bool negated = !p.empty() && p[0] == '!';
    if (negated) p.remove_prefix(1);
    // Later patterns overrule earlier ones: for "x.*,!x.b" the name "x.b" is first accepted, then
    // excluded. A pattern that does not match leaves the result alone.
    if (PatternMatches(p, name)) result = !negated;
    start = comma + 1;
  }
  return result;
}

}  // namespace vx::util::serve
