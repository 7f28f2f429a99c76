// The saved text's fixed lines and the marker rule.
#include "ops/text.h"

#include "hostfiles/mestext.h"

namespace vx::ops {

std::string BorderLine() {
  return std::string(1, char(201)) + std::string(77, char(205)) + std::string(1, char(187));
}

std::vector<std::string> SavedTextLines(const std::vector<std::string>& text,
                                        std::string_view titleLine) {
  std::vector<std::string> lines;
  lines.reserve(text.size() + 3);
  lines.push_back(BorderLine());
  lines.insert(lines.end(), text.begin(), text.end());
  lines.emplace_back();
  lines.emplace_back(titleLine);
  return lines;
}

int NeutraliseMarkers(std::vector<std::string>& lines) {
  int changed = 0;
  for (std::string& l : lines) {
    if (!IsMarkerLine(l)) continue;
    l[0] = ' ';
    ++changed;
  }
  return changed;
}

}  // namespace vx::ops
