// Key decoding: the bytes xterm, the Linux console, tmux/screen and rxvt send
// for each special key, to the key texts; Esc decided by the clock.
#include <gtest/gtest.h>

#include <string>

#include "console/keydecode.h"
#include "console/keys.h"

namespace vx {
namespace {

using namespace keys;

// The terminal name only labels failures; the decoder is never told which terminal is sending. An
// empty key means that the bytes must be consumed without producing anything.
struct KeyCase { const char* terminal; std::string bytes; std::string key; };

// Feeds the bytes at time 0 and takes one key a moment later.
std::string DecodeOne(const std::string& bytes) {
  KeyDecoder d;
  d.Feed(bytes, 0);
  // One millisecond is well below the Esc timeout, so each sequence has to be recognised from its
  // bytes alone. The Pending check then catches a decoder that returns the right key but leaves
  // part of the sequence behind to show up as text.
  std::string k = d.Next(0.001);
  EXPECT_FALSE(d.Pending()) << "bytes left after " << bytes.size() << " bytes";
  return k;
}

TEST(ConsoleKeys, SpecialKeysOfCommonTerminals) {
  // Modifiers are dropped: in "\x1b[1;5A" the final letter picks the key, in "\x1b[6;5~" the first
  // number does. "\x1b[[A" is the odd form, where a second "[" does not end the sequence but
  // announces one more letter. "\x1bOa" matches no key and must vanish whole, without leaving an
  // "a".
  const KeyCase cases[] = {
      {"xterm", "\x1b[A", Special(kUp)},       {"xterm", "\x1b[B", Special(kDown)},
      {"xterm", "\x1b[C", Special(kRight)},    {"xterm", "\x1b[D", Special(kLeft)},
      {"xterm", "\x1b[H", Special(kHome)},     {"xterm", "\x1b[F", Special(kEnd)},
      {"xterm", "\x1b[5~", Special(kPgUp)},    {"xterm", "\x1b[6~", Special(kPgDn)},
      {"xterm", "\x1b[2~", Special(kIns)},     {"xterm", "\x1b[3~", Special(kDel)},
      {"xterm", "\x1bOP", Special(kF1)},       {"xterm", "\x1bOQ", Special(kF2)},
      {"xterm", "\x1bOR", Special(kF3)},       {"xterm", "\x1bOS", Special(kF4)},
      {"xterm", "\x1b[15~", Special(kF5)},     {"xterm", "\x1b[17~", Special(kF6)},
      {"xterm", "\x1b[18~", Special(kF7)},     {"xterm", "\x1b[19~", Special(kF8)},
      {"xterm", "\x1b[20~", Special(kF9)},     {"xterm", "\x1b[21~", Special(kF10)},
      {"xterm app", "\x1bOA", Special(kUp)},   {"xterm app", "\x1bOB", Special(kDown)},
      {"xterm app", "\x1bOC", Special(kRight)}, {"xterm app", "\x1bOD", Special(kLeft)},
      {"xterm app", "\x1bOH", Special(kHome)}, {"xterm app", "\x1bOF", Special(kEnd)},
      {"xterm app keypad", "\x1bOM", "\r"},   {"xterm app keypad", "\x1bOq", "1"},
      {"xterm Ctrl+Up", "\x1b[1;5A", Special(kUp)},
      {"xterm Shift+End", "\x1b[1;2F", Special(kEnd)},
      {"xterm Ctrl+PgDn", "\x1b[6;5~", Special(kPgDn)},
      {"xterm Shift+F1", "\x1b[1;2P", Special(kF1)},
      {"xterm Ctrl+F5", "\x1b[15;5~", Special(kF5)},
      {"linux", "\x1b[1~", Special(kHome)},    {"linux", "\x1b[4~", Special(kEnd)},
      {"linux", "\x1b[A", Special(kUp)},       {"linux", "\x1b[D", Special(kLeft)},
      {"linux", "\x1b[[A", Special(kF1)},      {"linux", "\x1b[[B", Special(kF2)},
      {"linux", "\x1b[[C", Special(kF3)},      {"linux", "\x1b[[D", Special(kF4)},
      {"linux", "\x1b[[E", Special(kF5)},      {"linux", "\x1b[17~", Special(kF6)},
      {"tmux", "\x1b[1~", Special(kHome)},     {"tmux", "\x1b[4~", Special(kEnd)},
      {"tmux", "\x1bOA", Special(kUp)},        {"tmux", "\x1bOB", Special(kDown)},
      {"tmux", "\x1bOC", Special(kRight)},     {"tmux", "\x1bOD", Special(kLeft)},
      {"tmux", "\x1b[5~", Special(kPgUp)},     {"tmux", "\x1b[6~", Special(kPgDn)},
      {"tmux", "\x1bOP", Special(kF1)},        {"tmux", "\x1b[21~", Special(kF10)},
      {"vt220", "\x1b[11~", Special(kF1)},     {"vt220", "\x1b[14~", Special(kF4)},
      {"rxvt", "\x1b[7~", Special(kHome)},     {"rxvt", "\x1b[8~", Special(kEnd)},
      {"rxvt Ctrl+Up", "\x1bOa", ""},          {"rxvt Shift+PgUp", "\x1b[5$", Special(kPgUp)},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeOne(c.bytes), c.key) << c.terminal;
}

TEST(ConsoleKeys, OrdinaryKeysAndTypedText) {
  // Typed text arrives as UTF-8 and leaves as one byte per character, so the two bytes of e acute
  // become "\x82". A character without such a byte gives a single "?", however many bytes it had.
  // The glyph whose code would be a control code also gives "?", so it can't pass for a control
  // key.
  const KeyCase cases[] = {
      {"Enter", "\r", "\r"},          {"LF is Enter", "\n", "\r"},
      {"DEL is Backspace", "\x7f", "\b"}, {"Ctrl+H", "\b", "\b"},
      {"letter", "a", "a"},           {"digit", "7", "7"},
      {"plus", "+", "+"},             {"tab", "\t", "\t"},
      {"e acute", "\xc3\xa9", "\x82"},  {"sharp s", "\xc3\x9f", "\xe1"},
      {"pound", "\xc2\xa3", "\x9c"},  {"box vertical", "\xe2\x95\x91", "\xba"},
      {"unmappable euro", "\xe2\x82\xac", "?"},
      {"emoji", "\xf0\x9f\x98\x80", "?"},
      {"stray continuation byte", "\x80", "?"},
      {"invalid byte", "\xff", "?"},
      {"overlong form", "\xe0\x80\xaf", "?"},
      {"glyph of a control code", "\xe2\x98\xba", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeOne(c.bytes), c.key) << c.terminal;
}

TEST(ConsoleKeys, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  // An Esc byte may be the key itself or the start of a sequence, so it is held back until the
  // timeout counted from its arrival. TimeoutLeft reports what remains of that wait, and reaching
  // the limit exactly is enough to release the key.
  d.Feed("\x1b", 10.0);
  EXPECT_EQ(d.Next(10.01), "");
  EXPECT_TRUE(d.Pending());
  EXPECT_NEAR(d.TimeoutLeft(10.01), KeyDecoder::kEscTimeout - 0.01, 1e-9);
  EXPECT_EQ(d.Next(10.0 + KeyDecoder::kEscTimeout), "\x1b");
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.Next(11), "");
}

TEST(ConsoleKeys, SequenceSplitAcrossReads) {
  KeyDecoder d;
  // Bytes are kept between feeds until they form a key: "\x1b[", "2" and "1~" join to "\x1b[21~",
  // which is F10. The same holds for a UTF-8 character cut in two.
  d.Feed("\x1b[", 0);
  EXPECT_EQ(d.Next(0.01), "");
  d.Feed("2", 0.02);
  EXPECT_EQ(d.Next(0.02), "");
  d.Feed("1~", 0.03);
  EXPECT_EQ(d.Next(0.03), Special(kF10));
  d.Feed("\xc3", 0.1);
  EXPECT_EQ(d.Next(0.1), "");
  d.Feed("\xa9", 0.11);
  EXPECT_EQ(d.Next(0.11), "\x82");
}

TEST(ConsoleKeys, UnfinishedInputIsSettledByTheTimeout) {
  KeyDecoder d;
  // The timeout settles leftovers by kind: a started escape sequence is thrown away, while a
  // started UTF-8 character becomes one "?". Only an Esc standing alone turns into a key.
  d.Feed("\x1b[1;", 0);
  EXPECT_EQ(d.Next(1.0), "");  // dropped, never shown as text
  EXPECT_FALSE(d.Pending());
  d.Feed("\xe2\x95", 2.0);
  EXPECT_EQ(d.Next(3.0), "?");
  EXPECT_FALSE(d.Pending());
}

TEST(ConsoleKeys, SeveralKeysInOneRead) {
  KeyDecoder d;
  // Everything is read at time 0, so no timeout helps here. An Esc followed by another Esc or by
  // "x" can't begin a sequence and is released at once as a key of its own, with the next byte
  // decoded afresh.
  d.Feed("\x1b[A\x1b[Bq\x1b\x1bx\x1bOP", 0);
  std::vector<std::string> got;
  for (std::string k; !(k = d.Next(0)).empty();) got.push_back(k);
  EXPECT_EQ(got, (std::vector<std::string>{Special(kUp), Special(kDown), "q", "\x1b", "\x1b", "x",
                                           Special(kF1)}));
}

TEST(ConsoleKeys, UnknownSequencesAreSwallowed) {
  KeyDecoder d;
  d.Feed("\x1b[200~hi\x1b[201~\x1b[M\x1b[999;999;999R\x1b[I!", 0);
  std::vector<std::string> got;
  // An empty result ends the loop, so Next must skip a swallowed sequence and go on to the key
  // behind it within the same call. Otherwise the opening paste mark would stop the loop before
  // "h".
  for (std::string k; !(k = d.Next(0)).empty();) got.push_back(k);
  EXPECT_EQ(got, (std::vector<std::string>{"h", "i", "!"}));
  // Over-long sequences go whole, even when they arrive piece by piece.
  d.Feed(std::string("\x1b[") + std::string(50, '1') + "~z", 0);
  EXPECT_EQ(d.Next(0), "z");
  // The digits and semicolons are still parameters, so the decoder has to remember across feeds
  // that it is inside a sequence. Only "~" closes it, and "y" is the first byte that counts as
  // typed.
  d.Feed(std::string("\x1b[") + std::string(3000, '2'), 0);
  EXPECT_EQ(d.Next(0), "");
  d.Feed(std::string(3000, ';'), 0);
  EXPECT_EQ(d.Next(0), "");
  d.Feed("~y", 0);
  EXPECT_EQ(d.Next(0), "y");
  // The string is built by count because a literal would end at its NUL and feed nothing of it.
  d.Feed(std::string(1, '\0') + "k", 0);
  EXPECT_EQ(d.Next(0), "k");  // NUL would pose as a special key
}

TEST(ConsoleKeys, TerminfoSequencesComeFirst) {
  KeyDecoder d;
  d.AddSequence("\x1b[99z", Special(kF10));
  // An added sequence wins over the built-in meaning, which would make this one Up.
  d.AddSequence("\x1b[A", Special(kDown));  // a terminal that says so
  d.AddSequence("x", Special(kUp));         // not an escape sequence: ignored
  d.Feed("\x1b[99z\x1b[Ax", 0);
  EXPECT_EQ(d.Next(0), Special(kF10));
  EXPECT_EQ(d.Next(0), Special(kDown));
  EXPECT_EQ(d.Next(0), "x");
}

TEST(ConsoleKeys, EightBitTerminalsSendLatin1) {
  KeyDecoder d;
  // In UTF-8 mode "\xe9" would be taken as the first byte of a longer character. With it off each
  // byte stands for one Latin-1 character, so the two bytes give two keys at once.
  d.SetUtf8(false);
  d.Feed("\xe9\xa3", 0);
  EXPECT_EQ(d.Next(0), "\x82");
  EXPECT_EQ(d.Next(0), "\x9c");
}

}  // namespace
}  // namespace vx
