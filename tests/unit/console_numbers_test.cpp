// Number forms: the plain form, masks with "%" overflow, text to number and
// the two roundings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "console/numbers.h"

namespace vx {
namespace {

struct PlainCase { double value; const char* text; };

TEST(ConsoleNumbers, PlainForm) {
  // The first column is kept for the sign and a blank always follows. A zero before the point is
  // dropped, and fractions are cut to seven significant digits: 123456.75 becomes 123456.8, and
  // 12345678.5 goes to exponent form. Whole numbers such as 4294967295 keep all their digits.
  // Negative zero and NaN both print as 0.
  const PlainCase cases[] = {
      {42, " 42 "},         {-7, "-7 "},          {0, " 0 "},
      {-0.0, " 0 "},        {2.5, " 2.5 "},       {0.5, " .5 "},
      {-0.25, "-.25 "},     {506, " 506 "},       {4294967295.0, " 4294967295 "},
      {-2147483648.0, "-2147483648 "},            {1.0 / 3, " .3333333 "},
      {123456.75, " 123456.8 "},                  {0.00001, " 1E-05 "},
      {12345678.5, " 1.234568E+07 "},             {std::nan(""), " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainNumber(c.value), c.text) << c.value;
}

struct MaskCase { const char* mask; double value; const char* text; };

TEST(ConsoleNumbers, Masks) {
  // Only "#" gives room for digits, and a minus sign takes one of those places. A number that
  // doesn't fit is printed in full behind "%", at the spot where the places begin: 12 in "00#"
  // gives "00%12". Digits fill the places across other characters, so 1234 in "##:##" gives
  // "12:34"; with five digits the whole number comes first and the ":" is still printed after it.
  const MaskCase cases[] = {
      // "00#": the zeros are literal, so only values below 10 fit.
      {"00#", 7, "007"},         {"00#", 0, "000"},        {"00#", 12, "00%12"},
      {"00#", -5, "00%-5"},      {"0##", 42, "042"},       {"0##", 7, "0 7"},
      {"0##", 100, "0%100"},     {"###", 100, "100"},      {"###", 999, "999"},
      {"###", 5, "  5"},         {"###", -5, " -5"},       {"###", 1000, "%1000"},
      {"###", -100, "%-100"},    {"###.  ", 5, "  5.  "},  {"###.  ", 1234, "%1234.  "},
      {"##", 9, " 9"},           {"##", 99, "99"},         {"##", 100, "%100"},
      {"0#", 5, "05"},           {"0#", 10, "0%10"},       {"#####", 5, "    5"},
      {"#####", 12345, "12345"}, {"#####", 123456, "%123456"},
      {"#####", -1234, "-1234"}, {"#########", 123456789, "123456789"},
      {"#########", 2147483647, "%2147483647"},          {"#########", 0, "        0"},
      {"No. #####", 57, "No.    57"},                  {"", 5, ""},
      {"##:##", 1234, "12:34"},  {"##:##", 12345, "%12345:"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatUsing(c.mask, c.value), c.text) << '"' << c.mask << "\" of " << c.value;
}

TEST(ConsoleNumbers, MasksRoundHalvesAwayFromZero) {
  // Rounding comes before the test for room: 99.5 becomes 100 and overflows "##". A value that
  // rounds to zero loses its minus sign, as -0.4 shows.
  const MaskCase cases[] = {
      {"###", 2.5, "  3"},  {"###", 3.5, "  4"},  {"###", -2.5, " -3"},
      {"###", 2.49, "  2"}, {"###", 0.4, "  0"},  {"###", -0.4, "  0"},
      {"##", 99.5, "%100"}, {"00#", 9.5, "00%10"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatUsing(c.mask, c.value), c.text) << '"' << c.mask << "\" of " << c.value;
}

struct TextCase { const char* text; double value; };

TEST(ConsoleNumbers, ThreeDigitNetworkNumbers) {
  // The results match choosing the mask by size: "00#" below 10, "0##" below 100 and "###" from
  // there on. That is why 45 gives "045", while -5 falls under the first mask and overflows it.
  const struct {
    double v;
    const char* out;
  } cases[] = {{0, "000"}, {3, "003"}, {9, "009"}, {10, "010"}, {45, "045"}, {99, "099"},
               {100, "100"}, {999, "999"}, {1000, "%1000"}, {-5, "00%-5"}};
  for (const auto& c : cases) EXPECT_EQ(ThreeDigitNumber(c.v), c.out) << c.v;
}

TEST(ConsoleNumbers, TextToNumber) {
  // Reading stops at the first character that can't continue the number, and whatever came before
  // it counts: "1e5" is 1 and "12,000" is 12. Blanks are skipped even between digits, so "12 34"
  // is 1234. There is no error result; text without a number gives 0, just like a typed zero.
  const TextCase cases[] = {
      {"42", 42},        {"   42", 42},     {"\t 7", 7},      {"-7", -7},
      {"+3", 3},         {"3.5abc", 3.5},   {".5", 0.5},      {"-.25", -0.25},
      {"5.", 5},         {"12 34", 1234},   {"- 5", -5},      {"1 . 5", 1.5},
      {"5-3", 5},        {"1.2.3", 1.2},    {"1e5", 1},       {"12,000", 12},
      {"abc", 0},        {"", 0},           {"   ", 0},       {"-", 0},
      {".", 0},          {"--5", 0},        {"+-5", 0},       {"x12", 0},
      {"007", 7},        {"-0", 0},         {"3\x1b[m", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ConsoleNumbers, TextToNumberSurvivesHugeInput) {
  const std::string nines(500, '9');
  // 500 nines exceed the range of a double, and the result is held at the largest finite value
  // instead of becoming infinite. At the other end, a one behind 500 decimal zeros is too small to
  // represent and becomes 0.
  const double big = TextToNumber(nines);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_EQ(big, std::numeric_limits<double>::max());
  EXPECT_EQ(TextToNumber("-" + nines), -std::numeric_limits<double>::max());
  EXPECT_EQ(TextToNumber("." + std::string(500, '0') + "1"), 0);
  EXPECT_NEAR(TextToNumber(std::string(200, '1') + "x"), 1.111111111111111e199, 1e185);
  EXPECT_EQ(WholeNumber(TextToNumber(nines)), 9000000000000000000LL);
}

TEST(ConsoleNumbers, RoundHalfEven) {
  // Ties go to the even neighbour, so 2.5 gives 2 here while the masks print it as 3. At 1e17 a
  // double has no fraction left and must come back unchanged.
  const std::pair<double, double> cases[] = {
      {2.5, 2},  {3.5, 4},  {0.5, 0},   {1.5, 2},   {-2.5, -2}, {-3.5, -4},
      {2.4, 2},  {2.6, 3},  {-2.6, -3}, {7, 7},     {1e17 + 0, 1e17},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

TEST(ConsoleNumbers, WholeNumberIsSafeAsAnIndex) {
  EXPECT_EQ(WholeNumber(2.5), 2);
  EXPECT_EQ(WholeNumber(-3.5), -4);
  EXPECT_EQ(WholeNumber(std::nan("")), 0);
  // Converting a double outside the integer range is undefined in C++, so large values are held at
  // 9e18, a little inside the 64-bit limit, and NaN becomes 0.
  EXPECT_EQ(WholeNumber(1e300), 9000000000000000000LL);
  EXPECT_EQ(WholeNumber(-1e300), -9000000000000000000LL);
  EXPECT_EQ(WholeNumber(std::numeric_limits<double>::infinity()), 9000000000000000000LL);
}

}  // namespace
}  // namespace vx
