// Message text for readers outside the PC console (a print spooler, a mail
// reader, a script): CP437 converted to UTF-8 with the escape sequences and
// strings the console device consumes removed and the control bytes dropped.
// The escape tokenizer the device reads with decides what is text, so the
// plain form keeps exactly the characters the device writes.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// One stored line as plain UTF-8 text, as the reader's screen shows it: each
// ESC "[[" read as ESC "[" (as the line reaches the console device), ESC
// sequences and strings (CSI, OSC, DCS and the other string controls,
// two-byte escapes) removed, NUL and the other control bytes dropped except
// TAB, every other code its CP437 glyph (127 included).
std::string PlainTextLine(std::string_view cp437);
// A header field (sender, topic, ...) the same way for one-line output, its
// bytes read as they are stored (the header is not written through the
// console device): TAB becomes a blank as well.
std::string PlainField(std::string_view cp437);
// PlainTextLine's characters kept in the PC character set: the text a search
// of message text looks at.
std::string PlainCp437Line(std::string_view cp437);

}  // namespace vx
