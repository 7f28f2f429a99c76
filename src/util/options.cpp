// The command-line reader every vx-util command shares.
#include "util/options.h"

#include <optional>

#include "util/area_read.h"

namespace vx::util {
namespace {

// Builds a table of options and positionals through chained calls, then fills the caller's
// variables from the words in a single Read. Each option holds a callback that writes to its
// target, and each positional a pointer, so those variables must outlive the Read call. Options
// act during the walk, while positionals are only collected and are assigned once the walk has
// ended without a mistake.
bool IsOptionWord(std::string_view a) {
  // The size test comes first so that a[1] exists. A bare "--" counts as an option word, not as an
  // end-of-options mark.
  return a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
}

}  // namespace

CommandLine& CommandLine::Add(std::initializer_list<std::string_view> names, Kind kind,
                              std::function<void(const std::string&, const std::string&)> take) {
  Option o{{}, kind, std::move(take)};
  for (std::string_view n : names) o.names.emplace_back(n);
  options_.push_back(std::move(o));
  return *this;
}

CommandLine& CommandLine::Flag(std::initializer_list<std::string_view> names, bool& on) {
  return Add(names, Kind::Flag, [&on](const std::string&, const std::string&) { on = true; });
}

CommandLine& CommandLine::Text(std::string_view name, std::optional<std::string>& value) {
  return Add({name}, Kind::Text, [&value](const std::string&, const std::string& v) { value = v; });
}

CommandLine& CommandLine::File(std::initializer_list<std::string_view> names, std::string& value) {
  return Add(names, Kind::File, [&value](const std::string&, const std::string& v) { value = v; });
}

CommandLine& CommandLine::Number(std::string_view name, int lo, int hi, std::string_view noun,
                                 int& value) {
  // The noun is copied into the callback because the view may no longer be valid when Read runs
  // it. With noun "days" and option "--older-than", the parser is handed "days for --older-than".
  return Add({name}, Kind::Number,
             [&value, lo, hi, noun = std::string(noun)](const std::string& n, const std::string& v) {
               value = ParseNumberArg(v, lo, hi, noun + " for " + n);
             });
}

CommandLine& CommandLine::Number(std::string_view name, int lo, int hi, std::string_view noun,
                                 std::optional<int>& value) {
  // The target stays empty when the option is absent, so the caller can tell that from any given
  // number.
  return Add({name}, Kind::Number,
             [&value, lo, hi, noun = std::string(noun)](const std::string& n, const std::string& v) {
               value = ParseNumberArg(v, lo, hi, noun + " for " + n);
             });
}

CommandLine& CommandLine::Required(std::string_view what, std::string& value) {
  positionals_.push_back({std::string(what), &value});
  return *this;
}

CommandLine& CommandLine::Optional(std::string& value) {
  // The empty name is what marks it optional for Read.
  positionals_.push_back({"", &value});
  return *this;
}

CommandLine& CommandLine::Rest(std::vector<std::string>& values) {
  rest_ = &values;
  return *this;
}

const CommandLine::Option* CommandLine::Find(std::string_view word) const {
  for (const Option& o : options_)
    for (const std::string& n : o.names)
      if (n == word) return &o;
  return nullptr;
}

// One walk over the words: a help word in an option's place wins over any
// mistake, so the first mistake is kept and raised only when the walk ends.
void CommandLine::Read(const Args& args) const {
  std::vector<const std::string*> words;
  std::optional<UsageError> mistake;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsOptionWord(a)) {
      words.push_back(&a);
      continue;
    }
    if (a == "-h" || a == "--help") throw HelpRequested{};
    const Option* o = Find(a);
    if (!o) {
      if (!mistake) mistake.emplace("unknown option '" + a + "'");
      continue;
    }
    if (o->kind == Kind::Flag) {
      o->take(a, "");
      continue;
    }
    // An empty word counts as missing for a file option only; a text option takes it as its value.
    const bool missing = i + 1 >= args.size() || (o->kind == Kind::File && args[i + 1].empty());
    if (missing) {
      if (!mistake)
        mistake.emplace(a + (o->kind == Kind::Number ? " needs a number"
                             : o->kind == Kind::File ? " needs a file name"
                                                     : " needs a value"));
      // Steps over the empty file name, which would otherwise be read as a positional.
      ++i;
      continue;
    }
    const std::string& value = args[++i];
    // The value has been consumed by now, so in "--bogus --to -h" the -h is the value of --to and
    // asks for no help.
    if (mistake) continue;  // only the help word is still looked for
    try {
      o->take(a, value);
    } catch (const UsageError& e) {
      mistake.emplace(e);
    }
  }
  // Raised before positionals are assigned, so a bad option is reported ahead of a missing
  // argument.
  if (mistake) throw *mistake;
  size_t next = 0;
  for (const Positional& p : positionals_) {
    // Words are dealt out in table order; an optional entry with no word left keeps its earlier
    // value.
    if (next < words.size()) *p.value = *words[next++];
    else if (!p.what.empty()) throw UsageError("no " + p.what + " given");
  }
  if (rest_)
    for (; next < words.size(); ++next) rest_->push_back(*words[next]);
  // After a Rest target has taken the remainder, next equals the word count and this cannot fire.
  if (next < words.size()) throw UsageError("unexpected argument '" + *words[next] + "'");
}

}  // namespace vx::util
