// Header fields, addresses and bodies for an area exported as an mbox.
#include "util/mailtext.h"

#include <algorithm>
#include <cctype>

#include "platform/cp437.h"

namespace vx::util {
namespace {

// Turns names, subjects, numbers and stored lines into header values, and body lines into forms an
// mbox can carry. Names and subjects stay readable while they are printable ASCII without "=?";
// otherwise they pass through EncodedWords, which cuts the text and hands each piece to Base64.
// Bodies take a separate path: NeedsQuotedPrintable makes the choice, QuotedPrintable encodes, and
// AppendMboxrdLine adds the quoting and the line end. Nothing is kept between calls.
constexpr size_t kWordBytes = 45;  // 60 base64 characters: a word stays under 75
constexpr size_t kMaxLine = 998;
constexpr size_t kQpWidth = 76;

// The cast matters: std::isalnum is undefined for the negative values a signed char gives for
// bytes from 128 up.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// True for printable ASCII (blank included).
bool PrintableAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  return true;
}

// The characters an atom of a phrase may hold, and the blank between atoms.
bool PhraseChar(char c) {
  return IsAlnum(c) || c == ' ' || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8 |
                       unsigned(uint8_t(bytes[i + 2]));
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group to
  // four. "M" (0x4D) gives the indexes 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    unsigned v = unsigned(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= unsigned(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The text as UTF-8 encoded words of at most kWordBytes bytes each, cut only
// between characters, joined by folding white space.
std::string EncodedWords(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    size_t take = 0;
    while (take < utf8.size()) {
      char32_t cp = 0;
      size_t len = 1;
      if (ReadUtf8(utf8.substr(take), cp, len) != Utf8Read::Char || len == 0) len = 1;
      // The limit is tested before the character is added, so a word may end a few bytes short of
      // 45 but never inside a character. The test on take makes sure each word moves forward.
      if (take + len > kWordBytes && take > 0) break;
      take += len;
    }
    // A reader drops the white space between two encoded words, so this fold adds no blank to the
    // decoded text.
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(0, take)) + "?=";
    utf8.remove_prefix(take);
  }
  return out;
}

char Hex(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

// The ASCII letters of U+00C0 to U+00FF in an address ("" for × and ÷).
constexpr const char* kLatin1Letters[64] = {
    "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "oe", "", "o", "u", "u", "u", "ue", "y", "th", "ss",
    "a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "oe", "", "o", "u", "u", "u", "ue", "y", "th", "y"};

std::string AddressOf(std::string_view utf8Name) {
  std::string local;
  bool dot = false;
  while (!utf8Name.empty()) {
    char32_t cp = 0;
    size_t len = 1;
    if (ReadUtf8(utf8Name, cp, len) != Utf8Read::Char) cp = 0;  // no character: a separator
    // At least one byte goes, so the loop ends, and at most what is left.
    utf8Name.remove_prefix(std::clamp<size_t>(len, 1, utf8Name.size()));
    std::string letters;
    // The range test comes first because the cast to char would cut a larger code down to some
    // unrelated byte.
    if (cp < 0x80 && IsAlnum(char(cp))) letters = char(std::tolower(int(cp)));
    else if (cp >= 0xC0 && cp <= 0xFF) letters = kLatin1Letters[cp - 0xC0];
    if (letters.empty()) {
      dot = true;
      continue;
    }
    // The dot waits until another letter follows, so separators at either end leave none and a run
    // of them leaves one: " A. B " becomes "a.b".
    if (dot && !local.empty()) local += '.';
    dot = false;
    local += letters;
  }
  return (local.empty() ? std::string("unknown") : local) + "@" + std::string(kMailDomain);
}

bool PlainFormKeepsLine(std::string_view stored) {
  for (char c : stored) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7f) return false;
  }
  return true;
}

bool PlainFormKeepsText(const std::vector<std::string>& stored) {
  for (const std::string& l : stored)
    if (!PlainFormKeepsLine(l)) return false;
  return true;
}

std::string RawTextField(const std::vector<std::string>& stored) {
  std::string bytes;
  for (const std::string& l : stored) bytes += l + "\r\n";
  const std::string b64 = Base64(bytes);
  std::string out;
  // The base64 runs over all lines together and is folded wherever 76 characters are full, so a
  // reader must join the pieces before decoding.
  for (size_t at = 0; at < b64.size(); at += kQpWidth) {
    if (at > 0) out += "\n ";
    out += b64.substr(at, kQpWidth);
  }
  return out;
}

std::string MailboxField(std::string_view utf8Name) {
  const std::string addr = "<" + AddressOf(utf8Name) + ">";
  size_t b = utf8Name.find_first_not_of(' ');
  // A name of blanks alone counts as empty.
  if (b == std::string_view::npos) return addr;
  std::string_view name = utf8Name.substr(b, utf8Name.find_last_not_of(' ') - b + 1);
  // A literal "=?" is encoded too, since a reader could take it for the start of an encoded word.
  if (!PrintableAscii(name) || name.find("=?") != std::string_view::npos)
    return EncodedWords(name) + " " + addr;
  bool atoms = true;
  for (char c : name) atoms = atoms && PhraseChar(c);
  if (atoms) return std::string(name) + " " + addr;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" " + addr;
}

std::string UnstructuredField(std::string_view utf8) {
  if (PrintableAscii(utf8) && utf8.find("=?") == std::string_view::npos) return std::string(utf8);
  return EncodedWords(utf8);
}

std::string MessageId(int number, std::string_view tag, int duplicate) {
  std::string id = "<" + std::to_string(number) + ".";
  for (char c : tag) {
    if (static_cast<unsigned char>(c) < 0x80 && IsAlnum(c)) {
      id += c;
    } else {
      // "-" itself is written as -2D, so an escape cannot be confused with tag text: "A-b" becomes
      // "A-2Db".
      id += '-';
      id += Hex(unsigned(uint8_t(c)) >> 4);
      id += Hex(unsigned(uint8_t(c)));
    }
  }
  // A lone "-" stands for the empty tag; no other tag gives it, as an escape has two hex digits
  // after its "-".
  if (tag.empty()) id += "-";
  if (duplicate > 0) id += ".d" + std::to_string(duplicate);
  return id + "@" + std::string(kMailDomain) + ">";
}

bool NeedsQuotedPrintable(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.size() > kMaxLine) return true;
  return false;
}

std::vector<std::string> QuotedPrintable(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::string cur;
    for (size_t i = 0; i < l.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(l[i]);
      const bool last = i + 1 == l.size();
      // A blank or TAB at the end of a line is encoded because mail transport may strip it there.
      const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
      std::string piece = literal ? std::string(1, char(c)) : std::string{'=', Hex(c >> 4), Hex(c)};
      // One column is kept for the "=" of a soft break, so 75 characters and the "=" make 76. The
      // piece is tested whole, so an =XX is never split. This comes before the "From " test, which
      // needs to know whether a new output line has begun.
      if (cur.size() + piece.size() > kQpWidth - 1) {
        out.push_back(cur + "=");
        cur.clear();
      }
      // An encoded line, the first or one after a soft break, never opens
      // with "From ": its F is written =46.
      if (cur.empty() && l.compare(i, 5, "From ") == 0) piece = "=46";
      cur += piece;
    }
    out.push_back(cur);
  }
  return out;
}

void AppendMboxrdLine(std::string& out, std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == '>') ++i;
  // ">From x" is stored as ">>From x"; SplitMailInput takes that one ">" off again.
  if (line.substr(i, 5) == "From ") out += '>';
  out.append(line);
  out += '\n';
}

}  // namespace vx::util
