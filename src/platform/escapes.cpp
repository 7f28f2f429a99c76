// The escape tokenizer: for each state a table of byte ranges, each range
// naming what its bytes do and the state they lead to. The tables are
// written as ranges laid over a default and expanded once into 256 steps per
// state, so reading a byte is one lookup.
#include "platform/escapes.h"

#include <array>
#include <initializer_list>

namespace vx {
namespace {

using State = EscapeTokenizer::State;

enum class Action : uint8_t {
  Print,        // the byte is text
  Execute,      // a control: reported, the state stays
  Ignore,       // consumed without a report
  CsiStart,     // ESC [: a new control sequence
  StringStart,  // ESC ] P X ^ _: a string opens
  Param,        // a digit or ';' of the parameters
  Marker,       // a private marker as the first byte
  Malform,      // the control sequence cannot be read; its bytes run to the final
  EscDispatch,  // the final byte of a short escape
  CsiDispatch,  // the final byte of a control sequence
  StringEnd,    // BEL or ESC \ ends the string
  StringCut,    // ESC and anything but \ inside a string: the string ends and the
                // byte is read again after the ESC (a new sequence starts)
  Reread,       // the byte ends what was open and is read again as text
};

struct Step {
  Action action = Action::Ignore;
  State next = State::Text;
};

struct Range {
  uint8_t first, last;
  Action action;
  State next;
};

constexpr size_t kStates = 8;
using Table = std::array<Step, 256>;

constexpr uint8_t kEsc = 0x1B;

// Whether the controls the console acts on wherever they stand (BEL, BS,
// TAB, LF, CR) act in a state without leaving it, as they do even inside a
// sequence, or are swallowed with the rest, as inside a string.
enum class Controls { Act, Swallowed };

// The steps of state `self`: every byte takes `fallback`, the controls act
// when they do, then each range in order replaces the steps of its bytes (a
// later range wins).
constexpr void Expand(std::array<Table, kStates>& tables, State self, Step fallback,
                      Controls controls, std::initializer_list<Range> ranges) {
  Table& t = tables[size_t(self)];
  for (Step& s : t) s = fallback;
  if (controls == Controls::Act)
    for (uint8_t c : {0x07, 0x08, 0x09, 0x0A, 0x0D}) t[c] = Step{Action::Execute, self};
  for (const Range& r : ranges)
    for (unsigned c = r.first; c <= r.last; ++c) t[c] = Step{r.action, r.next};
}

constexpr std::array<Table, kStates> kSteps = [] {
  std::array<Table, kStates> t{};
  // Text: characters, the controls, ESC. Every other control code is a
  // character of the PC set (a glyph on the console), and so is 127.
  Expand(t, State::Text, {Action::Print, State::Text}, Controls::Act,
         {{kEsc, kEsc, Action::Ignore, State::Esc}});
  // Esc: the byte after ESC. Another ESC drops the first one; a byte that
  // neither opens nor ends a sequence (a control code shown as a glyph,
  // 127, a PC character) ends the escape and is text.
  Expand(t, State::Esc, {Action::Reread, State::Text}, Controls::Act,
         {{0x20, 0x2F, Action::Ignore, State::EscIntermediate},
          {0x30, 0x7E, Action::EscDispatch, State::Text},
          {'[', '[', Action::CsiStart, State::CsiEntry},
          {']', ']', Action::StringStart, State::String},
          {'P', 'P', Action::StringStart, State::String},
          {'X', 'X', Action::StringStart, State::String},
          {'^', '^', Action::StringStart, State::String},
          {'_', '_', Action::StringStart, State::String},
          {kEsc, kEsc, Action::Ignore, State::Esc}});
  // EscIntermediate: ESC ( B and the like, dropped up to their final byte.
  Expand(t, State::EscIntermediate, {Action::Ignore, State::EscIntermediate}, Controls::Act,
         {{0x30, 0x7E, Action::EscDispatch, State::Text},
          {0x80, 0xFF, Action::Reread, State::Text},
          {kEsc, kEsc, Action::Ignore, State::Esc}});
  // CsiEntry: a private marker is read only here, as the first byte.
  Expand(t, State::CsiEntry, {Action::Malform, State::CsiIgnore}, Controls::Act,
         {{'0', '9', Action::Param, State::CsiParam},
          {';', ';', Action::Param, State::CsiParam},
          {0x3C, 0x3F, Action::Marker, State::CsiParam},
          {0x40, 0x7E, Action::CsiDispatch, State::Text},
          {0x80, 0xFF, Action::Reread, State::Text},
          {kEsc, kEsc, Action::Ignore, State::Esc}});
  // CsiParam: digits and ';' up to the final byte.
  Expand(t, State::CsiParam, {Action::Malform, State::CsiIgnore}, Controls::Act,
         {{'0', '9', Action::Param, State::CsiParam},
          {';', ';', Action::Param, State::CsiParam},
          {0x40, 0x7E, Action::CsiDispatch, State::Text},
          {0x80, 0xFF, Action::Reread, State::Text},
          {kEsc, kEsc, Action::Ignore, State::Esc}});
  // CsiIgnore: the rest of a malformed control sequence.
  Expand(t, State::CsiIgnore, {Action::Ignore, State::CsiIgnore}, Controls::Act,
         {{0x40, 0x7E, Action::CsiDispatch, State::Text},
          {0x80, 0xFF, Action::Reread, State::Text},
          {kEsc, kEsc, Action::Ignore, State::Esc}});
  // String: swallowed whole, however long.
  Expand(t, State::String, {Action::Ignore, State::String}, Controls::Swallowed,
         {{0x07, 0x07, Action::StringEnd, State::Text},
          {kEsc, kEsc, Action::Ignore, State::StringEsc}});
  // StringEsc: ESC \ ends the string; ESC and anything else starts anew.
  Expand(t, State::StringEsc, {Action::StringCut, State::Esc}, Controls::Swallowed,
         {{'\\', '\\', Action::StringEnd, State::Text}});
  return t;
}();

const Step& StepOf(State s, uint8_t c) { return kSteps[size_t(s)][c]; }

}  // namespace

bool EscapeTokenizer::Next(std::string_view& in, EscapeEvent& ev) {
  while (!in.empty()) {
    if (state_ == State::Text) {
      // A run of characters is one event.
      size_t n = 0;
      while (n < in.size() && StepOf(State::Text, uint8_t(in[n])).action == Action::Print) ++n;
      if (n > 0) {
        ev = EscapeEvent{};
        ev.text = in.substr(0, n);
        in.remove_prefix(n);
        return true;
      }
    }
    const uint8_t c = uint8_t(in.front());
    const Step step = StepOf(state_, c);
    if (step.action != Action::Reread && step.action != Action::StringCut) in.remove_prefix(1);
    state_ = step.next;
    switch (step.action) {
      case Action::Print:
        // Only Text prints, and its runs are taken above.
        break;
      case Action::Ignore:
      case Action::Reread:
        break;
      case Action::Execute:
        ev = EscapeEvent{};
        ev.kind = EscapeEvent::Kind::Control;
        ev.byte = c;
        return true;
      case Action::CsiStart:
        params_.clear();
        marker_ = 0;
        malformed_ = false;
        break;
      case Action::StringStart:
        introducer_ = c;
        break;
      case Action::Param:
        if (params_.size() >= kMaxParams) {
          malformed_ = true;
          state_ = State::CsiIgnore;
        } else {
          params_.push_back(char(c));
        }
        break;
      case Action::Marker:
        marker_ = char(c);
        break;
      case Action::Malform:
        malformed_ = true;
        break;
      case Action::EscDispatch:
        ev = EscapeEvent{};
        ev.kind = EscapeEvent::Kind::Sequence;
        ev.byte = c;
        return true;
      case Action::CsiDispatch:
        ev = EscapeEvent{};
        ev.kind = EscapeEvent::Kind::Sequence;
        ev.byte = c;
        ev.csi = true;
        ev.marker = marker_;
        ev.params = params_;
        ev.malformed = malformed_;
        return true;
      case Action::StringEnd:
      case Action::StringCut:
        ev = EscapeEvent{};
        ev.kind = EscapeEvent::Kind::String;
        ev.byte = introducer_;
        return true;
    }
  }
  return false;
}

void EscapeTokenizer::Reset() {
  state_ = State::Text;
  params_.clear();
  marker_ = 0;
  malformed_ = false;
}

bool EscapeTokenizer::InText() const { return state_ == State::Text; }

std::string CollapseDoubledBrackets(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  size_t pos = 0;
  for (size_t at; (at = stored.find("\x1b[[", pos)) != std::string_view::npos; pos = at + 3) {
    out.append(stored.substr(pos, at - pos));
    out.append("\x1b[");
  }
  out.append(stored.substr(pos));
  return out;
}

}  // namespace vx
