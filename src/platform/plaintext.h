// Message text for readers outside the PC console (a print spooler, a mail
// reader, a script): CP437 converted to UTF-8 with the ANSI sequences the
// console device would have acted on removed and the control bytes dropped.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// One stored line as plain UTF-8 text: ESC sequences (CSI, OSC, DCS and the
// other string controls, two-byte escapes) removed, NUL and the other control
// bytes dropped except TAB, every other code its CP437 glyph (127 included).
std::string PlainTextLine(std::string_view cp437);
// A header field (sender, topic, ...) the same way, for one-line output:
// TAB becomes a blank as well.
std::string PlainField(std::string_view cp437);

}  // namespace vx
