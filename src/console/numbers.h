// Number forms of the console: the plain form, masks with "%" overflow, text
// to number, and whole-number rounding with halves to even.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// " 42 ", "-7 ", " 2.5 ", " .5 " (whole numbers without a decimal point).
std::string PlainNumber(double value);
// Mask text: each "#" is a digit position, every other character literal. The
// number is right-aligned over the digit positions; one too wide is printed in
// full after a "%" mark. "00#" of 12 is "00%12".
std::string FormatUsing(std::string_view mask, double value);
// The number written at the start of text: leading blanks skipped, optional
// sign, digits, optional decimal point and digits; stops at the first
// character that does not belong. 0 when the text holds no number.
double TextToNumber(std::string_view text);
// A network number in three digits: "00#" below 10, "0##" below 100, "###"
// from 100 on (the zeros are literal), so 0 to 999 show with leading zeros and
// a wider number follows the "%" mark.
std::string ThreeDigitNumber(double value);
// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
// RoundHalfEven clamped into the range of a 64-bit index, for safe use as a
// record number or offset.
long long WholeNumber(double value);

}  // namespace vx
