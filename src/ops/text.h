// The text of a saved message, as the screens and vx-util both build it: the
// border line that opens it, the two closing lines, and the rule that keeps
// a text line from passing for a start marker; and a stored line as the
// console device receives it, which the reader shows and vx-util prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ops/version.h"

namespace vx::ops {

// The double-line border that separates the header from the text (the first
// text line of every message this program saves).
std::string BorderLine();
// The lines that close every saved text after its last text line: an empty
// line and the title line. The screens' save appends them to the draft, and
// SavedTextLines ends with them.
std::vector<std::string> SavedTextEnd(std::string_view titleLine);
// The lines of a saved text after its marker: the border line, the text
// lines, then SavedTextEnd.
std::vector<std::string> SavedTextLines(const std::vector<std::string>& text,
                                        std::string_view titleLine);
// A text line that starts with byte 24 and "SOM" would open a block of its
// own for every reader: its byte 24 becomes a blank. Returns the number of
// lines changed.
int NeutraliseMarkers(std::vector<std::string>& lines);
// A stored text line as the console device receives it when the reader
// shows it: each ESC "[[" is written as ESC "[" (the doubled bracket counts
// once), everything else as it is stored.
std::string DeviceText(std::string_view stored);
// Name capitalisation as the entry form and the start-up do it: each word
// (ended by a blank, ";" or ",") keeps its first character upper-cased, the
// rest of its first 30 characters go to lower case.
std::string ProperName(const std::string& name);

}  // namespace vx::ops
