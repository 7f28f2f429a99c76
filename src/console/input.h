// Typed input: a field or a line read key by key with echo and Backspace.
#pragma once

#include <string>
#include <string_view>

namespace vx {

class Console;

struct FieldOptions {
  std::string_view prompt;     // printed first
  bool questionMark = false;   // "? " after the prompt
  bool numeric = false;        // refuse non-numbers with "Redo from start"
  bool stayOnRow = false;      // after Enter the cursor stays on the input row
  bool keepBlanks = false;     // return exactly as typed (typed line)
};

// Read typed field: the text with surrounding blanks removed.
std::string ReadField(Console& con, const FieldOptions& opt = {});
// Read typed line: the text exactly as typed, no "? " shown.
std::string ReadLine(Console& con, std::string_view prompt = {}, bool stayOnRow = false);
// Numeric field: asks until the text is a number, returns its value.
double ReadNumber(Console& con, std::string_view prompt, bool questionMark = true);

}  // namespace vx
