// The escape sequences of message text as the host's console device reads
// them: one tokenizer that cuts bytes into text, controls, sequences and
// strings. The console device acts on its events and the plain-text form
// keeps their text, so both read every byte the same way. The state carries
// across calls: a sequence cut between two writes is finished by the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

struct EscapeEvent {
  enum class Kind : uint8_t {
    Text,      // bytes shown as characters (the PC set: 128-255 are never C1 controls)
    Control,   // BEL, BS, TAB, LF or CR: they act wherever they appear, except inside a string
    Sequence,  // ESC [ parameters final (csi), or ESC, intermediates, final
    String,    // OSC, DCS, SOS, PM or APC, ended by BEL, ESC \ or the ESC of a new sequence
  };
  Kind kind = Kind::Text;
  // Text: the run of bytes, a view into the input given to Next.
  std::string_view text;
  // Control: the byte. Sequence: the final byte. String: the byte after the
  // ESC that opened it (']', 'P', 'X', '^' or '_').
  uint8_t byte = 0;
  // Sequence: true for ESC [ (a control sequence), false for a short escape
  // (ESC 7, ESC ( B: its intermediates are not kept).
  bool csi = false;
  // Control sequence: the private marker ('<', '=', '>' or '?') written as
  // its first byte, or 0, and the parameter text (digits and ';'), a view
  // that stays valid until the next call.
  char marker = 0;
  std::string_view params;
  // A control sequence outside what the grammar reads (a sub-parameter ':',
  // an intermediate, a marker after the first byte, parameter text longer
  // than EscapeTokenizer::kMaxParams): consumed whole, to be dropped.
  bool malformed = false;
};

class EscapeTokenizer {
 public:
  // Longest parameter text kept; a longer one makes the sequence malformed.
  static constexpr size_t kMaxParams = 64;

  // Takes bytes from the front of `in` until one event is complete and
  // gives it in `ev`; false when `in` is used up first (a sequence or string
  // still open stays open for the next call).
  bool Next(std::string_view& in, EscapeEvent& ev);
  // Back to text: a sequence or string left open is dropped.
  void Reset();
  // True when no sequence or string is open.
  bool InText() const;

  // The tokenizer's states (public for the transition tables).
  enum class State : uint8_t {
    Text,
    Esc,              // after ESC
    EscIntermediate,  // ESC and bytes 32-47, up to the final byte
    CsiEntry,         // ESC [ with nothing after it yet
    CsiParam,         // ESC [ with a marker or parameter text
    CsiIgnore,        // a malformed control sequence, up to its final byte
    String,           // inside OSC, DCS, SOS, PM or APC
    StringEsc,        // ESC inside a string
  };

 private:
  State state_ = State::Text;
  std::string params_;
  char marker_ = 0;
  bool malformed_ = false;
  uint8_t introducer_ = 0;
};

// A stored text line as the console device receives it: each ESC "[[" is
// written as ESC "[" (the doubled bracket counts once), the rest as stored.
std::string CollapseDoubledBrackets(std::string_view stored);

}  // namespace vx
