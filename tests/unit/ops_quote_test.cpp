// The quote of a reply: initials, lines kept as quotes, escapes removed,
// long lines wrapped, and the program's own frame lines left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/quote.h"
#include "ops/text.h"

namespace vx::ops {
namespace {

TEST(OpsQuote, InitialsAreTheFirstLettersOfTheFirstTwoWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ann Writer", "AW"}, {"Sam", "S"}, {"ann b. writer", "AB"}, {"  Joe   Bloggs ", "JB"},
      {std::string("Al\0Bo", 5), "A"}, {"", ""}};
  for (const auto& [sender, initials] : cases) EXPECT_EQ(QuoteInitials(sender), initials) << sender;
}

TEST(OpsQuote, QuoteLinesAreAnOptionalBlankOneToThreeLettersAndAMark) {
  for (const char* yes : {" AW> hello", "AW>x", "abc>", " S> "}) EXPECT_TRUE(IsQuoteLine(yes)) << yes;
  for (const char* no : {"> hi", "ABCD> hi", "  AW> hi", "A1> x", "AW", "AW hi>", ""})
    EXPECT_FALSE(IsQuoteLine(no)) << no;
}

TEST(OpsQuote, EachLineUnderThePrefixWithQuotesEmptyLinesAndEscapesHandled) {
  const std::vector<std::string> stored = {
      BorderLine(),
      "Hello there",
      "",
      " JB> an older quote",
      "\x1b[1;31mred\x1b[0m and plain\x07",
      "\x1b[[1mdoubled",
      "tab\there",
      "\x1b[0m",
      "",
      std::string(kTitleLine),
  };
  const std::vector<std::string> want = {
      " AW> Hello there", "", " JB> an older quote", " AW> red and plain", " AW> doubled",
      " AW> tab\there", "",
  };
  EXPECT_EQ(QuoteText(stored, "Ann Writer"), want);
}

TEST(OpsQuote, LongLinesWrapAtABlankEachPieceUnderThePrefix) {
  const std::string words = std::string(70, 'a') + " " + std::string(20, 'b') + " c";
  const std::vector<std::string> wrapped = QuoteText({words}, "Sam");
  EXPECT_EQ(wrapped, (std::vector<std::string>{" S> " + std::string(70, 'a'),
                                               " S> " + std::string(20, 'b') + " c"}));
  // No blank to break at: cut at the width.
  const std::vector<std::string> cut = QuoteText({std::string(100, 'x')}, "Sam");
  EXPECT_EQ(cut, (std::vector<std::string>{" S> " + std::string(75, 'x'), " S> " + std::string(25, 'x')}));
  // Exactly the width is not wrapped.
  EXPECT_EQ(QuoteText({std::string(75, 'y')}, "Sam").size(), 1u);
  for (const std::string& piece : QuoteText({words + " " + words + " " + words}, "Ann Writer"))
    EXPECT_LE(piece.size(), kQuoteWidth);
}

// A marker in the original's text cannot open a block in the draft: its
// byte 24 is a control byte and is dropped with the others.
TEST(OpsQuote, AForgedMarkerInTheOriginalLosesItsControlByte) {
  EXPECT_EQ(QuoteText({"\x18SOM5", "AW>\x18SOM5"}, "Ann Writer"),
            (std::vector<std::string>{" AW> SOM5", "AW>SOM5"}));
}

}  // namespace
}  // namespace vx::ops
