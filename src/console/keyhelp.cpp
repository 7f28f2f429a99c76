// The F1 key overlay: a double frame in white on blue, centred on the grid.
#include "console/keyhelp.h"

#include <algorithm>

#include "console/console.h"
#include "console/screen.h"

namespace vx {

namespace {
constexpr char kTopLeft = char(201), kTopRight = char(187), kBottomLeft = char(200);
constexpr char kBottomRight = char(188), kHorizontal = char(205), kVertical = char(186);
constexpr const char* kClose = "Any key returns to the screen";
constexpr size_t kMaxWidth = 70;
constexpr size_t kMaxLines = 20;
}  // namespace

KeyHelpScope::KeyHelpScope(Console& con, const KeyHelp* help) : con_(con), previous_(con.Help()) {
  con_.SetHelp(help);
}

KeyHelpScope::~KeyHelpScope() { con_.SetHelp(previous_); }

// Box: one blank column either side of the text, the title in the top line,
// an empty line and the closing hint below the keys.
void DrawKeyHelp(Screen& s, const KeyHelp& help) {
  const size_t count = std::min(help.lines.size(), kMaxLines);
  size_t inner = std::max(help.title.size() + 4, std::string(kClose).size());
  for (size_t i = 0; i < count; ++i) inner = std::max(inner, help.lines[i].size());
  inner = std::min(inner, kMaxWidth) + 2;
  const int width = int(inner) + 2, height = int(count) + 4;
  const int top = (Screen::kRows - height) / 2 + 1, left = (Screen::kCols - width) / 2 + 1;
  auto row = [&](int r, const std::string& text) {
    s.Locate(r, left);
    s.Print(std::string(1, kVertical));
    std::string cell = " " + text.substr(0, inner - 2);
    cell.resize(inner, ' ');
    s.Print(cell);
    s.Print(std::string(1, kVertical));
  };
  s.SetColor(15, 1);
  s.ShowCursor(false);
  s.Locate(top, left);
  std::string bar(inner, kHorizontal);
  const std::string title = "[" + help.title + "]";
  bar.replace((inner - title.size()) / 2, title.size(), title);
  s.Print(kTopLeft + bar + kTopRight);
  for (size_t i = 0; i < count; ++i) row(top + 1 + int(i), help.lines[i]);
  row(top + int(count) + 1, "");
  s.SetColor(14, 1);
  row(top + int(count) + 2, kClose);
  s.SetColor(15, 1);
  s.Locate(top + height - 1, left);
  s.Print(kBottomLeft + std::string(inner, kHorizontal) + kBottomRight);
}

}  // namespace vx
