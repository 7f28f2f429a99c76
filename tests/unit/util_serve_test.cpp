// vx-util serve below the sockets: the command parser by table (replies,
// requests, the state each line leaves), AUTHINFO's order and its three
// failures, group names and wildmats, and the views over a builder tree:
// killed and private messages, the offset rule and a record out of place,
// water marks, and an article that is the export's entry plus the fields
// news adds.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"
#include "hostfiles/mestext.h"
#include "util/serve/command.h"
#include "util/serve/views.h"
#include "util_run.h"

namespace vx::util::serve {
namespace {

// ---- the parser ----

struct ParseCase {
  // Also becomes the test's name suffix, so it must be unique in the table and hold only
  // characters that GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  std::string group;  // the state before the line
  // 0 stands for no current article: ARTICLE in board.gn gets 420 with 0 here, but becomes a
  // request with 4.
  int64_t article;
  // Two separate conditions for POST: with posting off even a logged-in client gets 440, and with
  // posting on but no login it gets 480.
  bool posting, authed;
  const char* line;
  const char* reply;  // the reply's start; "" when the line asks for data
  // Must be set in each row whose reply is "", since the test dereferences it there; rows with a
  // reply leave it empty.
  std::optional<Verb> verb;
};

// Builds a fresh state for each row, so no row depends on what an earlier line left behind. Being
// logged in is expressed by a non-empty user name; there is no separate flag.
ConnState StateOf(const ParseCase& c) {
  ConnState s;
  s.group = c.group;
  s.article = c.article;
  s.postingAllowed = c.posting;
  if (c.authed) s.user = "Ann Writer";
  return s;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// The parser must do exactly one of two things: answer by itself, with no request, or hand over a
// request with an empty reply. The reply column selects which half is checked.
TEST_P(ParseTable, ReplyOrRequest) {
  const ParseCase& c = GetParam();
  ConnState s = StateOf(c);
  const Parsed p = ParseCommand(c.line, s);
  if (*c.reply) {
    // Only the start is compared, so a row pins the status code and its following blank and leaves
    // the wording free. The full reply is printed when the check fails.
    EXPECT_EQ(p.reply.substr(0, std::string(c.reply).size()), c.reply) << p.reply;
    EXPECT_FALSE(p.request);
    EXPECT_EQ(p.reply.substr(p.reply.size() - 2), "\r\n");
  } else {
    // Has to be an ASSERT: the verb check below dereferences the request, and the reply shown on
    // failure tells why the line was refused.
    ASSERT_TRUE(p.request) << p.reply;
    EXPECT_TRUE(p.reply.empty());
    EXPECT_EQ(p.request->verb, *c.verb);
  }
}

// Columns follow ParseCase: name, group, article, posting, authed, line, reply, verb. Neighbouring
// rows often differ in one condition to fix the order of checks. A missing group gives 412, a
// group without a current article 420, and a malformed argument 501. A message-id needs no group,
// so STAT and OVER with one pass while the group is empty.
const ParseCase kParseCases[] = {
    {"QuitCloses", "", 0, false, false, "QUIT", "205 ", {}},
    {"VerbAnyCase", "", 0, false, false, "quit", "205 ", {}},
    {"Unknown", "", 0, false, false, "IHAVE <a@b>", "500 ", {}},
    {"Empty", "", 0, false, false, "   ", "500 ", {}},
    {"ControlByte", "", 0, false, false, "GROUP a\x01", "501 ", {}},
    {"ModeReaderNoPost", "", 0, false, false, "MODE READER", "201 ", {}},
    {"ModeReaderPost", "", 0, true, false, "MODE READER", "200 ", {}},
    {"ModeOther", "", 0, false, false, "MODE STREAM", "501 ", {}},
    {"Help", "", 0, false, false, "HELP", "100 ", {}},
    {"Date", "", 0, false, false, "DATE", "", Verb::Date},
    {"DateWithArgument", "", 0, false, false, "DATE now", "501 ", {}},
    {"GroupNeedsName", "", 0, false, false, "GROUP", "501 ", {}},
    {"Group", "", 0, false, false, "GROUP board.gn", "", Verb::Group},
    {"ListGroupNoGroup", "", 0, false, false, "LISTGROUP", "412 ", {}},
    {"ListGroupCurrent", "board.gn", 1, false, false, "LISTGROUP", "", Verb::ListGroup},
    {"ListGroupRange", "", 0, false, false, "LISTGROUP board.gn 3-9", "", Verb::ListGroup},
    {"ListGroupBadRange", "", 0, false, false, "LISTGROUP board.gn x-9", "501 ", {}},
    {"ArticleNoGroup", "", 0, false, false, "ARTICLE", "412 ", {}},
    {"ArticleNoCurrent", "board.gn", 0, false, false, "ARTICLE", "420 ", {}},
    {"ArticleCurrent", "board.gn", 4, false, false, "ARTICLE", "", Verb::Article},
    {"ArticleNumberNoGroup", "", 0, false, false, "HEAD 3", "412 ", {}},
    {"ArticleNumber", "board.gn", 0, false, false, "BODY 3", "", Verb::Article},
    {"ArticleById", "", 0, false, false, "STAT <3.GN@veltrix.invalid>", "", Verb::Article},
    {"ArticleBadId", "", 0, false, false, "ARTICLE <3 GN>", "501 ", {}},
    {"ArticleNumberTooLong", "board.gn", 0, false, false, "ARTICLE 12345678901234567", "501 ", {}},
    {"ArticleTwoArguments", "board.gn", 0, false, false, "ARTICLE 1 2", "501 ", {}},
    {"NextNoCurrent", "board.gn", 0, false, false, "NEXT", "420 ", {}},
    {"Next", "board.gn", 2, false, false, "NEXT", "", Verb::Next},
    {"LastNoGroup", "", 0, false, false, "LAST", "412 ", {}},
    {"OverRange", "board.gn", 0, false, false, "OVER 1-", "", Verb::Over},
    {"XoverRange", "board.gn", 0, false, false, "XOVER 1-20", "", Verb::Over},
    {"OverNoGroup", "", 0, false, false, "OVER 1-5", "412 ", {}},
    {"OverById", "", 0, false, false, "OVER <1.GN@veltrix.invalid>", "", Verb::Over},
    {"OverCurrentNone", "board.gn", 0, false, false, "OVER", "420 ", {}},
    {"HdrNeedsField", "board.gn", 1, false, false, "HDR", "501 ", {}},
    {"Hdr", "board.gn", 1, false, false, "HDR Subject 1-3", "", Verb::Hdr},
    {"XhdrCurrent", "board.gn", 1, false, false, "XHDR subject", "", Verb::Hdr},
    {"ListDefault", "", 0, false, false, "LIST", "", Verb::ListActive},
    {"ListActiveWildmat", "", 0, false, false, "LIST ACTIVE board.*", "", Verb::ListActive},
    {"ListNewsgroups", "", 0, false, false, "list newsgroups", "", Verb::ListNewsgroups},
    {"ListOverviewFmt", "", 0, false, false, "LIST OVERVIEW.FMT", "215 ", {}},
    {"ListHeaders", "", 0, false, false, "LIST HEADERS RANGE", "215 ", {}},
    {"ListActiveTimes", "", 0, false, false, "LIST ACTIVE.TIMES", "503 ", {}},
    {"ListUnknown", "", 0, false, false, "LIST FOO", "501 ", {}},
    {"NewGroups", "", 0, false, false, "NEWGROUPS 20261201 000000 GMT", "", Verb::NewGroups},
    {"NewGroupsShortYear", "", 0, false, false, "NEWGROUPS 261201 000000", "", Verb::NewGroups},
    {"NewGroupsBadMonth", "", 0, false, false, "NEWGROUPS 20261301 000000", "501 ", {}},
    {"NewGroupsBadZone", "", 0, false, false, "NEWGROUPS 20261201 000000 UTC", "501 ", {}},
    {"NewNews", "", 0, false, false, "NEWNEWS board.* 20261201 000000", "", Verb::NewNews},
    {"NewNewsNoDate", "", 0, false, false, "NEWNEWS board.*", "501 ", {}},
    {"PostOff", "", 0, false, true, "POST", "440 ", {}},
    {"PostNeedsAuth", "", 0, true, false, "POST", "480 ", {}},
    {"PostAccepted", "", 0, true, true, "POST", "340 ", {}},
    {"AuthPassFirst", "", 0, false, false, "AUTHINFO PASS x", "482 ", {}},
    {"AuthUser", "", 0, false, false, "AUTHINFO USER Ann Writer", "381 ", {}},
    {"AuthAgain", "", 0, false, true, "AUTHINFO USER Ann", "502 ", {}},
    {"AuthSasl", "", 0, false, false, "AUTHINFO SASL PLAIN", "501 ", {}},
    {"AuthNoName", "", 0, false, false, "AUTHINFO USER", "501 ", {}},
};

// The generator turns the row's name into the test name, so a failure reads as
// ReplyOrRequest/QuitCloses and not as an index into the table.
INSTANTIATE_TEST_SUITE_P(Serve, ParseTable, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table checks only the verb; this checks the arguments that come with it, from one state with
// article 7 in board.gn. None of these lines may move that state, as the later checks still expect
// 7.
TEST(ServeParser, RequestsCarryTheirArguments) {
  ConnState s;
  s.group = "board.gn";
  s.article = 7;
  Parsed p = ParseCommand("OVER 5-", s);
  ASSERT_TRUE(p.request && p.request->range);
  EXPECT_EQ(p.request->ref.by, ArticleRef::By::Number);
  EXPECT_EQ(p.request->range->low, 5);
  // An open range is closed with the largest article number, so "5-" arrives as 5 to
  // kMaxArticleNumber and the code that uses it needs no special case for a missing end.
  EXPECT_EQ(p.request->range->high, kMaxArticleNumber);
  p = ParseCommand("XHDR From", s);
  ASSERT_TRUE(p.request && p.request->range);
  EXPECT_EQ(p.request->ref.by, ArticleRef::By::Current);
  // Without an argument the current article is turned into a range as well: article 7 gives a
  // range that starts at 7, while ref.by still records that the client named no number.
  EXPECT_EQ(p.request->range->low, 7);
  // Set for the X form of the command; HDR and XHDR share one verb, so this flag is what keeps
  // them apart.
  EXPECT_TRUE(p.request->older);
  EXPECT_EQ(p.request->field, "From");
  p = ParseCommand("HEAD", s);
  ASSERT_TRUE(p.request);
  EXPECT_EQ(p.request->part, Part::Head);
  // The parser copies the number out of the state, so whoever serves the request can use
  // ref.number even when the client sent a bare HEAD.
  EXPECT_EQ(p.request->ref.number, 7);
  p = ParseCommand("NEWNEWS board.g* 991231 235959 GMT", s);
  ASSERT_TRUE(p.request);
  EXPECT_EQ(p.request->wildmat, "board.g*");
  // Six digits mark a short year. The parser keeps 99 as it was sent and raises twoDigitYear,
  // leaving the choice of century to the code that uses the date.
  EXPECT_TRUE(p.request->since.twoDigitYear && p.request->since.gmt);
  EXPECT_EQ(p.request->since.year, 99);
  EXPECT_EQ(p.request->since.second, 59);
}

// Login takes three steps that share the state: USER stores a name, PASS yields a request with
// name and password, and AuthChecked reports the outcome back into the state. The parser itself
// never decides whether a password is right.
TEST(ServeParser, AuthinfoTakesNamesWithBlanksAndClosesAfterThreeFailures) {
  ConnState s;
  // Two blanks before the name and one after it: the outer ones are dropped and the inner one is
  // kept, giving "Ann Writer" below.
  ASSERT_EQ(ParseCommand("AUTHINFO USER  Ann Writer ", s).reply.substr(0, 3), "381");
  Parsed p = ParseCommand("AUTHINFO PASS let me in", s);
  ASSERT_TRUE(p.request);
  EXPECT_EQ(p.request->user, "Ann Writer");
  EXPECT_EQ(p.request->password, "let me in");
  // The failure count lives in the state, so it survives each new USER. The refused PASS inside
  // the loop must not count: if it did, close would already be true at i == 2.
  for (int i = 1; i <= 3; ++i) {
    bool close = false;
    const std::string r = AuthChecked(s, false, "", close);
    EXPECT_EQ(r.substr(0, 3), "481");
    EXPECT_EQ(close, i == 3) << i;
    // The reply to a failed login must not repeat the password.
    EXPECT_EQ(r.find("let me in"), std::string::npos);
    // PASS again needs USER again.
    EXPECT_EQ(ParseCommand("AUTHINFO PASS x", s).reply.substr(0, 3), "482");
    // Stores a name again, so that the next round starts from the same point as the first one,
    // with USER given and the password still to be judged.
    ParseCommand("AUTHINFO USER Ann", s);
  }
  // A fresh connection on a server that allows posting. Before login the capabilities offer
  // AUTHINFO but not POST; after login it is the other way round, so a client sees only what it
  // can use now.
  ConnState t;
  t.postingAllowed = true;
  EXPECT_NE(ParseCommand("CAPABILITIES", t).reply.find("AUTHINFO USER\r\n"), std::string::npos);
  EXPECT_EQ(ParseCommand("CAPABILITIES", t).reply.find("POST\r\n"), std::string::npos);
  // Starts out true to prove that AuthChecked writes the flag on success too, and does not only
  // raise it on the last failure.
  bool close = true;
  EXPECT_EQ(AuthChecked(t, true, "Ann Writer", close).substr(0, 3), "281");
  EXPECT_FALSE(close);
  EXPECT_EQ(t.user, "Ann Writer");
  EXPECT_EQ(ParseCommand("CAPABILITIES", t).reply.find("AUTHINFO"), std::string::npos);
  EXPECT_NE(ParseCommand("CAPABILITIES", t).reply.find("POST\r\n"), std::string::npos);
}

// The numbers after the name are count, low, high and the first article. The reply shows the first
// three, and the last one becomes the current article: 3, 2, 8, 2 gives "211 3 2 8" and article 2.
TEST(ServeParser, GroupSelectedNamesTheGroupAsAskedAndSetsTheFirstArticle) {
  ConnState s;
  // A leftover from an earlier group; selecting a group must overwrite it, even with 0.
  s.article = 9;
  EXPECT_EQ(GroupSelected(s, "Board.GN", 3, 2, 8, 2), "211 3 2 8 Board.GN\r\n");
  EXPECT_EQ(s.group, "Board.GN");
  EXPECT_EQ(s.article, 2);
  // An empty group has its low mark one above its high mark, here 101 and 100. The first article
  // is 0, which leaves no current article, so a bare ARTICLE would then get 420.
  EXPECT_EQ(GroupSelected(s, "board.ar", 0, 101, 100, 0), "211 0 101 100 board.ar\r\n");
  EXPECT_EQ(s.article, 0);
}

// ---- names ----

TEST(ServeNames, GroupNamesPrefixesAndWildmats) {
  // Area codes become lower-case name parts. A leading star is dropped, and other unusable bytes
  // turn into an underscore and two hex digits: a blank gives _20.
  EXPECT_EQ(GroupNameOf("board", "GN", 1), "board.gn");
  EXPECT_EQ(GroupNameOf("board", "*P", 4), "board.p");
  EXPECT_EQ(GroupNameOf("bbs.local", "A ", 2), "bbs.local.a_20");
  // With the star gone nothing is left to name the group, so the number in the last argument is
  // used. In the cases above it has no effect.
  EXPECT_EQ(GroupNameOf("board", "*", 9), "board.area9");
  EXPECT_EQ(GroupNameOf("board", "\x81" "x", 3), "board._81x");
  // A prefix is made of non-empty parts between dots, which is why a dot at either end or two in a
  // row fails. Upper case is refused, not folded.
  for (const char* good : {"board", "my-bbs.news", "a_b+c.d9"}) EXPECT_TRUE(ValidPrefix(good)) << good;
  for (const char* bad : {"", ".board", "board.", "a..b", "Board", "a b", "a/b"})
    EXPECT_FALSE(ValidPrefix(bad)) << bad;
  struct W {
    const char* wildmat;
    const char* name;
    bool match;
  };
  // The last pattern that matches decides, and a leading "!" makes its verdict a no. So
  // "board.*,!board.sy" excludes board.sy, but with the two swapped the later "board.*" lets it in
  // again. A "?" takes exactly one character, and case is ignored.
  for (const W& w : std::vector<W>{{"*", "board.gn", true},
                                   {"board.*", "board.gn", true},
                                   {"board.?", "board.p", true},
                                   {"board.?", "board.gn", false},
                                   {"board.*,!board.sy", "board.sy", false},
                                   {"board.*,!board.sy", "board.gn", true},
                                   {"!board.sy,board.*", "board.sy", true},
                                   {"other.*", "board.gn", false},
                                   {"BOARD.GN", "board.gn", true}})
    EXPECT_EQ(WildmatMatches(w.wildmat, w.name), w.match) << w.wildmat << " " << w.name;
}

// ---- the views ----

constexpr const char* kArea = "C:\\GT\\MSG1";

// An area of six records: 1 public, 2 killed, 3 private Ann to Bob, 4
// answering 3 (public), 5 private Carol to Dave answering 4, 6 answering 1.
struct ViewTree {
  ViewTree() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("GN", kArea, "General chat");
    // Stays without messages. It provides a second group and an area code with a star, which needs
    // escaping in message-ids.
    tree.AddAreaLine("*P", "C:\\GT\\PROG", "Programmers");
    tree.CreateArea(kArea, 0);
    tree.CreateArea("C:\\GT\\PROG", 0);
    tree.AddUser(mkhost::MakeUser("Ann Writer", 1));
    Add(1, "Ann Writer", "All", "Hello", 0, 0);
    Add(2, "Bob Reader", "All", "Gone", 0, 0, true);
    Add(3, "Ann Writer", "Bob Reader", "Secret", 1, 0);
    Add(4, "Bob Reader", "Ann Writer", "Re: Secret", 0, 3);
    Add(5, "Carol Quill", "Dave Modem", "Other secret", 1, 4);
    Add(6, "Dave Modem", "All", "Re: Hello", 0, 1);
  }
  void Add(int n, const char* from, const char* to, const char* topic, int pvt, int orig,
           bool killed = false) {
    MsgHeader h = mkhost::MakeMsg(n, from, to, topic);
    h.PermPvt = uint8_t(pvt);
    h.OrigMsg = int16_t(orig);
    h.Deleted = killed ? 1 : 0;
    // Two lines on purpose: the tests expect "Lines: 2", and the second starts with a dot so that
    // doubling on the wire can be seen.
    tree.AddMessage(kArea, h, {"Text of " + std::to_string(n), ".leading dot"});
  }
  Env MakeEnv() const { return tree.MakeEnv(); }
  // Must stay declared before tree: members are built in this order, and tree takes its path from
  // dir. Destruction runs in reverse, so the directory outlives the tree.
  test::TempDir dir;
  mkhost::HostTree tree;
};

// Three ways to load an area are held against each other: Whole gives every number, Ends the two
// water marks, and Around a single article. For each reader they must agree, or a client would be
// told of articles it cannot fetch.
TEST(ServeViews, KilledMessagesAreNoArticlesAndPrivateOnesOnlyForSenderAndAddressee) {
  ViewTree t;
  const Env env = t.MakeEnv();
  const Board board(env, "board");
  ASSERT_EQ(board.groups().size(), 2u);
  const Newsgroup& g = board.groups()[0];
  EXPECT_EQ(g.name, "board.gn");
  // Compares addresses: Find returns a pointer to the board's own group, not a copy, so it is
  // valid only as long as the board.
  EXPECT_EQ(board.Find("BOARD.GN"), &g);
  struct Who {
    const char* name;
    std::vector<int> numbers;
  };
  // Message 2 is killed and appears for nobody. Private 3 shows for Ann, who sent it, and Bob, who
  // gets it; private 5 shows for Dave only. The readers' upper-case names still match the
  // mixed-case names in the records.
  for (const Who& w : std::vector<Who>{{"", {1, 4, 6}},
                                       {"ANN WRITER", {1, 3, 4, 6}},
                                       {"BOB READER", {1, 3, 4, 6}},
                                       {"DAVE MODEM", {1, 4, 5, 6}}}) {
    const Reader reader{w.name};
    const AreaRecordsView whole = AreaRecordsView::Whole(g.files, env, reader);
    EXPECT_EQ(whole.Numbers(), w.numbers) << w.name;
    EXPECT_EQ(whole.Count(), int64_t(w.numbers.size()));
    EXPECT_EQ(whole.Low(), w.numbers.front());
    EXPECT_EQ(whole.High(), w.numbers.back());
    const AreaRecordsView ends = AreaRecordsView::Ends(g.files, env, reader);
    EXPECT_EQ(ends.Low(), whole.Low()) << w.name;
    EXPECT_EQ(ends.High(), whole.High()) << w.name;
    // Runs past both ends of the area, so that 0, 7 and 8 are checked to give null, just like a
    // killed or private number in between.
    for (int n = 0; n <= 8; ++n) {
      const bool listed = std::count(w.numbers.begin(), w.numbers.end(), n) > 0;
      EXPECT_EQ(whole.Article(n) != nullptr, listed) << w.name << " " << n;
      EXPECT_EQ(AreaRecordsView::Around(g.files, env, reader, n).Article(n) != nullptr, listed)
          << w.name << " " << n;
    }
  }
  // The reply chain never names a private message the reader may not know.
  const Reader anyone{""};
  // Message 4 is public but answers private message 3. For an anonymous reader the References
  // field is left out altogether; Bob, the addressee of 3, gets the id.
  const AreaRecordsView around = AreaRecordsView::Around(g.files, env, anyone, 4);
  EXPECT_FALSE(around.OrigOf(3));
  ArticleMaker maker(g, around, env, Instant{});
  EXPECT_EQ(FieldValue(maker.Make(*around.Article(4)), "References"), std::nullopt);
  const Reader bob{"BOB READER"};
  const AreaRecordsView bobs = AreaRecordsView::Around(g.files, env, bob, 4);
  ArticleMaker bobMaker(g, bobs, env, Instant{});
  EXPECT_EQ(FieldValue(bobMaker.Make(*bobs.Article(4)), "References"), "<3.GN@veltrix.invalid>");
  // A message-id is found in its group; ids of other forms are none of ours.
  const auto found = board.FindMessageId("<6.GN@veltrix.invalid>");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, &g);
  EXPECT_EQ(found->second, 6);
  // The star is written as "-2A", its character code in hex. No message was added to that area, so
  // a hit means only that the id's form and area are known; whether the article exists is decided
  // by a view.
  EXPECT_TRUE(board.FindMessageId("<2.-2AP@veltrix.invalid>"));
  // In turn: an extra part after the area, an area the board lacks, a foreign form, and number 0,
  // which no message has.
  for (const char* id : {"<6.GN.d1@veltrix.invalid>", "<6.XX@veltrix.invalid>", "<x@y>", "<0.GN@veltrix.invalid>"})
    EXPECT_FALSE(board.FindMessageId(id)) << id;
}

TEST(ServeViews, ARecordOutOfPlaceIsFoundAndAnEmptyGroupHasHighBelowLow) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.WriteDefaultGtCnf(kArea);
  tree.AddAreaLine("GN", kArea, "General");
  tree.AddAreaLine("AR", "C:\\GT\\ARCH", "Archive");
  tree.CreateArea(kArea, 0);
  // The second argument is the number the area starts after, so its first message is 101.
  tree.CreateArea("C:\\GT\\ARCH", 100);
  // Records 1, 2, then 9 where 3 belongs: 9 is found by the search.
  for (int n : {1, 2, 9}) tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann", "All", "T"), {"t"});
  // The area's only record is killed, so the group is empty for readers although its file is not.
  MsgHeader killed = mkhost::MakeMsg(101, "Ann", "All", "T");
  killed.Deleted = 1;
  tree.AddMessage("C:\\GT\\ARCH", killed, {"t"});
  const Env env = tree.MakeEnv();
  const Board board(env, "board");
  const Reader anyone{""};
  const AreaRecordsView whole = AreaRecordsView::Whole(board.groups()[0].files, env, anyone);
  EXPECT_EQ(whole.Numbers(), (std::vector<int>{1, 2, 9}));
  EXPECT_TRUE(AreaRecordsView::Around(board.groups()[0].files, env, anyone, 9).Article(9));
  // The place of 3 is occupied by 9. The number in the record counts, not its position, so asking
  // for 3 must give nothing and never message 9.
  EXPECT_FALSE(AreaRecordsView::Around(board.groups()[0].files, env, anyone, 3).Article(3));
  for (const AreaRecordsView& v : {AreaRecordsView::Whole(board.groups()[1].files, env, anyone),
                                   AreaRecordsView::Ends(board.groups()[1].files, env, anyone)}) {
    EXPECT_EQ(v.High(), 100);
    EXPECT_EQ(v.Low(), 101);
  }
}

// Cuts message 6 out of a real export and compares it with the article built from the same tree,
// so that the two outputs cannot drift apart unnoticed.
TEST(ServeViews, AnArticleIsTheExportsEntryWithTheFieldsNewsAdds) {
  ViewTree t;
  const Env env = t.MakeEnv();
  const test::UtilRun exported = test::RunUtilHere(env, {"export", "GN"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Message 6's entry: its header lines and body, mboxrd quoting aside
  // (none applies here).
  const size_t at = exported.out.find("X-Veltrix-Number: 6\n");
  ASSERT_NE(at, std::string::npos);
  // Goes back from the number field to the "From " separator that opens the entry; the + 1 steps
  // over the newline found with it. The header then starts on the line after the separator.
  const size_t start = exported.out.rfind("\nFrom ", at) + 1;
  const size_t head = exported.out.find('\n', start) + 1;
  const size_t end = exported.out.find("\n\n", at);
  // The + 1 keeps the newline of the last header line but not the blank line, matching the text
  // rebuilt below, where each line gets its newline back.
  const std::string mboxHead = exported.out.substr(head, end + 1 - head);
  // The body is taken up to the next blank line, which works only because the test messages have
  // no blank lines within their text.
  const size_t bodyEnd = exported.out.find("\n\n", end + 2);
  const std::string mboxBody = exported.out.substr(end + 2, bodyEnd + 1 - (end + 2));

  const Board board(env, "board");
  const Reader anyone{""};
  const AreaRecordsView v = AreaRecordsView::Around(board.groups()[0].files, env, anyone, 6);
  ArticleMaker maker(board.groups()[0], v, env, Instant{});
  const NewsArticle a = maker.Make(*v.Article(6));
  ASSERT_FALSE(maker.Failed());
  std::string news, added;
  std::istringstream lines(a.head);
  for (std::string l; std::getline(lines, l);) {
    // getline removes only the LF, so a CR must be left on each header line; it is taken off
    // because the export ends its lines with LF alone.
    ASSERT_EQ(l.back(), '\r');
    l.pop_back();
    // The fields news adds are sorted out by name. Both piles keep their order, so the comparisons
    // below also catch a field that has moved.
    const bool own = l.rfind("Path: ", 0) == 0 || l.rfind("Newsgroups: ", 0) == 0 ||
                     l.rfind("Xref: ", 0) == 0 || l.rfind("Lines: ", 0) == 0;
    (own ? added : news) += l + "\n";
  }
  EXPECT_EQ(news, mboxHead);
  EXPECT_EQ(added,
            "Path: veltrix.invalid!not-for-mail\nNewsgroups: board.gn\n"
            "Xref: veltrix.invalid board.gn:6\nLines: 2\n");
  std::string body;
  // The body is kept as lines without endings and with the dot still single; endings and doubling
  // come in only with WireText.
  for (const std::string& l : a.body) body += l + "\n";
  EXPECT_EQ(body, mboxBody);
  // On the wire: the body's leading dot doubled, CR LF ends; the overview
  // line from the same article.
  EXPECT_NE(WireText(a, false, true).find("\r\n..leading dot\r\n"), std::string::npos);
  // The line is checked in two pieces, number to sender and message-id to line count, which leaves
  // the date between them open.
  const std::string over = OverviewLine(a, 6);
  EXPECT_EQ(over.rfind("6\tRe: Hello\tDave Modem <dave.modem@veltrix.invalid>\t", 0), 0u) << over;
  EXPECT_NE(over.find("\t<6.GN@veltrix.invalid>\t<1.GN@veltrix.invalid>\t" + std::to_string(a.Bytes()) +
                      "\t2\r\n"),
            std::string::npos)
      << over;
  // Exactly one body line starts with a dot, so the wire text is one byte longer than the count;
  // another such line in the test message would change the 1.
  EXPECT_EQ(a.Bytes(), int64_t(WireText(a, true, true).size()) - 1);  // the doubled dot is transport
}

}  // namespace
}  // namespace vx::util::serve
