// Mail text for vx-util export: header fields in the forms RFC 5322 and
// RFC 2047 ask for (names and subjects outside ASCII as UTF-8 encoded words,
// folded), addresses and message ids built from the host's names and
// numbers, bodies that need it in quoted-printable, and the mboxrd quoting
// of "From " lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::util {

// The domain of every address and message id an export writes.
inline constexpr std::string_view kMailDomain = "veltrix.invalid";

// An address for a name: its ASCII letters and digits lower-cased, a
// Latin letter with a mark written as ASCII ("ä" "ö" "ü" as "ae" "oe" "ue",
// "ß" as "ss", "æ" as "ae", "é" "å" "ñ" ... as their letter), every other
// run of characters one dot ("Jürgen Müller" -> "juergen.mueller");
// "unknown" when nothing is left.
std::string AddressOf(std::string_view utf8Name);
// "Name <address>" with the name as atoms, a quoted string or encoded words
// as its characters need; just the address for an empty name.
std::string MailboxField(std::string_view utf8Name);
// An unstructured field's value (a subject): as it is when it is printable
// ASCII that holds no "=?", else UTF-8 encoded words folded onto
// continuation lines.
std::string UnstructuredField(std::string_view utf8);
// "<number.TAG@domain>" (a suffix tells apart records that share a number);
// tag characters other than ASCII letters and digits are written as "-XX".
std::string MessageId(int number, std::string_view tag, int duplicate = 0);

// True when the plain UTF-8 form of the stored lines (PlainTextLine), put
// back into the PC character set, gives them again byte for byte: every byte
// is TAB, printable ASCII or a code from 128 to 255 (no other control byte,
// so no escape sequence, and no 127).
bool PlainFormKeepsText(const std::vector<std::string>& stored);
// The same for one stored line.
bool PlainFormKeepsLine(std::string_view stored);
// The X-Veltrix-Raw value that keeps a stored text exactly: the lines, each
// ended by CR LF as the save writes them, in base64, folded onto
// continuation lines of 76 characters.
std::string RawTextField(const std::vector<std::string>& stored);

// True when a body line is too long for 8bit transfer (998 bytes).
bool NeedsQuotedPrintable(const std::vector<std::string>& lines);
// Lines in quoted-printable, soft breaks at 76 characters; no encoded line
// opens with "From " (such an F is written =46), after a soft break either.
std::vector<std::string> QuotedPrintable(const std::vector<std::string>& lines);
// A body line as mboxrd stores it: one ">" more before a line that is
// ">"s and then "From ".
void AppendMboxrdLine(std::string& out, std::string_view line);

}  // namespace vx::util
