// Mail messages read for vx-util import: RFC 5322 header fields (unfolded),
// addresses and their display names, RFC 2047 encoded words (B and Q, in
// any character set the system's iconv knows), dates, message ids, and the
// first text/plain part of a MIME message (through multiparts, with its
// quoted-printable or base64 taken off). Header texts come out in the PC
// character set; malformed input gives what can be read, never a failure.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/charset.h"

namespace vx::util {

// The header fields of a message or of a MIME part, in order: the name as
// written, the value unfolded (line ends before continuation lines taken
// out) with the blanks around it removed.
struct MailFields {
  std::vector<std::pair<std::string, std::string>> fields;
  // The value of the first field of that name (any letter case), or nullptr.
  const std::string* Find(std::string_view name) const;
};

// A message or a MIME part: its header and its body (after the first empty
// line; LF and CR LF line ends alike).
struct MailPart {
  MailFields header;
  std::string_view body;
  bool startsWithField = false;  // its first line is a header field
};
MailPart ParseMailPart(std::string_view bytes);

// A Content-Type value: type and subtype in lower case ("text/plain" when
// the field is missing or unreadable) and the parameters, names in lower
// case, quoted values unquoted.
struct ContentType {
  std::string type = "text", subtype = "plain";
  std::map<std::string, std::string> params;
};
ContentType ParseContentType(const std::string* value);

// Quoted-printable taken off (soft breaks joined, =XX decoded, blanks a
// transport added at a line's end dropped); line ends become LF.
std::string DecodeQuotedPrintable(std::string_view text);
// Base64 taken off; characters outside its alphabet are skipped.
std::string DecodeBase64(std::string_view text);

// The first text/plain part, depth first through multiparts: its body with
// the transfer encoding taken off, and its charset as named ("us-ascii"
// when none is).
struct TextPart {
  std::string bytes;
  std::string charset;
};
std::optional<TextPart> FirstTextPart(const MailPart& message);

// Text in a charset as CP437 (Cp437Converter): us-ascii, and a set the
// system does not know, are read as UTF-8, and bytes that are not UTF-8
// there as ISO-8859-1, the two forms mail without a true label comes in.
std::string ToCp437(std::string_view charset, std::string_view bytes, Cp437Converter& conv,
                    int& unmappable);

// A header text with its encoded words decoded (the blanks between two
// adjacent words dropped), as CP437; text outside them is unlabelled text
// (ToCp437): UTF-8, or ISO-8859-1 when it is not UTF-8.
// An encoded word in a charset the system does not know stays as written.
std::string DecodeHeaderText(std::string_view value, Cp437Converter& conv, int& unmappable);

// The first mailbox of an address field (From, To): its display name (the
// phrase before "<...>", quoted strings unquoted, or the comment after a
// bare address; encoded words left for DecodeHeaderText), its address and
// the address's local part.
struct MailAddress {
  std::string displayName, addrSpec, localPart;
};
MailAddress ParseMailbox(std::string_view value);

// The "<...>" message ids of a Message-ID, In-Reply-To or References value
// (blanks inside taken out); one holding a byte outside printable ASCII is
// no id.
std::vector<std::string> MessageIdsOf(std::string_view value);

// A Date value (RFC 5322 and its obsolete forms: optional weekday, two- and
// three-digit years, zone names) as seconds since the epoch; empty when it
// names no date.
std::optional<int64_t> ParseMailDate(std::string_view value);

// For a message saved from mail (vx-util serve's POST):
// A header text fit for a record field: a TAB (left by unfolding) becomes a
// blank, other control bytes go, blanks around it go.
std::string RecordFieldText(std::string_view cp437);
// A sender or addressee from an address field: its display name decoded,
// else the address's local part, capitalised as the entry form capitalises a
// typed name; `missing` when there is no field.
std::string PersonName(const std::string* value, const char* missing, Cp437Converter& conv,
                       int& unmappable);
// A text part's lines in CP437 (LF or CR LF ends, a last line without an
// end counted), NUL and byte 26, which would cut the text for every reader,
// put in as "?" and counted with the characters the PC set lacks.
std::vector<std::string> MailTextLines(const TextPart& part, Cp437Converter& conv, int& unmappable);

}  // namespace vx::util
