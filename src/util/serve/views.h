// The board as a newsreader sees it, read from the host files afresh for
// every command beside the running board, with the sharing modes of the
// other commands: the areas as newsgroups, an area's records as articles
// (killed messages are none, a private one exists only for its sender and
// addressee), and each article in the export's form with the fields news
// adds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostfiles/records.h"
#include "platform/localtime.h"
#include "util/area_read.h"
#include "util/article.h"
#include "util/util.h"

namespace vx::util::serve {

// The path identity in Path and Xref.
inline constexpr std::string_view kPathIdentity = "veltrix.invalid";

// Who reads: the name of a user of user.ctl after AUTHINFO (PC character
// set, upper-cased), or nobody.
struct Reader {
  std::string nameUpper;
  // True when the reader may see record h: live, numbered 1 or more, and
  // not private or private with the reader as its sender or addressee.
  bool MaySee(const MsgHeader& h) const;
  // The same without the killed test: a record whose id a References line
  // may name.
  bool MayKnow(const MsgHeader& h) const;
};
// The name rule of that test: the field's text up to its NUL, without
// trailing blanks, upper-cased in the PC character set.
std::string NameKey(std::string_view cp437);

// The group name of an area: PREFIX "." the tag in lower case with "*"
// dropped (characters a group name cannot hold written as "_" and two hex
// digits); "areaN" when nothing is left.
std::string GroupNameOf(std::string_view prefix, const std::string& tag, int area);
// True for a prefix a group name may start with: components of a-z, 0-9,
// "+", "-", "_" joined by dots.
bool ValidPrefix(std::string_view prefix);

struct Newsgroup {
  std::string name;
  int area = 0;  // the area's number, from 1
  AreaFiles files;
  std::string description;  // UTF-8, one line
};

// The host and its areas as newsgroups, read when it is made. An area whose
// group name another area took first is served under NAME-N (N its number).
class Board {
 public:
  Board(const Env& env, std::string_view prefix);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  const Host& host() const { return host_; }
  const std::vector<Newsgroup>& groups() const { return groups_; }
  // The group of that name, any letter case; nullptr when none.
  const Newsgroup* Find(std::string_view name) const;
  // The group whose messages carry this message-id, and the number; empty
  // when the id is none of ours.
  std::optional<std::pair<const Newsgroup*, int>> FindMessageId(std::string_view id) const;

 private:
  Host host_;
  std::vector<Newsgroup> groups_;
};

// The records of one area as one command sees them, read under one open of
// message.ctl (read, deny write) and closed again. An article number n is
// the record at the reader's offset for n when that record carries n, else
// the first record that does.
class AreaRecordsView {
 public:
  // Every record (GROUP, LISTGROUP, NEXT, LAST, ranges).
  static AreaRecordsView Whole(const AreaFiles& area, const Env& env, const Reader& reader);
  // Article n and the records of its reply chain, found by the offset rule
  // (every record read only when one is not where its number puts it).
  static AreaRecordsView Around(const AreaFiles& area, const Env& env, const Reader& reader, int64_t n);
  // The lowest and highest articles the reader may see, read from the two
  // ends of the file (LIST ACTIVE); count is not known then.
  static AreaRecordsView Ends(const AreaFiles& area, const Env& env, const Reader& reader);

  // The record of article n when the reader may see it, else nullptr.
  const MsgHeader* Article(int64_t n) const;
  // The OrigMsg of the record that carries n, when the reader may know of it.
  std::optional<int> OrigOf(int n) const;
  // The articles the reader may see, ascending (Whole only).
  const std::vector<int>& Numbers() const { return numbers_; }
  // GROUP's figures: count, low and high water marks; an empty group has
  // high = low - 1 (low the number after the area's NumberBase or its last
  // article seen).
  int64_t Count() const { return int64_t(numbers_.size()); }
  int64_t Low() const { return low_; }
  int64_t High() const { return high_; }
  // The articles of a range, ascending (Whole only).
  std::vector<int> InRange(int64_t low, int64_t high) const;

 private:
  explicit AreaRecordsView(Reader reader) : reader_(std::move(reader)) {}
  void Index(std::vector<MsgHeader> records, int numberBase);
  const MsgHeader* Record(int n) const;

  Reader reader_;
  std::vector<MsgHeader> records_;
  std::vector<int32_t> byNumber_;  // number + 32768 -> index into records_, -1 for none
  std::vector<int> numbers_;
  int64_t low_ = 1, high_ = 0;
};

// One article as served.
struct NewsArticle {
  int number = 0;
  std::string messageId;
  std::string head;               // header lines, each CR LF ended
  std::vector<std::string> body;  // body lines, without line ends
  int64_t Bytes() const;          // the article's size with CR LF line ends
};

// The articles of one group in number order, their texts read once per
// .MES file. A text file that is there but cannot be read (the board holds
// it, no permission) makes Failed() true: the command then answers that
// the files cannot be read now, rather than send an article without its text.
class ArticleMaker {
 public:
  ArticleMaker(const Newsgroup& group, const AreaRecordsView& records, const Env& env, Instant now);
  NewsArticle Make(const MsgHeader& h);
  bool Failed() const { return failed_; }

 private:
  const Newsgroup& group_;
  const AreaRecordsView& records_;
  Instant now_;
  bool failed_ = false;
  AreaTexts texts_;
};

// The value of a header field (any letter case) unfolded, CR, LF and TAB
// made blanks; empty when the article has none. ":bytes" and ":lines" give
// the article's size and its body's lines.
std::optional<std::string> FieldValue(const NewsArticle& a, std::string_view name);
// The overview line: number, Subject, From, Date, Message-ID, References,
// bytes, lines, tab-separated, CR LF ended.
std::string OverviewLine(const NewsArticle& a, int64_t shownNumber);
// The article in a reply's form: head, empty line and body as asked, body
// lines starting with "." doubled, each CR LF ended (no final ".").
std::string WireText(const NewsArticle& a, bool head, bool body);

// RFC 3977 wildmat: patterns with "*" and "?" ("\" quoting the next
// character), separated by commas, "!" in front of a pattern excluding what
// it matches; the last pattern that matches decides.
bool WildmatMatches(std::string_view wildmat, std::string_view name);

}  // namespace vx::util::serve
