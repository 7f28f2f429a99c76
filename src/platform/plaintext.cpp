// Plain text from stored CP437 lines: a small state machine over the bytes,
// the same classes of sequence the console device consumes.
#include "platform/plaintext.h"

#include "platform/cp437.h"

namespace vx {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;

enum class State { Text, Esc, EscIntermediate, Csi, String, StringEsc };

std::string Strip(std::string_view in, bool keepTab) {
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  State st = State::Text;
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    switch (st) {
      case State::Text:
        if (ch == kEsc) {
          st = State::Esc;
        } else if (ch == '\t') {
          out.push_back(keepTab ? '\t' : ' ');
        } else if (c >= 0x20 || c == 0) {
          if (c != 0) AppendUtf8(out, c < 0x80 && c != 0x7f ? char32_t(c) : Cp437ToUnicode(c));
        }
        break;
      case State::Esc:
        // ESC [ opens a control sequence; ESC ] P X ^ _ open a string that
        // runs to BEL or ESC \; intermediates (ESC ( B) run to their final
        // byte; a final byte ends a two-byte escape. Another ESC or a control
        // keeps the escape open, and a PC character (128-255) is text again,
        // as on the console.
        if (ch == '[') st = State::Csi;
        else if (ch == ']' || ch == 'P' || ch == 'X' || ch == '^' || ch == '_') st = State::String;
        else if (c >= 0x20 && c <= 0x2f) st = State::EscIntermediate;
        else if (c >= 0x30 && c <= 0x7e) st = State::Text;
        else if (c >= 0x80) st = State::Text, AppendUtf8(out, Cp437ToUnicode(c));
        break;
      case State::EscIntermediate:
        if (ch == kEsc) st = State::Esc;
        else if (c >= 0x30 && c <= 0x7e) st = State::Text;
        else if (c >= 0x80) st = State::Text, AppendUtf8(out, Cp437ToUnicode(c));
        break;
      case State::Csi:
        // Parameters and intermediates run to the final byte; controls inside
        // are dropped; a PC character ends the sequence and is text again.
        if (c >= 0x40 && c <= 0x7e) st = State::Text;
        else if (ch == kEsc) st = State::Esc;
        else if (c >= 0x80) st = State::Text, AppendUtf8(out, Cp437ToUnicode(c));
        break;
      case State::String:
        if (ch == kBel) st = State::Text;
        else if (ch == kEsc) st = State::StringEsc;
        break;
      case State::StringEsc:
        st = ch == '\\' ? State::Text : State::String;
        break;
    }
  }
  return out;
}

}  // namespace

std::string PlainTextLine(std::string_view cp437) { return Strip(cp437, true); }
std::string PlainField(std::string_view cp437) { return Strip(cp437, false); }

}  // namespace vx
