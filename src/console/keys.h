// Key texts: "" when no key waits, one character, or NUL plus a scan code.
#pragma once

#include <string>
#include <string_view>

namespace vx::keys {

constexpr char kEnter = 13;
constexpr char kEsc = 27;
constexpr char kBackspace = 8;
constexpr char kTab = 9;

enum Scan : unsigned char {
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10 = 68,
  kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
};

inline std::string Special(unsigned char scan) { return std::string(1, '\0') + char(scan); }
inline bool IsSpecial(std::string_view k) { return k.size() == 2 && k[0] == '\0'; }
inline unsigned char ScanOf(std::string_view k) { return IsSpecial(k) ? (unsigned char)k[1] : 0; }
inline std::string Char(char c) { return std::string(1, c); }

}  // namespace vx::keys
