// Plain text from stored CP437 lines: the escape tokenizer's text events
// kept, its sequences and strings dropped, as the console device reads them.
#include "platform/plaintext.h"

#include "platform/cp437.h"
#include "platform/escapes.h"

namespace vx {
namespace {

// The text of the tokenizer's events: each character as its glyph in UTF-8
// (the PC set's control glyphs and NUL dropped, so no control byte is
// written), TAB kept or turned into a blank, every other control dropped.
// utf8 false keeps each character as its CP437 byte (for searches in the
// stored character set).
std::string Strip(std::string_view in, bool keepTab, bool utf8 = true) {
  // Printable ASCII alone holds no sequence and no control: it is its own
  // plain text (most stored lines are such).
  bool ascii = true;
  for (char ch : in) ascii = ascii && static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7f;
  if (ascii) return std::string(in);
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  EscapeTokenizer escapes;
  EscapeEvent ev;
  while (escapes.Next(in, ev)) {
    if (ev.kind == EscapeEvent::Kind::Text) {
      for (char ch : ev.text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20) continue;
        if (!utf8)
          out.push_back(ch);
        else
          AppendUtf8(out, c < 0x7f ? char32_t(c) : Cp437ToUnicode(c));
      }
    } else if (ev.kind == EscapeEvent::Kind::Control && ev.byte == '\t') {
      out.push_back(keepTab ? '\t' : ' ');
    }
  }
  return out;
}

}  // namespace

std::string PlainTextLine(std::string_view cp437) {
  if (cp437.find("\x1b[[") == std::string_view::npos) return Strip(cp437, true);
  return Strip(CollapseDoubledBrackets(cp437), true);
}

std::string PlainField(std::string_view cp437) { return Strip(cp437, false); }

std::string PlainCp437Line(std::string_view cp437) {
  if (cp437.find("\x1b[[") == std::string_view::npos) return Strip(cp437, true, false);
  return Strip(CollapseDoubledBrackets(cp437), true, false);
}

}  // namespace vx
