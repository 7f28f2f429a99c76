// The quote of a reply (Q in the reader): the original's text lines, each
// under the initials of the original's sender, as the sysop's draft starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::ops {

// The widest line of a quote; a longer quoted line is wrapped.
inline constexpr size_t kQuoteWidth = 79;

// The first letter of each of the sender's first two words ("Ann Writer"
// gives "AW", "Sam" gives "S"), ASCII letters upper-cased; the field ends at
// its first NUL.
std::string QuoteInitials(std::string_view sender);
// True for a line that already is a quote: an optional blank, one to three
// letters, then ">".
bool IsQuoteLine(std::string_view line);
// A stored line without its escape sequences and strings and without
// control bytes other than TAB; the characters stay in the PC set.
std::string WithoutEscapes(std::string_view stored);
// The quote of the original's text lines (as stored): each line as
// " XY> " + the line with its escape sequences removed; a line that already
// is a quote is kept as it is, an empty line stays empty, and a quoted line
// longer than kQuoteWidth is wrapped at a blank (cut where a piece holds
// none), each piece under the same prefix. The border line that opens a
// text this program saved and the empty line and title line that close it
// are not part of what the sender wrote and are left out.
std::vector<std::string> QuoteText(const std::vector<std::string>& stored, std::string_view sender);

}  // namespace vx::ops
