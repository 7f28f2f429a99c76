// Mail text of an export: the forms a name takes in a From or To field, and
// quoted-printable lines, among them the fault the mail text fuzz target
// found (a soft break right before "From ").
#include <gtest/gtest.h>

#include "util/mailtext.h"

namespace vx::util {
namespace {

TEST(UtilMailText, MailboxForms) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Ann Writer", "Ann Writer <ann.writer@veltrix.invalid>"},
      {"", "<unknown@veltrix.invalid>"},
      {"   ", "<unknown@veltrix.invalid>"},
      {"O'Neil, Pat", "\"O'Neil, Pat\" <o.neil.pat@veltrix.invalid>"},
      {"Dr. \"Q\" \\ X", "\"Dr. \\\"Q\\\" \\\\ X\" <dr.q.x@veltrix.invalid>"},
      {"Jörg", "=?UTF-8?B?SsO2cmc=?= <joerg@veltrix.invalid>"},
      {"=?x?=", "=?UTF-8?B?PT94Pz0=?= <x@veltrix.invalid>"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailboxField(c.name), c.want) << c.name;
  // Addresses keep a name readable: umlauts and ß spelt out, other marks
  // dropped, anything else one dot.
  const struct {
    const char* name;
    const char* local;
  } addresses[] = {
      {"Jürgen Müller", "juergen.mueller"}, {"ÄRGER Öl", "aerger.oel"}, {"Straße", "strasse"},
      {"José Núñez", "jose.nunez"},         {"Ærø Åse", "aero.ase"},    {"π ≈ 3", "3"},
      {"\xff\xfe", "unknown"},
  };
  for (const auto& a : addresses)
    EXPECT_EQ(AddressOf(a.name), std::string(a.local) + "@veltrix.invalid") << a.name;
  // A long name outside ASCII: encoded words of at most 75 characters,
  // folded, each cut between characters.
  const std::string name = "ÄÖÜäöüß ÄÖÜäöüß ÄÖÜäöüß ÄÖÜäöüß ÄÖÜ";
  const std::string field = UnstructuredField(name);
  EXPECT_EQ(field,
            "=?UTF-8?B?w4TDlsOcw6TDtsO8w58gw4TDlsOcw6TDtsO8w58gw4TDlsOcw6TDtsO8w58g?=\n"
            " =?UTF-8?B?w4TDlsOcw6TDtsO8w58gw4TDlsOc?=");
  EXPECT_EQ(MessageId(12, "*P"), "<12.-2AP@veltrix.invalid>");
  EXPECT_EQ(MessageId(3, "GN", 2), "<3.GN.d2@veltrix.invalid>");
}

TEST(UtilMailText, QuotedPrintable) {
  EXPECT_FALSE(NeedsQuotedPrintable({std::string(998, 'x')}));
  EXPECT_TRUE(NeedsQuotedPrintable({"short", std::string(999, 'x')}));
  EXPECT_EQ(QuotedPrintable({"From here", "a=b ", "\xff"}),
            (std::vector<std::string>{"=46rom here", "a=3Db=20", "=FF"}));
  // 25 encoded bytes fill 75 columns; the line breaks softly before "From ",
  // and the next line must not open with it.
  const std::string line = std::string(25, '\xff') + "From x";
  const std::vector<std::string> qp = QuotedPrintable({line});
  ASSERT_EQ(qp.size(), 2u);
  EXPECT_EQ(qp[0].size(), 76u);
  EXPECT_EQ(qp[0].back(), '=');
  EXPECT_EQ(qp[1], "=46rom x");
}

}  // namespace
}  // namespace vx::util
