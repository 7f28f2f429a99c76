// The key overlay of F1: each screen that reads single keys names a table of
// its keys; while that screen waits for a key, F1 draws the table in a frame
// over the screen, any key closes it, and the screen is put back cell for
// cell (cursor and colours too) before the wait goes on.
#pragma once

#include <string>
#include <vector>

namespace vx {

class Console;
class Screen;

// One screen's keys: the frame's title and one line per key, as the manual
// describes them (CP437 text, at most 70 characters a line, at most 20 lines).
struct KeyHelp {
  std::string title;
  std::vector<std::string> lines;
};

// Names the help table of the key waits inside its lifetime; the table named
// before comes back at its end. nullptr: F1 has no overlay here.
class KeyHelpScope {
 public:
  KeyHelpScope(Console& con, const KeyHelp* help);
  ~KeyHelpScope();
  KeyHelpScope(const KeyHelpScope&) = delete;
  KeyHelpScope& operator=(const KeyHelpScope&) = delete;

 private:
  Console& con_;
  const KeyHelp* previous_;
};

// Draws the overlay of help into the screen (the frame, the title, the lines
// and the closing hint), centred, the cursor hidden.
void DrawKeyHelp(Screen& screen, const KeyHelp& help);

}  // namespace vx
