// Mail read for vx-util import: encoded words in any charset iconv knows,
// display names in the forms mail tools write, dates of RFC 5322 and its
// obsolete forms, the first text/plain part through nested multiparts,
// quoted-printable and base64 taken off, and an mbox split into messages
// with its "From " quoting taken off.
#include <gtest/gtest.h>

#include "util/mbox.h"
#include "util/mime.h"

namespace vx::util {
namespace {

TEST(UtilMime, EncodedWordsToThePcCharacterSet) {
  const struct {
    const char* value;
    const char* want;  // CP437
    int lost;
  } cases[] = {
      {"=?UTF-8?B?SsO8cmdlbg==?= M=?iso-8859-1?q?=FCller?=", "J\x81rgen M\x81ller", 0},
      {"=?utf-8?q?Gr=C3=BC=C3=9Fe_aus?= K\xC3\xB6ln", "Gr\x81\xE1" "e aus K\x94ln", 0},
      {"=?UTF-8?Q?a?= \n =?UTF-8?Q?b?=", "ab", 0},  // blanks between two words go
      {"=?UTF-8?Q?a?= x =?UTF-8?Q?b?=", "a x b", 0},
      {"=?windows-1252?Q?=80uro?= =?UTF-8*de?B?4oKs?=", "?uro?", 2},  // no euro sign in CP437
      {"=?x-no-such-set?Q?a?= and =?UTF-8?B?", "=?x-no-such-set?Q?a?= and =?UTF-8?B?", 0},
      {"Latin-1 bytes: \xE9t\xE9", "Latin-1 bytes: \x82t\x82", 0},
      {"=?UTF-8?B?4pWU4pWQ4pWX?=", "\xC9\xCD\xBB", 0},  // box characters
  };
  for (const auto& c : cases) {
    Cp437Converter conv;
    int lost = 0;
    EXPECT_EQ(DecodeHeaderText(c.value, conv, lost), c.want) << c.value;
    EXPECT_EQ(lost, c.lost) << c.value;
  }
}

TEST(UtilMime, MailboxForms) {
  const struct {
    const char* value;
    const char* display;
    const char* local;
  } cases[] = {
      {"\"O'Neil, Pat\" <o.neil.pat@veltrix.invalid>", "O'Neil, Pat", "o.neil.pat"},
      {"Ann  Writer <ann@example.org>, Bob <bob@example.org>", "Ann Writer", "ann"},
      {"ann@example.org (Ann Writer)", "Ann Writer", "ann"},
      {"<unknown@veltrix.invalid>", "", "unknown"},
      {"bob.reader@example.org", "", "bob.reader"},
      {"\"a \\\"q\\\"\" <\"odd name\"@example.org>", "a \"q\"", "odd name"},
      {"Team: carol@example.org, dave@example.org;", "", "carol"},
      {"=?UTF-8?B?SsO2cmc=?= <joerg@veltrix.invalid>", "=?UTF-8?B?SsO2cmc=?=", "joerg"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const MailAddress a = ParseMailbox(c.value);
    EXPECT_EQ(a.displayName, c.display) << c.value;
    EXPECT_EQ(a.localPart, c.local) << c.value;
  }
  EXPECT_EQ(MessageIdsOf(" <1.GN@veltrix.invalid>\n <2.GN@veltrix.invalid> junk <> <\x1b]0;x\x07@y>"),
            (std::vector<std::string>{"<1.GN@veltrix.invalid>", "<2.GN@veltrix.invalid>"}));
}

TEST(UtilMime, Dates) {
  constexpr int64_t k20261201At2015Utc = 1796156100;
  const struct {
    const char* value;
    std::optional<int64_t> want;
  } cases[] = {
      {"Tue, 01 Dec 2026 20:15:00 +0000", k20261201At2015Utc},
      {"Tue, 01 Dec 2026 21:15:00 +0100", k20261201At2015Utc},
      {"1 Dec 2026 15:15 EST", k20261201At2015Utc},
      {"(sent) Tuesday, 1 December 26 20:15:00 GMT (UTC)", k20261201At2015Utc},
      {"Tue, 01 Dec 126 12:15:00 -0800", k20261201At2015Utc},
      {"yesterday", std::nullopt},
      {"31 Feb 2026 10:00 +0000", std::nullopt},
      {"01 Dec 2026 25:00 +0000", std::nullopt},
      {"01 Foo 2026 10:00 +0000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMailDate(c.value), c.want) << c.value;
}

TEST(UtilMime, FirstTextPartThroughNestedMultiparts) {
  const std::string msg =
      "From: a@b\r\nContent-Type: multipart/mixed;\r\n boundary=\"outer b\"\r\n\r\n"
      "preamble\r\n--outer b\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/html\r\n\r\n<p>no</p>\r\n"
      "--inner\r\nContent-Type: text/plain; charset=\"ISO-8859-1\"\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Gr=FC=DFe, a long line that was brok=\r\nen softly =3D fine   \r\nend\r\n"
      "--inner--\r\n--outer b\r\nContent-Type: text/plain\r\n\r\nthe attachment\r\n--outer b--\r\n";
  const std::optional<TextPart> t = FirstTextPart(ParseMailPart(msg));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->bytes, "Gr\xFC\xDF" "e, a long line that was broken softly = fine\nend");
  EXPECT_EQ(t->charset, "ISO-8859-1");

  const std::string b64 =
      "Content-Type: TEXT/PLAIN; charset=utf-8\nContent-Transfer-Encoding: Base64\n\n"
      "SsO8cmdlbgpaZWlsZSAy\nCg==\n";
  const std::optional<TextPart> u = FirstTextPart(ParseMailPart(b64));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->bytes, "J\xC3\xBCrgen\nZeile 2\n");

  // No text/plain anywhere, or a multipart without its boundary: none.
  EXPECT_FALSE(FirstTextPart(ParseMailPart("Content-Type: text/html\n\n<p>x</p>\n")));
  EXPECT_FALSE(FirstTextPart(ParseMailPart("Content-Type: multipart/mixed\n\n--x\n\ntext\n")));
  // A part without a header is text/plain; a body cut before its closing
  // boundary keeps its last part; a message without Content-Type is text.
  const std::optional<TextPart> cut =
      FirstTextPart(ParseMailPart("Content-Type: multipart/mixed; boundary=x\n\n--x\n\nbare part\n"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->bytes, "bare part\n");
  EXPECT_EQ(FirstTextPart(ParseMailPart("Subject: s\n\nplain\n"))->charset, "us-ascii");
  EXPECT_FALSE(ParseMailPart("not a header\nSubject: s\n\nx").startsWithField);
}

TEST(UtilMime, MboxEntriesAndTheirQuoting) {
  const std::string mbox =
      "From a@b Tue Dec  1 20:15:00 2026\nSubject: one\n\n>From quoted\n>>From twice\n"
      "From inside a paragraph\n>Fromage\n\n"
      "From b@c Tue Dec  1 20:16:00 2026\nSubject: two\n\n\n\n"
      "From c@d Tue Dec  1 20:17:00 2026\nSubject: three\n\nlast, no separator\n";
  const std::vector<MailEntry> e = SplitMailInput(mbox);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].bytes, "Subject: one\n\nFrom quoted\n>From twice\nFrom inside a paragraph\n>Fromage\n");
  EXPECT_EQ(e[0].line, 1);
  EXPECT_EQ(e[1].bytes, "Subject: two\n\n\n");  // one empty text line
  EXPECT_EQ(e[1].line, 9);
  EXPECT_EQ(e[2].bytes, "Subject: three\n\nlast, no separator\n");

  const std::vector<MailEntry> crlf = SplitMailInput("From x\r\nSubject: s\r\n\r\nbody\r\n\r\n");
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].bytes, "Subject: s\r\n\r\nbody\r\n");
  // Not an mbox: the whole input is one message, as it is.
  const std::vector<MailEntry> one = SplitMailInput("Subject: s\n\n>From stays\n\n");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].bytes, "Subject: s\n\n>From stays\n\n");
  EXPECT_TRUE(SplitMailInput("").empty());
}

}  // namespace
}  // namespace vx::util
