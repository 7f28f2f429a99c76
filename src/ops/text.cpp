// The saved text's fixed lines and the marker rule.
#include "ops/text.h"

#include "hostfiles/mestext.h"
#include "platform/cp437.h"
#include "platform/escapes.h"

namespace vx::ops {

std::string BorderLine() {
  return std::string(1, char(201)) + std::string(77, char(205)) + std::string(1, char(187));
}

std::string DeviceText(std::string_view stored) { return CollapseDoubledBrackets(stored); }

std::vector<std::string> SavedTextEnd(std::string_view titleLine) {
  return {std::string(), std::string(titleLine)};
}

std::vector<std::string> SavedTextLines(const std::vector<std::string>& text,
                                        std::string_view titleLine) {
  const std::vector<std::string> end = SavedTextEnd(titleLine);
  std::vector<std::string> lines;
  lines.reserve(1 + text.size() + end.size());
  lines.push_back(BorderLine());
  lines.insert(lines.end(), text.begin(), text.end());
  lines.insert(lines.end(), end.begin(), end.end());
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

namespace {

// Letter case in the PC character set, so "JÜRGEN" capitalises as "Jürgen".
std::string CaseCp437(std::string s, bool upper) {
  for (char& c : s) c = upper ? UpperCp437(c) : LowerCp437(c);
  return s;
}

// Splits an upper-cased name into words; a blank, ";" or "," ends a word
// after being added to it.
std::vector<std::string> ProperWords(const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    word += c;
    if (c == ' ' || c == ';' || c == ',' || i + 1 == name.size()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

}  // namespace

// Every word is treated alike, so a name of five or more words is
// capitalised like a shorter one.
std::string ProperName(const std::string& name) {
  std::string out;
  for (const std::string& w : ProperWords(CaseCp437(name, true))) {
    std::string slot = w.substr(0, 30);
    slot.resize(30, ' ');
    slot = slot.substr(0, 1) + CaseCp437(slot.substr(1), false);
    size_t blank = slot.find(' ');
    out += slot.substr(0, blank);
    if (blank != std::string::npos) out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace vx::ops
