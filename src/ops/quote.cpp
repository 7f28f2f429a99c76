// The quote of a reply: initials, escape removal and wrapping.
#include "ops/quote.h"

#include "ops/text.h"
#include "platform/escapes.h"

namespace vx::ops {
namespace {

// Builds the quoted lines of a reply. QuoteText trims the border and title lines, strips each
// remaining line with WithoutEscapes, then keeps it if IsQuoteLine accepts it or passes it to
// AppendWrapped under a prefix from QuoteInitials. Stripping comes first, so escapes neither hide
// an existing quote mark nor count toward the width.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The line under the prefix, wrapped at the last blank that lets a piece fit.
void AppendWrapped(std::vector<std::string>& out, const std::string& prefix, std::string rest) {
  // The prefix " AW> " takes 5 of 79, leaving 74; the fallback of 1 avoids unsigned wraparound and
  // keeps the loop advancing.
  const size_t width = kQuoteWidth > prefix.size() ? kQuoteWidth - prefix.size() : 1;
  while (rest.size() > width) {
    // The search includes index width, because a blank there is dropped and the piece before it
    // fits exactly.
    const size_t blank = rest.rfind(' ', width);
    // A blank at index 0 would yield an empty piece, so the line is cut at width instead.
    if (blank != std::string::npos && blank > 0) {
      out.push_back(prefix + rest.substr(0, blank));
      rest.erase(0, blank + 1);
    } else {
      out.push_back(prefix + rest.substr(0, width));
      rest.erase(0, width);
    }
  }
  out.push_back(prefix + rest);
}

}  // namespace

std::string QuoteInitials(std::string_view sender) {
  sender = sender.substr(0, sender.find('\0'));
  std::string initials;
  size_t at = 0;
  while (initials.size() < 2) {
    at = sender.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    initials += UpperAsciiChar(sender[at]);
    at = sender.find(' ', at);
    if (at == std::string_view::npos) break;
  }
  return initials;
}

bool IsQuoteLine(std::string_view line) {
  size_t at = !line.empty() && line[0] == ' ' ? 1 : 0;
  size_t letters = 0;
  // Counting up to 4 makes "ABCD>" fail the range test below, while "AW>" stops at 2.
  while (at < line.size() && IsAsciiLetter(line[at]) && letters < 4) {
    ++at;
    ++letters;
  }
  return letters >= 1 && letters <= 3 && at < line.size() && line[at] == '>';
}

std::string WithoutEscapes(std::string_view stored) {
  const std::string device = DeviceText(stored);
  std::string_view in = device;
  EscapeTokenizer tok;
  EscapeEvent ev;
  std::string out;
  while (tok.Next(in, ev)) {
    if (ev.kind == EscapeEvent::Kind::Text) out.append(ev.text);
    if (ev.kind == EscapeEvent::Kind::Control && ev.byte == '\t') out += '\t';
  }
  std::string kept;
  for (char c : out)
    if (uint8_t(c) >= 32 || c == '\t') kept += c;
  return kept;
}

std::vector<std::string> QuoteText(const std::vector<std::string>& stored, std::string_view sender) {
  size_t from = 0, to = stored.size();
  if (to > from && stored[from] == BorderLine()) ++from;
  // Measured from the advanced start, so a skipped border line is never counted in the closing
  // pair.
  if (to >= from + 2 && stored[to - 1] == kTitleLine && stored[to - 2].empty()) to -= 2;
  const std::string prefix = " " + QuoteInitials(sender) + "> ";
  std::vector<std::string> out;
  for (size_t i = from; i < to; ++i) {
    const std::string line = WithoutEscapes(stored[i]);
    if (line.empty())
      out.emplace_back();
    else if (IsQuoteLine(line))
      out.push_back(line);
    else
      AppendWrapped(out, prefix, line);
  }
  return out;
}

}  // namespace vx::ops
