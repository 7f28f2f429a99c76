// Number forms of the console. Formatting and parsing go through
// std::to_chars / std::from_chars so the locale never changes a decimal point.
#include "console/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vx {

namespace {

// Whole numbers up to this size print every digit; past it a double no longer
// holds exact digits and the short exponent form is used instead.
constexpr double kWholeDigitsLimit = 1e16;
// The clamp of WholeNumber, safely inside the 64-bit range.
constexpr double kWholeLimit = 9.0e18;

// Digits of a non-negative whole double, all of them.
std::string WholeDigits(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
}

// The magnitude of a fraction in at most 7 significant digits, the exponent
// written with "E" and the leading zero dropped (".5", "2.5", "1E-05").
std::string FractionDigits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
  return s;
}

}  // namespace

// Sign blank or "-", the digits, one blank.
std::string PlainNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  if (value == 0) value = 0;  // folds -0 into 0
  std::string sign = value < 0 ? "-" : " ";
  double mag = std::fabs(value);
  std::string digits;
  if (mag == std::floor(mag) && mag < kWholeDigitsLimit)
    digits = WholeDigits(mag);
  else
    digits = FractionDigits(mag);
  return sign + digits + " ";
}

// Mask text with "#" digit positions; every other character is literal. The
// value is rounded to a whole number (halves away from zero) and
// right-aligned over the positions; a value too wide prints "%" and the
// number in full where the digit field stands.
std::string FormatUsing(std::string_view mask, double value) {
  if (!std::isfinite(value)) value = 0;
  double r = std::round(value);
  if (r == 0) r = 0;
  std::string num = (r < 0 ? "-" : "") + WholeDigits(std::fabs(r));
  size_t positions = 0;
  for (char c : mask) positions += c == '#';
  if (positions == 0) return std::string(mask);
  std::string out;
  if (num.size() <= positions) {
    std::string field = std::string(positions - num.size(), ' ') + num;
    size_t k = 0;
    for (char c : mask) out += c == '#' ? field[k++] : c;
    return out;
  }
  bool placed = false;
  for (char c : mask) {
    if (c != '#') {
      out += c;
    } else if (!placed) {
      out += "%" + num;
      placed = true;
    }
  }
  return out;
}

std::string ThreeDigitNumber(double value) {
  const char* mask = value < 10 ? "00#" : value < 100 ? "0##" : "###";
  return FormatUsing(mask, value);
}

// Reads the number at the start of text. Blanks and tabs are skipped before
// and inside it; a sign, digits, a decimal point and digits; nothing else. The
// digits are gathered into a clean text and converted once, so a 500-digit
// number is simply large, never an overflow trap.
double TextToNumber(std::string_view text) {
  std::string clean;
  bool sawDigit = false, sawPoint = false, sawSign = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if ((c == '+' || c == '-') && !sawSign && !sawDigit && !sawPoint) {
      sawSign = true;
      if (c == '-') clean += '-';
    } else if (c >= '0' && c <= '9') {
      sawDigit = true;
      clean += c;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
      clean += c;
    } else {
      break;
    }
  }
  if (!sawDigit) return 0;
  double v = 0;
  auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large: the largest finite value of the sign; too small: zero.
    bool big = clean.find_first_of("123456789") < clean.find('.');
    double mag = big ? std::numeric_limits<double>::max() : 0.0;
    return clean[0] == '-' ? -mag : mag;
  }
  return v;
}

// Nearest whole number with halves to the even neighbour, whatever the
// floating-point rounding mode is.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  double lower = std::floor(value);
  double diff = value - lower;
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// A whole number safe to use as an index: NaN gives 0, huge values clamp.
long long WholeNumber(double value) {
  if (std::isnan(value)) return 0;
  double r = RoundHalfEven(value);
  if (r > kWholeLimit) r = kWholeLimit;
  if (r < -kWholeLimit) r = -kWholeLimit;
  return static_cast<long long>(r);
}

}  // namespace vx
