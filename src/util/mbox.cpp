// Splitting an mbox into its messages and taking the "From " quoting off.
#include "util/mbox.h"

namespace vx::util {
namespace {

// Drops the empty line that separates an entry from the next one.
void DropSeparator(std::string& entry) {
  // Only the last line end goes: "text\r\n\r\n" becomes "text\r\n", so the last body line keeps
  // its own. An entry that ends otherwise stays whole.
  if (entry.size() >= 4 && entry.compare(entry.size() - 4, 4, "\r\n\r\n") == 0)
    entry.resize(entry.size() - 2);
  else if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "\n\n") == 0)
    entry.resize(entry.size() - 1);
}

}  // namespace

bool IsQuotedFromLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == '>') ++i;
  return i > 0 && line.substr(i, 5) == "From ";
}

std::vector<MailEntry> SplitMailInput(std::string_view input) {
  std::vector<MailEntry> entries;
  // Without a "From " at the very start, nothing is split or unquoted; empty input gives no entry.
  if (input.compare(0, 5, "From ") != 0) {
    if (!input.empty()) entries.push_back({std::string(input), 1});
    return entries;
  }
  // Starting as true lets the first line open an entry, so entries.back() exists for every line
  // after it.
  bool previousEmpty = true;
  int lineNumber = 0;
  for (size_t pos = 0; pos < input.size();) {
    size_t end = input.find('\n', pos);
    const size_t next = end == std::string_view::npos ? input.size() : end + 1;
    std::string_view line = input.substr(pos, next - pos);
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
    ++lineNumber;
    if (previousEmpty && bare.compare(0, 5, "From ") == 0) {
      if (!entries.empty()) DropSeparator(entries.back().bytes);
      // The "From " line itself is not copied into the bytes.
      entries.push_back({std::string(), lineNumber});
    } else if (IsQuotedFromLine(bare)) {
      entries.back().bytes.append(line.substr(1));
    } else {
      entries.back().bytes.append(line);
    }
    // A line holding only blanks is not empty, so a "From " after it stays body text.
    previousEmpty = bare.empty();
    pos = next;
  }
  if (!entries.empty()) DropSeparator(entries.back().bytes);
  return entries;
}

}  // namespace vx::util
