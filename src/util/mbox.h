// The messages of a file handed to vx-util import: the entries of an mbox,
// or one RFC 5322 message when the input does not begin with a "From " line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::util {

struct MailEntry {
  std::string bytes;  // the message: header, empty line, body
  int line = 1;       // where it starts in the input (its "From " line), from 1
};

// An mbox entry begins at a "From " line at the start of the input or after
// an empty line, and its last empty line (the one before the next "From "
// line, or at the end) is no part of the message. mboxrd and mboxo are read
// alike: one ">" comes off every line of ">"s and "From ", as mboxrd writes
// them (an mboxo ">From " that was written so, unquoted, cannot be told
// apart). An input that is not an mbox is one message, as it is.
std::vector<MailEntry> SplitMailInput(std::string_view input);

// True when the line (without its line end) is ">"s and then "From ".
bool IsQuotedFromLine(std::string_view line);

}  // namespace vx::util
