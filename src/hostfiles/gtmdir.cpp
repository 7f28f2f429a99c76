// GTMDIR.BBS lines, area types and area directories.
#include "hostfiles/gtmdir.h"

#include <cctype>

#include "platform/error.h"

namespace vx {
namespace {

constexpr size_t kTagWidth = 2;
constexpr size_t kDirectoryWidth = 20;
constexpr size_t kDescriptionWidth = 57;

// Cut to width or padded with blanks.
std::string Fit(std::string_view s, size_t width) {
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

// Leading blanks removed.
std::string_view LTrim(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string_view{} : s.substr(i);
}

// A word: the characters up to and including the first blank, or all of s.
std::string_view Word(std::string_view s) {
  size_t b = s.find(' ');
  return b == std::string_view::npos ? s : s.substr(0, b + 1);
}

// What follows a word: s from the position of the word's last character
// (the blank that ended it, or the last character when it had none), with
// leading blanks removed. An empty word (a line that ends in blanks after its
// tag) has no such position: the host fails there with illegal function call.
std::string_view After(std::string_view s, std::string_view word) {
  if (word.empty()) throw RuntimeError(err::kIllegalFunction, "area line without a directory");
  return LTrim(s.substr(word.size() - 1));
}

}  // namespace

// The host's own word rule: the blank that ends a word stays in it and falls
// into the padding; a word without a blank leaves its last character as the
// rest of the line, so "GENERAL" gives GE / L / L.
bool ParseAreaLine(std::string_view line, AreaEntry& out) {
  if (line.empty() || line[0] == ' ' || line[0] == '\r') return false;
  std::string_view tag = Word(line);
  std::string_view rest = After(line, tag);
  std::string_view dir = Word(rest);
  std::string_view desc = After(rest, dir);
  out.Tag = Fit(tag, kTagWidth);
  out.Directory = Fit(dir, kDirectoryWidth);
  out.Description = Fit(desc, kDescriptionWidth);
  return true;
}

int AREATYPE(std::string_view directoryField) {
  if (directoryField.empty()) return 5;
  switch (directoryField[0]) {
    case '~': return 1;
    case '^': return 2;
    case '$': return 3;
    case '<': return 4;
    default: return 5;
  }
}

// The marker is removed after the file name is appended, exactly as the host
// does it, so it is always the first character of the result that goes.
std::string AreaDirectory(const AreaEntry& area, std::string_view fileName) {
  std::string r = RTrim(area.Directory);
  r += fileName;
  if (!r.empty() && (r[0] == '~' || r[0] == '$' || r[0] == '^' || r[0] == '<')) r.erase(0, 1);
  return r;
}

std::string RTrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

AreaLookup FindArea(const std::vector<AreaEntry>& areas, std::string_view arg) {
  if (arg.empty()) return {0, "no area given"};
  bool digits = true;
  for (char c : arg) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits && arg.size() <= 3) {
    int n = std::stoi(std::string(arg));
    if (n >= 1 && n <= int(areas.size())) return {n, ""};
    if (arg.size() != 2) return {0, "no area " + std::string(arg)};
  }
  // A tag is compared as the area menu shows it: two characters, blanks kept.
  std::string want(arg);
  for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::vector<int> hits;
  for (size_t i = 0; i < areas.size(); ++i) {
    std::string tag = RTrim(areas[i].Tag);
    for (char& c : tag) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (tag == want) hits.push_back(int(i + 1));
  }
  if (hits.size() == 1) return {hits[0], ""};
  if (hits.empty()) return {0, "no area " + std::string(arg)};
  std::string list;
  for (int h : hits) list += (list.empty() ? "" : ", ") + std::to_string(h);
  return {0, "tag " + std::string(arg) + " names several areas: " + list};
}

}  // namespace vx
