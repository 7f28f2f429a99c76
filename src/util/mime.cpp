// Reading mail messages: header fields, addresses, encoded words, dates and
// the text part. Every reader here is lenient: what cannot be read is left
// out or kept as written, so a damaged message still gives its text.
#include "util/mime.h"

#include <cctype>

#include "hostfiles/gtmdir.h"
#include "ops/text.h"
#include "platform/cp437.h"
#include "platform/localtime.h"

namespace vx::util {
namespace {

// Reads mail into header fields, text and dates, with text converted to code page 437.
// ParseMailPart splits the bytes into fields and body; FirstTextPart then walks the parts depth
// first, undoes the transfer encoding and returns the bytes with their charset name, which
// MailTextLines converts and cuts into lines. Header values have their own readers: PersonName
// takes the address apart before decoding its words, while MessageIdsOf and ParseMailDate work on
// the value as written. Characters lost in conversion are reported through the caller's unmappable
// counter.
constexpr int kMaxPartDepth = 32;

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, which keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The line at pos (without its LF or CR LF) and the position after it.
std::string_view LineAt(std::string_view text, size_t pos, size_t& next) {
  size_t end = text.find('\n', pos);
  // next lies beyond pos whenever pos is inside the text, even for an empty line, so loops that go
  // on from next come to an end.
  next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A field name: printable ASCII other than ":" and the blank, then ":".
size_t FieldNameLength(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  // Zero means no field: no name, or no colon right after it. "Subject: x" gives 7. Bytes from 128
  // up stop the scan whether char is signed or not, being either below the blank or above 126.
  return i > 0 && i < line.size() && line[i] == ':' ? i : 0;
}

bool ValidUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    size_t len = 0;
    // A zero length counts as invalid, which also keeps the loop from standing still. Empty text
    // is valid.
    if (ReadUtf8(s, cp, len) != Utf8Read::Char || len == 0) return false;
    s.remove_prefix(len);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The body parts between the boundary lines of a multipart body; the line
// end before a boundary line belongs to the boundary.
std::vector<std::string_view> MultipartBodies(std::string_view body, const std::string& boundary) {
  const std::string open = "--" + boundary;
  std::vector<std::string_view> parts;
  // npos means no boundary line has been seen yet, so the text before the first one goes into no
  // part.
  size_t partStart = std::string_view::npos;
  for (size_t pos = 0, next = 0; pos < body.size(); pos = next) {
    std::string_view line = LineAt(body, pos, next);
    if (line.compare(0, open.size(), open) != 0) continue;
    std::string_view rest = Trim(line.substr(open.size()));
    const bool close = rest == "--";
    // Other text after the boundary means a different, longer one: with boundary "b1", the line
    // "--b12" leaves "2" and is body text. Trailing blanks are allowed.
    if (!rest.empty() && !close) continue;
    if (partStart != std::string_view::npos) {
      size_t end = pos;
      // The comparison with partStart keeps an empty part empty when two boundary lines follow
      // each other directly.
      if (end > partStart && body[end - 1] == '\n') --end;
      if (end > partStart && body[end - 1] == '\r') --end;
      parts.push_back(body.substr(partStart, end - partStart));
    }
    // Whatever follows the closing boundary is ignored.
    if (close) return parts;
    partStart = next;
  }
  // A body cut short before its closing boundary keeps its last part.
  if (partStart != std::string_view::npos && partStart < body.size())
    parts.push_back(body.substr(partStart));
  return parts;
}

std::optional<TextPart> TextPartOf(const MailPart& part, int depth) {
  const ContentType ct = ParseContentType(part.header.Find("Content-Type"));
  if (ct.type == "multipart") {
    auto b = ct.params.find("boundary");
    // A multipart without a boundary cannot be split. The depth limit bounds the recursion on
    // nested parts: one found at depth 32 is not opened.
    if (b == ct.params.end() || b->second.empty() || depth >= kMaxPartDepth) return std::nullopt;
    // The first text/plain part in document order wins, however deeply it is nested; a branch
    // without one lets the search go on with its next sibling.
    for (std::string_view sub : MultipartBodies(part.body, b->second))
      if (auto found = TextPartOf(ParseMailPart(sub), depth + 1)) return found;
    return std::nullopt;
  }
  if (ct.type != "text" || ct.subtype != "plain") return std::nullopt;
  const std::string* cte = part.header.Find("Content-Transfer-Encoding");
  const std::string encoding = cte ? LowerText(Trim(*cte)) : "";
  TextPart t;
  // Only these two encodings are undone; with any other name, or none, the body is taken as it is.
  if (encoding == "quoted-printable") t.bytes = DecodeQuotedPrintable(part.body);
  else if (encoding == "base64") t.bytes = DecodeBase64(part.body);
  else t.bytes = std::string(part.body);
  auto cs = ct.params.find("charset");
  // ToCp437 treats "us-ascii" as no label at all, so a part without a charset gets its encoding
  // judged from its bytes.
  t.charset = cs == ct.params.end() || cs->second.empty() ? "us-ascii" : cs->second;
  return t;
}

// One RFC 2047 encoded word at the start of s ("=?charset?B|Q?text?="):
// its length, and its bytes and charset; 0 when s does not open with one.
size_t EncodedWordAt(std::string_view s, std::string& charset, std::string& bytes) {
  if (s.compare(0, 2, "=?") != 0) return 0;
  const size_t q1 = s.find('?', 2);
  // The encoding is a single letter between two question marks. In "=?UTF-8?B?SGk=?=" q1 is 7, the
  // letter is at 8 and the text starts at 10.
  if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?') return 0;
  const char enc = Lower(s[q1 + 1]);
  if (enc != 'b' && enc != 'q') return 0;
  // The search starts after the third "?", because Q text may open with "=", and that "?=" would
  // look like the end of the word.
  const size_t end = s.find("?=", q1 + 3);
  if (end == std::string_view::npos) return 0;
  std::string_view text = s.substr(q1 + 3, end - q1 - 3);
  // An encoded word holds no blanks, so text with one inside is left as plain text.
  if (text.find_first_of(" \t") != std::string_view::npos) return 0;
  charset = std::string(s.substr(2, q1 - 2));
  charset = charset.substr(0, charset.find('*'));  // an RFC 2231 language
  if (enc == 'b') {
    bytes = DecodeBase64(text);
  } else {
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      // In the Q form an underscore stands for a blank; a real underscore comes as =5F.
      if (text[i] == '_') {
        bytes += ' ';
      } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                 HexValue(text[i + 2]) >= 0) {
        bytes += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
      } else {
        bytes += text[i];
      }
    }
  }
  // The length counts the closing "?=", so the caller can step right over the word.
  return end + 2;
}

// A comment "(...)" at s[pos] (nested, with quoted pairs) skipped; its
// text goes to comment when given.
size_t SkipComment(std::string_view s, size_t pos, std::string* comment) {
  // s[pos] must be the opening "(", which raises the depth to 1. The outer brackets are not copied
  // but inner ones are: "(a (b) c)" gives "a (b) c". A comment that is never closed runs to the
  // end of s.
  int depth = 0;
  for (; pos < s.size(); ++pos) {
    const char c = s[pos];
    if (c == '\\' && pos + 1 < s.size()) {
      if (comment) *comment += s[pos + 1];
      ++pos;
      continue;
    }
    if (c == '(') {
      if (depth++ > 0 && comment) *comment += c;
      continue;
    }
    if (c == ')') {
      if (--depth == 0) return pos + 1;
      if (comment) *comment += c;
      continue;
    }
    if (comment) *comment += c;
  }
  return pos;
}

// A quoted string at s[pos] unquoted onto out; the position after it.
size_t Unquote(std::string_view s, size_t pos, std::string& out) {
  // The opening quote at pos is skipped first. Without a closing quote, everything to the end is
  // taken.
  for (++pos; pos < s.size(); ++pos) {
    if (s[pos] == '\\' && pos + 1 < s.size()) {
      out += s[++pos];
      continue;
    }
    if (s[pos] == '"') return pos + 1;
    out += s[pos];
  }
  return pos;
}

std::string CollapseBlanks(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : Trim(s)) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    // A run of blanks is held back until the next character, so it becomes one blank.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Counts days from 1970-01-01 in the Gregorian calendar. The year is taken to begin in March,
// which puts the leap day last and lets one formula give the day of the year. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division in C++ rounds toward zero, so negative years are shifted to get the era below.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only, and few of them: callers test with AllDigits first and pass at most four, so v
// cannot overflow.
int Number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// The zone's offset from UTC in minutes: +hhmm or -hhmm, or a name of the
// obsolete form (the US zones, UT, GMT, Z); any other name counts as UTC.
int ZoneMinutes(std::string_view z) {
  if ((z.size() == 5) && (z[0] == '+' || z[0] == '-') && AllDigits(z.substr(1))) {
    // "-0530" gives 5 * 60 + 30 = 330 and so -330. ParseMailDate subtracts the offset, which moves
    // such a time later in UTC.
    const int v = Number(z.substr(1, 2)) * 60 + Number(z.substr(3, 2));
    return z[0] == '-' ? -v : v;
  }
  static const std::pair<const char*, int> kNames[] = {
      {"est", -5}, {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  const std::string name = LowerText(z);
  for (const auto& [n, h] : kNames)
    if (name == n) return h * 60;
  return 0;
}

}  // namespace

const std::string* MailFields::Find(std::string_view name) const {
  // The first field of that name wins, whatever its case. The pointer leads into fields and holds
  // only while they are unchanged.
  for (const auto& [n, v] : fields)
    if (SameName(n, name)) return &v;
  return nullptr;
}

MailPart ParseMailPart(std::string_view bytes) {
  MailPart part;
  size_t pos = 0, next = 0;
  bool first = true;
  for (; pos < bytes.size(); pos = next) {
    std::string_view line = LineAt(bytes, pos, next);
    if (line.empty()) {
      // The empty line belongs to neither side: the body starts after it. When there is none, pos
      // reaches the end and the body is empty.
      pos = next;
      break;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !part.header.fields.empty()) {
      // The continuation keeps its leading blank, so words on either side of the fold stay apart.
      part.header.fields.back().second += std::string(line);
      continue;
    }
    const size_t nameLength = FieldNameLength(line);
    // Only the very first line decides this, which tells input that opens like a mail header from
    // other text.
    if (first) part.startsWithField = nameLength > 0;
    first = false;
    if (nameLength == 0) continue;  // not a field: left out
    part.header.fields.emplace_back(std::string(line.substr(0, nameLength)),
                                    std::string(line.substr(nameLength + 1)));
  }
  // Trimming waits until all continuation lines have been joined.
  for (auto& f : part.header.fields) f.second = std::string(Trim(f.second));
  part.body = bytes.substr(std::min(pos, bytes.size()));
  return part;
}

ContentType ParseContentType(const std::string* value) {
  ContentType ct;
  if (!value) return ct;
  std::string_view v = *value;
  const size_t semi = v.find(';');
  std::string_view media = Trim(v.substr(0, semi));
  const size_t slash = media.find('/');
  // Both halves must be there; otherwise type and subtype keep the values ContentType starts with,
  // as they do for a null value.
  if (slash != std::string_view::npos && slash > 0 && slash + 1 < media.size()) {
    ct.type = LowerText(Trim(media.substr(0, slash)));
    ct.subtype = LowerText(Trim(media.substr(slash + 1)));
  }
  size_t pos = semi == std::string_view::npos ? v.size() : semi + 1;
  while (pos < v.size()) {
    const size_t eq = v.find('=', pos);
    if (eq == std::string_view::npos) break;
    const std::string name = LowerText(Trim(v.substr(pos, eq - pos)));
    size_t at = eq + 1;
    while (at < v.size() && IsBlank(v[at])) ++at;
    std::string value;
    if (at < v.size() && v[at] == '"') {
      // A quoted value may hold ";" itself, so the search for the next parameter starts after its
      // closing quote.
      at = Unquote(v, at, value);
      const size_t end = v.find(';', at);
      pos = end == std::string_view::npos ? v.size() : end + 1;
    } else {
      const size_t end = v.find(';', at);
      value = std::string(Trim(v.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
      pos = end == std::string_view::npos ? v.size() : end + 1;
    }
    if (!name.empty()) ct.params.emplace(name, value);
  }
  return ct;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0, next = 0; pos < text.size(); pos = next) {
    std::string_view line = LineAt(text, pos, next);
    // Remembers whether the line had an LF, so a last line without one gains none. Blanks at the
    // end of an encoded line are padding and go before decoding, which also lets a soft break
    // followed by blanks be recognised.
    const bool ended = next <= text.size() && text[next - 1] == '\n';
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    bool soft = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '=') {
        out += line[i];
        continue;
      }
      if (i + 1 == line.size()) {
        // A "=" at the end of the line joins it to the next one.
        soft = true;
        break;
      }
      if (i + 2 < line.size() && HexValue(line[i + 1]) >= 0 && HexValue(line[i + 2]) >= 0) {
        out += char(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2]));
        i += 2;
      } else {
        // A "=" without two hex digits stays as written, and the characters after it follow as
        // ordinary text.
        out += '=';
      }
    }
    if (!soft && ended) out += '\n';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else continue;
    // Old bits shift out at the top of acc without harm, since only the low bits count. For "SGk="
    // the values 18, 6 and 36 give 72 after the second character and 105 after the third, so "Hi";
    // the two bits left over are dropped.
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xff);
    }
  }
  return out;
}

std::optional<TextPart> FirstTextPart(const MailPart& message) { return TextPartOf(message, 0); }

// Tries the named charset first. Without a usable name, the bytes are read as UTF-8 if they are
// valid as such, else as ISO-8859-1. UTF-8 is tested first because its rules for multibyte
// sequences seldom fit other text by chance, while ISO-8859-1 accepts any byte.
std::string ToCp437(std::string_view charset, std::string_view bytes, Cp437Converter& conv,
                    int& unmappable) {
  std::string out;
  const std::string key = LowerText(Trim(charset));
  const bool unlabelled = key.empty() || key == "us-ascii" || key == "ascii";
  if (!unlabelled && conv.Convert(charset, bytes, out, unmappable)) return out;
  const bool utf8 = ValidUtf8(bytes);
  if (!conv.Convert(utf8 ? "UTF-8" : "ISO-8859-1", bytes, out, unmappable)) {
    // No iconv at all: ASCII as it is, the rest as "?".
    for (char c : bytes) {
      const bool ascii = static_cast<unsigned char>(c) < 0x80;
      out += ascii ? c : '?';
      unmappable += !ascii;
    }
  }
  return out;
}

std::string DecodeHeaderText(std::string_view value, Cp437Converter& conv, int& unmappable) {
  // Plain characters gather here until an encoded word or the end, so ToCp437 sees the whole run
  // and a multibyte character is not cut apart.
  std::string out, plain;
  bool afterWord = false;
  auto flushPlain = [&] {
    if (!plain.empty()) out += ToCp437("", plain, conv, unmappable);  // unlabelled
    plain.clear();
  };
  for (size_t i = 0; i < value.size();) {
    std::string charset, bytes;
    const size_t len = EncodedWordAt(value.substr(i), charset, bytes);
    if (len == 0) {
      plain += value[i++];
      continue;
    }
    // Blanks alone between two encoded words are no part of the text.
    if (afterWord && Trim(plain).empty()) plain.clear();
    flushPlain();
    std::string decoded;
    // Losses are counted apart and added only on success, so a word that stays as written counts
    // none.
    int lost = 0;
    if (conv.Convert(charset, bytes, decoded, lost)) {
      out += decoded;
      unmappable += lost;
    } else {
      out += std::string(value.substr(i, len));
    }
    i += len;
    afterWord = true;
  }
  flushPlain();
  return out;
}

MailAddress ParseMailbox(std::string_view value) {
  MailAddress a;
  // The same text may serve two forms, "Ann Lee <ann@host>" and "ann@host (Ann Lee)", and which
  // one applies is known only at the end. So phrase gathers the name without quotes, bare the same
  // text with them in case it is the address, and comment the fallback name.
  std::string phrase, comment, bare, angle;
  bool inAngle = false, sawAngle = false;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '"') {
      std::string q;
      i = Unquote(value, i, q);
      // Quotes stay in an address, where they hide characters such as "@" and blanks. Taking the
      // string whole also keeps a "," or "<" inside it from being read as syntax.
      if (inAngle) {
        angle += "\"" + q + "\"";
      } else if (!sawAngle) {
        phrase += q;
        bare += "\"" + q + "\"";
      }
      continue;
    }
    if (c == '(') {
      std::string text;
      i = SkipComment(value, i, &text);
      if (!inAngle && comment.empty()) comment = text;
      // A comment separates words as a blank would; CollapseBlanks removes any excess.
      if (!inAngle && !sawAngle) phrase += ' ';
      continue;
    }
    if (c == ',' && !inAngle) break;  // the first mailbox only
    if (c == '<' && !inAngle) {
      // sawAngle stays set after the ">", so text behind the address is added to neither the name
      // nor the address.
      inAngle = sawAngle = true;
    } else if (c == '>' && inAngle) {
      inAngle = false;
    } else if (inAngle) {
      angle += c;
    } else if (!sawAngle) {
      phrase += c;
      bare += c;
    }
    ++i;
  }
  if (sawAngle) {
    a.displayName = CollapseBlanks(phrase);
    a.addrSpec = std::string(Trim(angle));
  } else {
    a.addrSpec = CollapseBlanks(bare);
    a.displayName = CollapseBlanks(comment);
  }
  // A group ("Friends: a@b;"): its name is no part of the address.
  const size_t colon = a.addrSpec.find(':');
  if (colon != std::string::npos) a.addrSpec = std::string(Trim(a.addrSpec.substr(colon + 1)));
  while (!a.addrSpec.empty() && a.addrSpec.back() == ';') a.addrSpec.pop_back();
  // The last "@" divides the address, since a quoted local part may hold one of its own.
  const size_t at = a.addrSpec.rfind('@');
  std::string local = at == std::string::npos ? a.addrSpec : a.addrSpec.substr(0, at);
  if (local.size() >= 2 && local.front() == '"' && local.back() == '"') local = local.substr(1, local.size() - 2);
  a.localPart = local;
  return a;
}

std::vector<std::string> MessageIdsOf(std::string_view value) {
  std::vector<std::string> ids;
  for (size_t pos = 0;;) {
    const size_t open = value.find('<', pos);
    // An unclosed "<" ends the search too, but the ids found before it are kept.
    if (open == std::string_view::npos) break;
    const size_t close = value.find('>', open);
    if (close == std::string_view::npos) break;
    std::string id;
    bool printable = true;
    for (char c : value.substr(open, close - open + 1)) {
      // Blanks inside the brackets, as folding may leave, are dropped and the id joined up.
      if (IsBlank(c)) continue;
      printable = printable && c > ' ' && c < 127;
      id += c;
    }
    // An id is printable ASCII; anything else is no id (and is never echoed).
    if (id.size() > 2 && printable) ids.push_back(id);
    pos = close + 1;
  }
  return ids;
}

std::optional<int64_t> ParseMailDate(std::string_view value) {
  // Words without comments, commas as blanks.
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '(') {
      i = SkipComment(value, i, nullptr);
      continue;
    }
    if (IsBlank(c) || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
    ++i;
  }
  if (!word.empty()) words.push_back(word);
  size_t w = 0;
  // A leading word that is not a number is skipped as the day name, without being checked against
  // the date.
  if (w < words.size() && !AllDigits(words[w])) ++w;  // the day name
  // Day, month, year and time must be there; a missing zone counts as UTC.
  if (words.size() < w + 4) return std::nullopt;
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string& dayText = words[w];
  // Three letters are enough, so "March" is read like "Mar".
  const std::string month = LowerText(words[w + 1]).substr(0, 3);
  const std::string& yearText = words[w + 2];
  const std::string& timeText = words[w + 3];
  const std::string zone = w + 4 < words.size() ? words[w + 4] : "+0000";
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (month == kMonths[i]) m = i + 1;
  // These checks come before Number and DaysInMonth, which need digits and a month from 1 to 12.
  if (m == 0 || !AllDigits(dayText) || dayText.size() > 2 || !AllDigits(yearText) ||
      yearText.size() < 2 || yearText.size() > 4)
    return std::nullopt;
  int year = Number(yearText);
  // Short years from old mail: 49 becomes 2049, 50 becomes 1950, and the three-digit 103 becomes
  // 2003.
  if (yearText.size() == 2) year += year < 50 ? 2000 : 1900;
  else if (yearText.size() == 3) year += 1900;
  const int day = Number(dayText);
  // hh:mm or hh:mm:ss
  std::vector<std::string> parts;
  std::string_view t = timeText;
  for (size_t start = 0;;) {
    const size_t colon = t.find(':', start);
    parts.emplace_back(t.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  for (const std::string& p : parts)
    if (!AllDigits(p) || p.size() > 2) return std::nullopt;
  const int hour = Number(parts[0]), minute = Number(parts[1]);
  const int second = parts.size() == 3 ? Number(parts[2]) : 0;
  // A second of 60 is accepted as a leap second and counts as the first second of the next minute.
  if (day < 1 || day > DaysInMonth(year, m) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // Seconds since 1970-01-01 UTC. "5 Mar 2024 10:00 +0100" is day 19787, so 1709596800 + 36000 -
  // 3600 = 1709629200.
  return DaysFromCivil(year, m, day) * 86400 + hour * 3600 + minute * 60 + second -
         int64_t(ZoneMinutes(zone)) * 60;
}

std::string RecordFieldText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // Unsigned, so that codes from 128 up pass the test below; control characters other than TAB
    // are dropped.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\t') out += ' ';
    else if (b >= 32 && b != 127) out += c;
  }
  return std::string(Trim(out));
}

std::string PersonName(const std::string* value, const char* missing, Cp437Converter& conv,
                       int& unmappable) {
  if (!value) return missing;
  // The address is taken apart before its encoded words are decoded, so a comma or bracket that
  // appears only after decoding cannot split it.
  const MailAddress a = ParseMailbox(*value);
  std::string name = RecordFieldText(DecodeHeaderText(a.displayName, conv, unmappable));
  // Without a display name, the part before the "@" stands in for it.
  if (name.empty()) name = RecordFieldText(DecodeHeaderText(a.localPart, conv, unmappable));
  return RTrim(ops::ProperName(name));
}

std::vector<std::string> MailTextLines(const TextPart& part, Cp437Converter& conv, int& unmappable) {
  const std::string text = ToCp437(part.charset, part.bytes, conv, unmappable);
  std::vector<std::string> lines;
  // An LF ends a line and does not start another: "a\n" is one line, and "a\n\nb" is three with an
  // empty one between.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
      if (c == '\0' || c == '\x1a') {
        // Replaced and not removed, so the line keeps its length, and counted as lost like a
        // character that has no counterpart.
        c = '?';
        ++unmappable;
      }
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

}  // namespace vx::util
