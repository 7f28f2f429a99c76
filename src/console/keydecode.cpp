// Terminal bytes to key texts. Escape sequences are looked up in a table of
// what the common terminals send (xterm in normal and application mode,
// vt220, the Linux console, rxvt, tmux and screen) plus the sequences the
// terminal's own terminfo entry names; modifier forms (Ctrl+Up sends
// ESC [1;5A) count as the plain key; every other sequence is swallowed.
#include "console/keydecode.h"

#include <algorithm>

#include "platform/cp437.h"
#include "console/keys.h"

namespace vx {

namespace {

using namespace vx::keys;

struct SeqKey {
  std::string_view seq;
  unsigned char scan;  // 0: the character in `ch`
  char ch;
};

// Sequences after ESC. Both cursor-key modes, the vt220 editing keys, the
// Linux console's F1-F5 (ESC [[A..E), rxvt's Home/End (ESC [7~ / [8~).
constexpr SeqKey kTable[] = {
    {"[A", kUp, 0},    {"[B", kDown, 0},  {"[C", kRight, 0}, {"[D", kLeft, 0},
    {"[H", kHome, 0},  {"[F", kEnd, 0},   {"OA", kUp, 0},    {"OB", kDown, 0},
    {"OC", kRight, 0}, {"OD", kLeft, 0},  {"OH", kHome, 0},  {"OF", kEnd, 0},
    {"[1~", kHome, 0}, {"[2~", kIns, 0},  {"[3~", kDel, 0},  {"[4~", kEnd, 0},
    {"[5~", kPgUp, 0}, {"[6~", kPgDn, 0}, {"[7~", kHome, 0}, {"[8~", kEnd, 0},
    {"OP", kF1, 0},    {"OQ", kF2, 0},    {"OR", kF3, 0},    {"OS", kF4, 0},
    {"[P", kF1, 0},    {"[Q", kF2, 0},    {"[R", kF3, 0},    {"[S", kF4, 0},
    {"[11~", kF1, 0},  {"[12~", kF2, 0},  {"[13~", kF3, 0},  {"[14~", kF4, 0},
    {"[15~", kF5, 0},  {"[17~", kF6, 0},  {"[18~", kF7, 0},  {"[19~", kF8, 0},
    {"[20~", kF9, 0},  {"[21~", kF10, 0}, {"[[A", kF1, 0},   {"[[B", kF2, 0},
    {"[[C", kF3, 0},   {"[[D", kF4, 0},   {"[[E", kF5, 0},   {"[E", 0, 0},
    {"OE", 0, 0},      {"[G", 0, 0},      // keypad 5: nothing
    // Keypad in application mode sends ESC O and a letter per key.
    {"OM", 0, 13},     {"Oj", 0, '*'},    {"Ok", 0, '+'},    {"Om", 0, '-'},
    {"On", 0, '.'},    {"Oo", 0, '/'},    {"Op", 0, '0'},    {"Oq", 0, '1'},
    {"Or", 0, '2'},    {"Os", 0, '3'},    {"Ot", 0, '4'},    {"Ou", 0, '5'},
    {"Ov", 0, '6'},    {"Ow", 0, '7'},    {"Ox", 0, '8'},    {"Oy", 0, '9'},
};

// The key text of a table row ("" for a key that means nothing here).
std::string KeyOf(const SeqKey& k) {
  if (k.scan) return Special(k.scan);
  if (k.ch) return std::string(1, k.ch);
  return {};
}

// Final bytes of a control sequence ("$" ends rxvt's shifted keys).
bool IsFinal(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

// Parameter bytes of a control sequence this long are no key of any terminal;
// the rest of such a sequence is dropped as it arrives.
constexpr size_t kMaxSequence = 64;

}  // namespace

// Takes bytes in; the clock starts when the buffer was empty.
void KeyDecoder::Feed(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  if (buf_.empty()) firstByteAt_ = now;
  buf_.append(bytes);
}

// Adds a terminfo sequence (ESC ... only).
void KeyDecoder::AddSequence(std::string_view seq, std::string_view key) {
  if (seq.size() < 2 || seq[0] != '\x1b') return;
  extra_.emplace_back(std::string(seq), std::string(key));
}

// Time left before a held sequence is decided.
double KeyDecoder::TimeoutLeft(double now) const {
  if (buf_.empty()) return 0;
  return std::max(0.0, firstByteAt_ + kEscTimeout - now);
}

// Drops the first n bytes; what is left starts its own wait now.
void KeyDecoder::Consume(size_t n, double now) {
  buf_.erase(0, n);
  if (!buf_.empty()) firstByteAt_ = now;
}

// The next complete key; keys that mean nothing (unknown sequences) are
// skipped. Held bytes past the timeout give a lone Esc, or are dropped when
// they are the start of a sequence that never finished.
std::string KeyDecoder::Next(double now) {
  while (!buf_.empty()) {
    if (skipping_) {
      SkipLongSequence();
      continue;
    }
    std::string key;
    size_t used = 0;
    Match m = buf_[0] == '\x1b' ? TryEscape(key, used) : TryText(key, used);
    if (m == Match::Partial) {
      if (now - firstByteAt_ < kEscTimeout) return {};
      key = buf_ == "\x1b" ? "\x1b" : "";
      if (buf_[0] != '\x1b') key = "?";  // a UTF-8 character cut short
      buf_.clear();
      if (!key.empty()) return key;
      continue;
    }
    Consume(used, now);
    if (!key.empty()) return key;
  }
  return {};
}

// Drops parameter bytes of an over-long sequence up to and with its final
// byte; any other byte ends the skipping and is decoded as usual.
void KeyDecoder::SkipLongSequence() {
  size_t i = 0;
  while (i < buf_.size() && uint8_t(buf_[i]) >= 0x20 && uint8_t(buf_[i]) <= 0x3F) ++i;
  if (i < buf_.size()) {
    skipping_ = false;
    if (IsFinal(uint8_t(buf_[i]))) ++i;
  }
  buf_.erase(0, i);
}

// A sequence starting with ESC: terminfo strings, the table, any control
// sequence; ESC followed by anything else is Esc and that key.
KeyDecoder::Match KeyDecoder::TryEscape(std::string& key, size_t& used) {
  if (buf_.size() == 1) return Match::Partial;
  Match m = TryTable(key, used);
  if (m != Match::NotMine) return m;
  if (buf_[1] == '[' || buf_[1] == 'O') return TryCsi(key, used);
  key = "\x1b";
  used = 1;
  return Match::Complete;
}

// Exact sequences; the longest complete one wins, a prefix of a longer one
// keeps waiting.
KeyDecoder::Match KeyDecoder::TryTable(std::string& key, size_t& used) const {
  bool partial = false;
  size_t best = 0;
  // have: the buffered bytes after `skip` bytes already known to match.
  auto consider = [&](std::string_view have, std::string_view seq, size_t skip, auto&& keyOf) {
    if (have.size() >= seq.size()) {
      if (have.substr(0, seq.size()) == seq && seq.size() + skip > best) {
        best = seq.size() + skip;
        key = keyOf();
      }
    } else if (seq.substr(0, have.size()) == have) {
      partial = true;
    }
  };
  const std::string_view all(buf_);
  for (const auto& entry : extra_) consider(all, entry.first, 0, [&entry] { return entry.second; });
  for (const SeqKey& row : kTable) consider(all.substr(1), row.seq, 1, [&row] { return KeyOf(row); });
  if (best > 0) {
    used = best;
    return Match::Complete;
  }
  return partial ? Match::Partial : Match::NotMine;
}

// A control sequence not in the table. Modifier forms are looked up without
// their modifier (ESC [1;5A is Up, ESC [5;2~ is PgUp); the rest is dropped.
KeyDecoder::Match KeyDecoder::TryCsi(std::string& key, size_t& used) {
  size_t i = 2;
  if (buf_[1] == 'O') {
    // SS3 with a modifier digit (ESC O 5 A): skip digits, then one final.
    while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') ++i;
  } else {
    while (i < buf_.size() && !IsFinal(uint8_t(buf_[i]))) {
      uint8_t c = uint8_t(buf_[i]);
      if (c < 0x20 || c >= 0x7F) {  // not a sequence after all
        used = i;
        key.clear();
        return Match::Complete;
      }
      if (i >= kMaxSequence) {
        skipping_ = true;
        used = i;
        key.clear();
        return Match::Complete;
      }
      ++i;
    }
  }
  if (i >= buf_.size()) return Match::Partial;
  used = i + 1;
  key.clear();
  std::string params = buf_.substr(2, i - 2);
  const char final = buf_[i];
  std::string plain;
  if (final == '~' || final == '^' || final == '$' || final == '@')
    plain = "[" + params.substr(0, params.find(';')) + "~";
  else if (params.empty() || params.rfind("1;", 0) == 0 || buf_[1] == 'O')
    plain = std::string("[") + final;
  for (const SeqKey& row : kTable) {
    if (row.seq == plain || (buf_[1] == 'O' && row.seq == "O" + plain.substr(1))) {
      key = KeyOf(row);
      break;
    }
  }
  return Match::Complete;
}

// An ordinary byte or a UTF-8 character. DEL is the Backspace key of most
// terminals, LF an Enter; NUL means nothing (it would look like a special key).
KeyDecoder::Match KeyDecoder::TryText(std::string& key, size_t& used) const {
  const uint8_t b = uint8_t(buf_[0]);
  used = 1;
  if (b == 0) key.clear();
  else if (b == 127) key = std::string(1, kBackspace);
  else if (b == 10) key = std::string(1, kEnter);
  else if (b < 0x80) key = std::string(1, char(b));
  else if (!utf8_) key = std::string(1, char(UnicodeToCp437(b)));  // Latin-1
  else return TryUtf8(key, used);
  return Match::Complete;
}

// A typed UTF-8 character becomes its CP437 code; one that has none, or bytes
// that are no character, become "?".
KeyDecoder::Match KeyDecoder::TryUtf8(std::string& key, size_t& used) const {
  char32_t cp = 0;
  const Utf8Read r = ReadUtf8(buf_, cp, used);
  if (r == Utf8Read::Incomplete) return Match::Partial;
  const uint8_t code = r == Utf8Read::Char ? UnicodeToCp437(cp) : uint8_t('?');
  key = std::string(1, char(code < 32 ? '?' : code));
  return Match::Complete;
}

}  // namespace vx
