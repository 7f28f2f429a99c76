// The command parser and the state changes of the newsreader server's
// connections: the words of a line, the checks that need no data (a group
// selected, a current article, AUTHINFO's order), and the replies that carry
// none.
#include "util/serve/command.h"

#include <cctype>
#include <vector>

namespace vx::util::serve {
namespace {

// Sixteen digits reach at most 9,999,999,999,999,999, well inside int64_t, so Number can multiply
// and add without an overflow check.
constexpr size_t kMaxNumberDigits = 16;
// The limit counts the angle brackets too, as IsMessageId compares it with the size of the whole
// word.
constexpr size_t kMaxMessageId = 250;

// Sent as it stands, so it carries its own status line and closing dot line. The two blanks before
// each command also keep a line from starting with a dot, which would end the reply early.
const char* const kHelp =
    "100 Help text follows\r\n"
    "  ARTICLE [number|<message-id>]\r\n"
    "  AUTHINFO USER name / AUTHINFO PASS password\r\n"
    "  BODY [number|<message-id>]\r\n"
    "  CAPABILITIES\r\n"
    "  DATE\r\n"
    "  GROUP newsgroup\r\n"
    "  HDR field [range|<message-id>]\r\n"
    "  HEAD [number|<message-id>]\r\n"
    "  HELP\r\n"
    "  LAST\r\n"
    "  LIST [ACTIVE [wildmat]|NEWSGROUPS [wildmat]|OVERVIEW.FMT|HEADERS]\r\n"
    "  LISTGROUP [newsgroup [range]]\r\n"
    "  MODE READER\r\n"
    "  NEWGROUPS [yy]yymmdd hhmmss [GMT]\r\n"
    "  NEWNEWS wildmat [yy]yymmdd hhmmss [GMT]\r\n"
    "  NEXT\r\n"
    "  OVER [range|<message-id>]\r\n"
    "  POST\r\n"
    "  QUIT\r\n"
    "  STAT [number|<message-id>]\r\n"
    "  XHDR field [range|<message-id>]\r\n"
    "  XOVER [range]\r\n"
    ".\r\n";

const char* const kSyntax = "501 Syntax error\r\n";

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the caller's line and are valid no longer than it is. Whatever goes
  // into a Request is therefore copied to a std::string first.
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave i equal to start; without this test they would add an
    // empty word and upset the callers' word counts.
    if (i > start) w.push_back(line.substr(start, i - start));
  }
  return w;
}

// Works on a copy, so commands match in any letter case while arguments keep the case they came
// in. The cast matters because toupper is undefined for negative values, which bytes above 127 can
// be where char is signed.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The text after the first n words (and the blanks after them), with the
// blanks at its end taken off: a name or password that holds blanks.
std::string RestAfterWords(std::string_view line, int n) {
  // Skips words by the same rule as Words, but on the raw line, so blanks inside the value
  // survive: "AUTHINFO PASS  my word " with n = 2 gives "my word". With no text after the n words,
  // i reaches the end and the result is empty.
  size_t i = 0;
  for (int k = 0; k < n; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t end = line.size();
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  return std::string(line.substr(i, end - i));
}

bool AllDigits(std::string_view s) {
  // Without this an empty string would pass as a number, and a range such as "-5" would be read as
  // starting at 0.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<int64_t> Number(std::string_view s) {
  // The length is tested on the digits as written, so leading zeros count: "0016" is 16, but
  // seventeen digits are refused whatever their value.
  if (!AllDigits(s) || s.size() > kMaxNumberDigits) return std::nullopt;
  int64_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "n", "n-" or "n-m".
std::optional<ArticleRange> Range(std::string_view s) {
  // The first dash splits the text. "5-" gives 5 to kMaxArticleNumber, "3-5-7" fails because "5-7"
  // is no number, and "7-3" is passed on as it stands, not treated as a syntax error.
  const size_t dash = s.find('-');
  if (dash == std::string_view::npos) {
    const std::optional<int64_t> n = Number(s);
    if (!n) return std::nullopt;
    return ArticleRange{*n, *n};
  }
  const std::optional<int64_t> low = Number(s.substr(0, dash));
  if (!low) return std::nullopt;
  if (dash + 1 == s.size()) return ArticleRange{*low, kMaxArticleNumber};
  const std::optional<int64_t> high = Number(s.substr(dash + 1));
  if (!high) return std::nullopt;
  return ArticleRange{*low, *high};
}

// "<...>" of printable ASCII, at most 250 bytes.
bool IsMessageId(std::string_view s) {
  // Three bytes is the least that leaves one character between the brackets.
  if (s.size() < 3 || s.size() > kMaxMessageId || s.front() != '<' || s.back() != '>') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 33 || c > 126 || c == '>') return false;
  }
  return true;
}

// A wildmat or a field name: printable ASCII.
bool Printable(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) return false;
  return !s.empty();
}

// yymmdd or yyyymmdd, hhmmss, optional "GMT".
std::optional<SinceTime> Since(const std::vector<std::string_view>& w, size_t at) {
  // at is the index of the date word, 1 for NEWGROUPS and 2 for NEWNEWS. The date and time must be
  // there, and one more word at most may follow.
  if (w.size() < at + 2 || w.size() > at + 3) return std::nullopt;
  const std::string_view date = w[at], time = w[at + 1];
  if (!AllDigits(date) || (date.size() != 6 && date.size() != 8) || !AllDigits(time) ||
      time.size() != 6)
    return std::nullopt;
  if (w.size() == at + 3 && Upper(w[at + 2]) != "GMT") return std::nullopt;
  auto num = [](std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
  };
  SinceTime t;
  // The last four digits are month and day, so y is the length of the year: "240131" gives y = 2
  // and year 24, "20240131" gives y = 4 and year 2024. A two-digit year stays as written here;
  // SinceSeconds picks the century.
  const size_t y = date.size() - 4;
  t.year = num(date.substr(0, y));
  t.twoDigitYear = y == 2;
  t.month = num(date.substr(y, 2));
  t.day = num(date.substr(y + 2, 2));
  t.hour = num(time.substr(0, 2));
  t.minute = num(time.substr(2, 2));
  t.second = num(time.substr(4, 2));
  t.gmt = w.size() == at + 3;
  // Day 31 passes for any month and second 60 passes as a leap second; SinceSeconds later lowers
  // them to the month's last day and to 59. The values come from digits alone, so hour, minute and
  // second need no lower bound.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 60)
    return std::nullopt;
  return t;
}

// For commands settled here: the result has its text and no request set.
Parsed Reply(std::string text, bool close = false) {
  Parsed p;
  p.reply = std::move(text);
  p.close = close;
  return p;
}

// For commands that need the board's data: the result carries the request and no reply text, which
// Answer's job makes later.
Parsed Ask(Request r) {
  Parsed p;
  p.request = std::move(r);
  return p;
}

std::string Capabilities(const ConnState& s) {
  std::string c =
      "101 Capability list:\r\nVERSION 2\r\nREADER\r\nHDR\r\nOVER MSGID\r\n"
      "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS\r\nNEWNEWS\r\n"
      "IMPLEMENTATION Veltrix vx-util serve\r\n";
  // The list follows the connection's state. AUTHINFO is offered until a user is set, after which
  // Authinfo answers 502; POST appears under the same two conditions that ParseCommand tests
  // before it accepts one.
  if (s.user.empty()) c += "AUTHINFO USER\r\n";
  if (s.postingAllowed && !s.user.empty()) c += "POST\r\n";
  return c + ".\r\n";
}

// ARTICLE, HEAD, BODY, STAT: an argument, or the current article.
Parsed ArticleCommand(Part part, const std::vector<std::string_view>& w, const ConnState& s) {
  if (w.size() > 2) return Reply(kSyntax);
  Request r;
  r.verb = Verb::Article;
  r.part = part;
  if (w.size() == 1) {
    if (s.group.empty()) return Reply(reply::kNoGroup);
    // Article 0 stands for no current article; GroupSelected stores it when the group selected is
    // empty.
    if (s.article == 0) return Reply(reply::kNoCurrent);
    r.ref.number = s.article;
    return Ask(r);
  }
  // Tested before the group, because a message-id is looked up across the board and needs no group
  // selected.
  if (IsMessageId(w[1])) {
    r.ref.by = ArticleRef::By::MessageId;
    r.ref.messageId = std::string(w[1]);
    return Ask(r);
  }
  const std::optional<int64_t> n = Number(w[1]);
  // Syntax comes before state: "STAT abc" gets 501 even when no group is selected.
  if (!n) return Reply(kSyntax);
  if (s.group.empty()) return Reply(reply::kNoGroup);
  r.ref.by = ArticleRef::By::Number;
  r.ref.number = *n;
  return Ask(r);
}

// The argument of OVER and HDR: a range, a message-id or nothing (the
// current article).
Parsed RangeOrId(Request r, const std::vector<std::string_view>& w, size_t at, const ConnState& s) {
  // at is the index of the optional argument: 1 for OVER, 2 for HDR, whose field name comes first.
  if (w.size() > at + 1) return Reply(kSyntax);
  if (w.size() == at) {
    if (s.group.empty()) return Reply(reply::kNoGroup);
    if (s.article == 0) return Reply(reply::kNoCurrent);
    // ArticleLines::Begin reads r.range without a check for everything but a message-id, so it
    // must be set here too. Its low end is then taken as the current article's number.
    r.range = ArticleRange{s.article, s.article};
    return Ask(r);
  }
  if (IsMessageId(w[at])) {
    r.ref.by = ArticleRef::By::MessageId;
    r.ref.messageId = std::string(w[at]);
    return Ask(r);
  }
  // Marks the request as a range even for a single number, so Begin answers kNoneInRange, not
  // kNoCurrent, when nothing is found.
  r.ref.by = ArticleRef::By::Number;
  r.range = Range(w[at]);
  if (!r.range) return Reply(kSyntax);
  if (s.group.empty()) return Reply(reply::kNoGroup);
  return Ask(r);
}

Parsed List(const std::vector<std::string_view>& w) {
  // LIST with no keyword means LIST ACTIVE.
  const std::string what = w.size() > 1 ? Upper(w[1]) : "ACTIVE";
  // Bytes: and Lines: rather than :bytes and :lines, the older form the
  // newer one allows in their place: older newsreaders use overviews only
  // when they find it.
  if (what == "OVERVIEW.FMT" && w.size() == 2)
    return Reply(
        "215 Order of fields in overview database\r\nSubject:\r\nFrom:\r\nDate:\r\n"
        "Message-ID:\r\nReferences:\r\nBytes:\r\nLines:\r\n.\r\n");
  // MSGID and RANGE are accepted but change nothing, as the same fields are listed for both.
  if (what == "HEADERS" && w.size() <= 3) {
    if (w.size() == 3 && Upper(w[2]) != "MSGID" && Upper(w[2]) != "RANGE") return Reply(kSyntax);
    return Reply("215 Field list follows\r\n:\r\n:bytes\r\n:lines\r\n.\r\n");
  }
  if ((what == "ACTIVE" || what == "NEWSGROUPS") && w.size() <= 3) {
    Request r;
    r.verb = what == "ACTIVE" ? Verb::ListActive : Verb::ListNewsgroups;
    if (w.size() == 3) {
      if (!Printable(w[2])) return Reply(kSyntax);
      // Left empty when no pattern is given, which the listing code takes as every group.
      r.wildmat = std::string(w[2]);
    }
    return Ask(r);
  }
  // Known list names get 503, so a client can tell a list that is not kept from a mistyped
  // command, which gets 501.
  if (what == "ACTIVE.TIMES" || what == "DISTRIB.PATS" || what == "COUNTS" ||
      what == "MOTD" || what == "SUBSCRIPTIONS")
    return Reply("503 That list is not kept here\r\n");
  return Reply(kSyntax);
}

Parsed Authinfo(std::string_view line, const std::vector<std::string_view>& w, ConnState& s) {
  if (w.size() < 2) return Reply(kSyntax);
  const std::string sub = Upper(w[1]);
  if (sub != "USER" && sub != "PASS") return Reply(kSyntax);
  // Once a user is set, neither USER nor PASS is taken again on this connection.
  if (!s.user.empty()) return Reply("502 Already authenticated\r\n");
  const std::string value = RestAfterWords(line, 2);
  if (value.empty()) return Reply(kSyntax);
  if (sub == "USER") {
    // A second USER before PASS simply replaces the name. Nothing is looked up yet, so the reply
    // does not show whether the name exists.
    s.userGiven = true;
    s.pendingUser = value;
    return Reply("381 Password required\r\n");
  }
  // AuthChecked clears userGiven after each check, so a refused password must be followed by a new
  // USER before the next PASS.
  if (!s.userGiven) return Reply("482 Authentication commands issued out of sequence\r\n");
  Request r;
  r.verb = Verb::AuthPass;
  r.user = s.pendingUser;
  r.password = value;
  return Ask(r);
}

}  // namespace

std::string Greeting(const ConnState& state) {
  return state.postingAllowed
             ? "200 Veltrix board news server ready (posting after AUTHINFO)\r\n"
             : "201 Veltrix board news server ready (no posting)\r\n";
}

// Gives either a finished reply or a request for Answer. Apart from AUTHINFO USER, which notes the
// name, parsing leaves the state alone; selections change once the data has been found.
Parsed ParseCommand(std::string_view line, ConnState& s) {
  // The line must arrive without its CR LF, since either byte would be refused here. Tabs pass
  // because they separate words, and bytes above 127 pass so that names and passwords can hold
  // UTF-8.
  for (char c : line)
    if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) return Reply(kSyntax);
  const std::vector<std::string_view> w = Words(line);
  if (w.empty()) return Reply("500 No command given\r\n");
  const std::string verb = Upper(w[0]);
  Request r;
  if (verb == "QUIT") return Reply("205 Connection closing\r\n", true);
  // One argument is allowed and ignored.
  if (verb == "CAPABILITIES") return w.size() <= 2 ? Reply(Capabilities(s)) : Reply(kSyntax);
  if (verb == "HELP") return Reply(kHelp);
  if (verb == "MODE") {
    if (w.size() != 2 || Upper(w[1]) != "READER") return Reply(kSyntax);
    return Reply(s.postingAllowed ? "200 Posting allowed after AUTHINFO\r\n"
                                  : "201 Posting prohibited\r\n");
  }
  if (verb == "DATE") {
    if (w.size() != 1) return Reply(kSyntax);
    r.verb = Verb::Date;
    return Ask(r);
  }
  if (verb == "LIST") return List(w);
  if (verb == "GROUP") {
    if (w.size() != 2) return Reply(kSyntax);
    r.verb = Verb::Group;
    r.group = std::string(w[1]);
    return Ask(r);
  }
  if (verb == "LISTGROUP") {
    if (w.size() > 3) return Reply(kSyntax);
    r.verb = Verb::ListGroup;
    if (w.size() >= 2) r.group = std::string(w[1]);
    if (w.size() == 3) {
      r.range = Range(w[2]);
      if (!r.range) return Reply(kSyntax);
    }
    // A range can be given only after a group name, as it is the third word. With no name,
    // ListGroupReply falls back on the selected group, so one must exist.
    if (r.group.empty() && s.group.empty()) return Reply(reply::kNoGroup);
    return Ask(r);
  }
  if (verb == "ARTICLE") return ArticleCommand(Part::Whole, w, s);
  if (verb == "HEAD") return ArticleCommand(Part::Head, w, s);
  if (verb == "BODY") return ArticleCommand(Part::Body, w, s);
  if (verb == "STAT") return ArticleCommand(Part::Status, w, s);
  if (verb == "NEXT" || verb == "LAST") {
    if (w.size() != 1) return Reply(kSyntax);
    if (s.group.empty()) return Reply(reply::kNoGroup);
    if (s.article == 0) return Reply(reply::kNoCurrent);
    r.verb = verb == "NEXT" ? Verb::Next : Verb::Last;
    return Ask(r);
  }
  if (verb == "OVER" || verb == "XOVER") {
    r.verb = Verb::Over;
    r.older = verb == "XOVER";
    return RangeOrId(r, w, 1, s);
  }
  if (verb == "HDR" || verb == "XHDR") {
    if (w.size() < 2 || !Printable(w[1])) return Reply(kSyntax);
    r.verb = Verb::Hdr;
    // Decides the status line in ArticleLines::Head: 221 for XHDR, 225 for HDR.
    r.older = verb == "XHDR";
    r.field = std::string(w[1]);
    return RangeOrId(r, w, 2, s);
  }
  if (verb == "NEWGROUPS") {
    const std::optional<SinceTime> t = Since(w, 1);
    if (!t) return Reply(kSyntax);
    r.verb = Verb::NewGroups;
    r.since = *t;
    return Ask(r);
  }
  if (verb == "NEWNEWS") {
    if (w.size() < 2 || !Printable(w[1])) return Reply(kSyntax);
    const std::optional<SinceTime> t = Since(w, 2);
    if (!t) return Reply(kSyntax);
    r.verb = Verb::NewNews;
    r.wildmat = std::string(w[1]);
    r.since = *t;
    return Ask(r);
  }
  if (verb == "POST") {
    if (w.size() != 1) return Reply(kSyntax);
    if (!s.postingAllowed) return Reply("440 Posting not permitted\r\n");
    if (s.user.empty()) return Reply("480 Authentication required (AUTHINFO USER, then PASS)\r\n");
    // The one reply that also asks for more input: receiveArticle marks that the lines to come are
    // an article, not commands. It is set after both permission checks have passed.
    Parsed p = Reply("340 Send article to be posted. End with <CR-LF>.<CR-LF>\r\n");
    p.receiveArticle = true;
    return p;
  }
  if (verb == "AUTHINFO") return Authinfo(line, w, s);
  return Reply("500 Unknown command\r\n");
}

std::string GroupSelected(ConnState& state, const std::string& name, int64_t count, int64_t low,
                          int64_t high, int64_t first) {
  // Called once the group has been found and its records read, so a GROUP that fails leaves the
  // earlier selection in place. An empty group passes first as 0, and later commands then answer
  // kNoCurrent.
  state.group = name;
  state.article = first;
  return "211 " + std::to_string(count) + " " + std::to_string(low) + " " + std::to_string(high) +
         " " + name + "\r\n";
}

void ArticleSelected(ConnState& state, int64_t number) { state.article = number; }

std::string AuthChecked(ConnState& state, bool ok, const std::string& userName, bool& close) {
  // The name is dropped whatever the outcome, so each attempt needs its own USER and PASS pair.
  state.userGiven = false;
  state.pendingUser.clear();
  close = false;
  if (ok) {
    state.user = userName;
    return "281 Authentication accepted\r\n";
  }
  ++state.authFailures;
  // The count lasts as long as the connection's state, and a new USER does not reset it. The reply
  // text spells out the number three, so it has to be kept in step with kMaxAuthFailures.
  if (state.authFailures >= kMaxAuthFailures) {
    close = true;
    return "481 Authentication failed; closing after three failures\r\n";
  }
  return "481 Authentication failed\r\n";
}

}  // namespace vx::util::serve
