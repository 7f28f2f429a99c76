// The command line of one vx-util command, read against the command's own
// table of options and positional arguments. Every command gives the same
// texts for the same mistake: "unknown option '--x'", "--from needs a
// number", "--to needs a value", "-o needs a file name", "bad number for
// --from 'x' (a number from ...)" (ParseNumberArg), "no area given",
// "unexpected argument 'y'".
//
// A word is an option when it starts with '-' and is longer than one
// character, except a '-' followed by a digit: that is a (negative) number,
// so `read 1 -3` names message -3 and a lone "-" stays a positional (standard
// input for post). The word after an option with a value is its value
// whatever it looks like. "-h" or "--help" in an option's place asks for the
// command's usage (HelpRequested), whatever else the line holds; as an
// option's value it is that value (`--subject -h`).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/util.h"

namespace vx::util {

// The command line asked for the command's usage; the dispatcher prints it.
struct HelpRequested {};

class CommandLine {
 public:
  // An option without a value: seen sets `on`.
  CommandLine& Flag(std::initializer_list<std::string_view> names, bool& on);
  // An option with a text value, kept as given (it may be empty).
  CommandLine& Text(std::string_view name, std::optional<std::string>& value);
  // An option naming a file: an empty value counts as none.
  CommandLine& File(std::initializer_list<std::string_view> names, std::string& value);
  // An option with a decimal number in [lo, hi]; a bad one is "bad NOUN for
  // NAME 'text' (a number from LO to HI)" ("bad days for --older-than 'x' ...").
  CommandLine& Number(std::string_view name, int lo, int hi, std::string_view noun, int& value);
  CommandLine& Number(std::string_view name, int lo, int hi, std::string_view noun,
                      std::optional<int>& value);

  // Positional arguments in their order: a required one is "no WHAT given"
  // when missing; an optional one is left as it was; `Rest` takes all that
  // are left. Positionals beyond the table are "unexpected argument".
  CommandLine& Required(std::string_view what, std::string& value);
  CommandLine& Optional(std::string& value);
  CommandLine& Rest(std::vector<std::string>& values);

  // Reads the arguments after the command name into the table's targets;
  // HelpRequested when a -h or --help stands in an option's place, else the
  // first mistake is a UsageError.
  void Read(const Args& args) const;

 private:
  enum class Kind { Flag, Text, File, Number };
  struct Option {
    std::vector<std::string> names;
    Kind kind;
    std::function<void(const std::string& name, const std::string& value)> take;
  };
  struct Positional {
    std::string what;  // "" for an optional one
    std::string* value;
  };
  CommandLine& Add(std::initializer_list<std::string_view> names, Kind kind,
                   std::function<void(const std::string&, const std::string&)> take);
  const Option* Find(std::string_view word) const;

  std::vector<Option> options_;
  std::vector<Positional> positionals_;
  std::vector<std::string>* rest_ = nullptr;
};

}  // namespace vx::util
