// The newsreader server's command parser: one command line and the
// connection's state in, a reply or a request for the board's data out. It
// reads no file and keeps no time of its own, so the same line in the same
// state always gives the same answer (the fuzz target drives it so). Every
// change of a connection's state is made here: by ParseCommand itself, or
// by the outcomes below once the data has been looked at (a group found, an
// article found, a password checked).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::util::serve {

// A command line may hold this many bytes with its CR LF.
inline constexpr size_t kMaxCommandLine = 512;
// The largest article number a command names.
inline constexpr int64_t kMaxArticleNumber = 2147483647;
// A connection closes after this many failed passwords.
inline constexpr int kMaxAuthFailures = 3;

// What a connection knows between commands.
struct ConnState {
  bool postingAllowed = false;  // the server runs with --allow-post
  bool userGiven = false;       // AUTHINFO USER came, PASS may follow
  std::string pendingUser;      // its name, as sent
  std::string user;             // the name of user.ctl once a password matched; "" before
  int authFailures = 0;
  std::string group;            // the selected group as the client spelled it; "" for none
  int64_t article = 0;          // the current article number; 0 for none
};

enum class Verb {
  Date,
  Group,
  ListGroup,
  Article,     // ARTICLE, HEAD, BODY and STAT (see Part)
  Next,
  Last,
  Over,        // OVER and XOVER
  Hdr,         // HDR and XHDR
  ListActive,
  ListNewsgroups,
  NewGroups,
  NewNews,
  AuthPass,
};

enum class Part { Whole, Head, Body, Status };

// An article by the current article pointer, its number in the current
// group or its message-id.
struct ArticleRef {
  enum class By { Current, Number, MessageId } by = By::Current;
  int64_t number = 0;
  std::string messageId;
};

// low-high; high is kMaxArticleNumber for "low-".
struct ArticleRange {
  int64_t low = 0, high = 0;
};

// The date and time of NEWGROUPS and NEWNEWS as written: a year of two or
// four digits, in UTC when "GMT" followed, else the server's local time.
struct SinceTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool twoDigitYear = false;
  bool gmt = false;
};

// A command that needs the board's data.
struct Request {
  Verb verb = Verb::Date;
  Part part = Part::Whole;
  ArticleRef ref;                     // Article; Over and Hdr without a range
  std::optional<ArticleRange> range;  // ListGroup, Over, Hdr
  std::string group;                  // Group, ListGroup ("" for the current one)
  std::string field;                  // Hdr: the field, or ":bytes" / ":lines"
  std::string wildmat;                // ListActive, ListNewsgroups, NewNews ("" for all)
  SinceTime since;                    // NewGroups, NewNews
  std::string user, password;         // AuthPass
  bool older = false;                 // XOVER, XHDR: the older commands' reply codes
};

// What one command line comes to.
struct Parsed {
  std::string reply;               // the whole reply, CR LF ended ("" when a request answers)
  std::optional<Request> request;  // the data to look up, then to answer with an outcome below
  bool close = false;              // the connection closes after the reply
  bool receiveArticle = false;     // POST accepted: the article's lines follow
};

// One command line (its CR LF taken off) in the state given.
Parsed ParseCommand(std::string_view line, ConnState& state);

// The greeting a new connection gets.
std::string Greeting(const ConnState& state);

// Outcomes of a request, each the reply line (CR LF ended) and the state's
// change:
// GROUP or LISTGROUP found the group (name as the client spelled it); the
// first article becomes current (0: the group is empty).
std::string GroupSelected(ConnState& state, const std::string& name, int64_t count, int64_t low,
                          int64_t high, int64_t first);
// An article was found by number in the current group (ARTICLE, HEAD, BODY,
// STAT, NEXT, LAST): it becomes the current article.
void ArticleSelected(ConnState& state, int64_t number);
// AUTHINFO PASS checked: ok with the user's name in user.ctl, or failed;
// close is set when this was the last failure allowed.
std::string AuthChecked(ConnState& state, bool ok, const std::string& userName, bool& close);

// Replies that carry no data, shared by the parser and the server.
namespace reply {
inline constexpr const char* kNoSuchGroup = "411 No such newsgroup\r\n";
inline constexpr const char* kNoGroup = "412 No newsgroup selected\r\n";
inline constexpr const char* kNoCurrent = "420 Current article number is invalid\r\n";
inline constexpr const char* kNoNext = "421 No next article in this group\r\n";
inline constexpr const char* kNoPrevious = "422 No previous article in this group\r\n";
inline constexpr const char* kNoSuchNumber = "423 No article with that number\r\n";
inline constexpr const char* kNoneInRange = "423 No articles in that range\r\n";
inline constexpr const char* kNoSuchId = "430 No article with that message-id\r\n";
inline constexpr const char* kLineTooLong = "501 Command line too long (512 bytes at most)\r\n";
inline constexpr const char* kUnavailable = "403 The board's files cannot be read now; try again\r\n";
}  // namespace reply

}  // namespace vx::util::serve
