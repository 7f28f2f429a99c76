// The escape tokenizer: the events of each input, the same whether the bytes
// arrive whole or cut in two anywhere (a sequence or string finished by the
// next write, its parameters kept).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/escapes.h"

namespace vx {
namespace {

// The events as text: "T(run)", "C13", "S[?25l]" (a control sequence: the
// marker, the parameters, the final byte; "!" when malformed), "E(B)" (a
// short escape's final byte), "O]" (a string and its introducer). Text runs
// that meet across writes are joined.
struct Recorder {
  EscapeTokenizer tok;
  std::string out;
  bool inText = false;

  const std::string& Feed(std::string_view in) {
    EscapeEvent ev;
    while (tok.Next(in, ev)) {
      if (ev.kind == EscapeEvent::Kind::Text) {
        if (inText) out.pop_back();
        else out += " T(";
        out += std::string(ev.text) + ")";
        inText = true;
        continue;
      }
      inText = false;
      if (ev.kind == EscapeEvent::Kind::Control) {
        out += " C" + std::to_string(ev.byte);
      } else if (ev.kind == EscapeEvent::Kind::String) {
        out += std::string(" O") + char(ev.byte);
      } else if (ev.csi) {
        out += std::string(" S[") + (ev.marker ? std::string(1, ev.marker) : "") +
               std::string(ev.params) + char(ev.byte) + "]" + (ev.malformed ? "!" : "");
      } else {
        out += std::string(" E(") + char(ev.byte) + ")";
      }
    }
    return out;
  }
};

TEST(PlatformEscapes, EventsWholeAndCutAnywhere) {
  struct Case {
    std::string in, events;
  };
  const Case cases[] = {
      {"ab\x1b[1;31mc", " T(ab) S[1;31m] T(c)"},
      {"\x1b[?25l\x1b[>c", " S[?25l] S[>c]"},
      {"\x1b[4:3m\x1b[1?m\x1b[1 q", " S[4m]! S[1m]! S[1q]!"},
      {"\x1b[" + std::string(70, '1') + "m", " S[" + std::string(64, '1') + "m]!"},
      {"\x1b]0;t\x07" "a\x1bPq\x1b\\b", " O] T(a) OP T(b)"},
      // An ESC inside a string ends it and starts the next sequence.
      {"A\x1b]0;t\x1b[31mHello", " T(A) O] S[31m] T(Hello)"},
      {"\x1b(B\x1b" "7\x1b\x1b[m", " E(B) E(7) S[m]"},
      // Controls act inside a sequence, not inside a string.
      {"\x1b[\r3\t1m\x1b]\r\x07", " C13 C9 S[31m] O]"},
      // A byte that ends nothing ends the escape and is text.
      {"\x1b\x01\x1b\x7f\x1b[1\x81", " T(\x01\x7f\x81)"},
      {"\x1b[[1m", " S[[] T(1m)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Recorder whole;
    EXPECT_EQ(whole.Feed(c.in), c.events);
    EXPECT_TRUE(whole.tok.InText());
    for (size_t cut = 1; cut < c.in.size(); ++cut) {
      Recorder split;
      split.Feed(std::string_view(c.in).substr(0, cut));
      EXPECT_EQ(split.Feed(std::string_view(c.in).substr(cut)), c.events) << "cut " << cut;
    }
  }
}

TEST(PlatformEscapes, ResetDropsWhatIsOpen) {
  Recorder r;
  EXPECT_EQ(r.Feed("\x1b]0;never ended"), "");
  EXPECT_FALSE(r.tok.InText());
  r.tok.Reset();
  EXPECT_EQ(r.Feed("x"), " T(x)");
}

TEST(PlatformEscapes, DoubledBracketCountsOnce) {
  EXPECT_EQ(CollapseDoubledBrackets("\x1b[[0;36mCyan \x1b[[[1m \x1b[x"),
            "\x1b[0;36mCyan \x1b[[1m \x1b[x");
  EXPECT_EQ(CollapseDoubledBrackets("[[ plain"), "[[ plain");
}

}  // namespace
}  // namespace vx
