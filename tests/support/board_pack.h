// The board's pack of a message area, as the tests simulate it: what makes
// a message's number name another message between two operations.
#pragma once

#include <filesystem>

namespace vx::test {

// Removes the killed records (Deleted 1) of the area's message.ctl and
// renumbers the live ones NumberBase + 1, + 2, ... in their order; each
// message's text (its first block) moves to the block of its new number in
// that number's text file, reply links follow their messages (a link to a
// removed one is cleared), and text files no message needs any more are
// removed. The caller holds message.ctl as the board does (exclusive); the
// files are written whole without locks of their own. Returns how many
// records were removed.
int PackArea(const std::filesystem::path& areaDir);

}  // namespace vx::test
