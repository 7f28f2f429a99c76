// Message text files: naming from the message number, the marker rule, and
// the bytes of a block as a save appends them.
#include "hostfiles/mestext.h"

#include <cctype>


namespace vx {
namespace {

constexpr std::string_view kMarkerStart = "\x18SOM";

}  // namespace

// The system takes the last character of the decimal text of n - 1, so 0
// gives "-1" and the digit 1.
char SlotDigit(int n) {
  std::string t = std::to_string(n - 1);
  return t.back();
}

// n div 10 + 1, except when the slot digit is 9 (the tenth of a group).
int FileNumber(int n) {
  return SlotDigit(n) == '9' ? n / 10 : n / 10 + 1;
}

std::string MesFileName(int n) {
  std::string f = std::to_string(FileNumber(n));
  if (f.size() < 5) f.insert(0, 5 - f.size(), '0');
  return f + ".MES";
}

std::string StartMarker(int n) {
  return std::string(kMarkerStart) + SlotDigit(n);
}

bool IsMarkerLine(std::string_view line) {
  return line.substr(0, kMarkerStart.size()) == kMarkerStart;
}

char MarkerDigit(std::string_view markerLine) {
  return markerLine.size() > kMarkerStart.size() ? markerLine[kMarkerStart.size()] : '\0';
}

bool OpensBlockOf(std::string_view line, int n) {
  return IsMarkerLine(line) && MarkerDigit(line) == SlotDigit(n);
}

int MessageOfSlot(int fileNumber, char digit) {
  if (digit < '0' || digit > '9') return 0;
  return (fileNumber - 1) * 10 + (digit - '0') + 1;
}

int FileNumberOfName(std::string_view name) {
  if (name.size() != 9 || name[5] != '.') return 0;
  std::string ext(name.substr(6));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext != "MES") return 0;
  int n = 0;
  for (size_t i = 0; i < 5; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool MsgSomName(int n, std::string& fileName, int& slot) {
  if (!HasTextFile(n)) return false;
  fileName = MesFileName(n);
  slot = SlotDigit(n) - '0';
  return true;
}

std::string TextBlockBytes(int n, const std::vector<std::string>& lines, bool lineEndFirst) {
  std::string bytes;
  if (lineEndFirst) bytes += "\r\n";
  bytes += StartMarker(n) + "\r\n";
  for (const std::string& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace vx
