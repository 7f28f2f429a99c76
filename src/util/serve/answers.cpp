// The answers to the parser's requests: each looks at the board afresh
// (the area table, then the area's message.ctl, then the text files it
// needs, each opened for one read and closed) and gives its reply; OVER and
// HDR over a range give theirs in steps of a few hundred articles.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <exception>
#include <new>

#include "hostfiles/recordfile.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/hostpath.h"
#include "util/dates.h"
#include "util/mailtext.h"
#include "util/serve/serve.h"
#include "util/serve/views.h"

namespace vx::util::serve {
namespace {

constexpr size_t kStepArticles = 512;  // articles of one run of OVER and HDR
constexpr size_t kStepParts = 4;       // runs of a step, made side by side

Reader ReaderOf(const ConnState& s) { return Reader{s.user.empty() ? "" : NameKey(s.user)}; }

std::string Two(int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }

// The instant NEWGROUPS or NEWNEWS names: a two-digit year is the one
// nearest this year, a time without GMT is the server's local time.
int64_t SinceSeconds(const SinceTime& t) {
  const int now = UtcDateTime(InstantNow().epochSeconds).year;
  int year = t.year;
  if (t.twoDigitYear) {
    year += now - now % 100;
    if (year > now + 50) year -= 100;
    if (year < now - 50) year += 100;
  }
  // A day past the month's end counts as its last day, a leap second as
  // the second before it.
  const int day = std::min(t.day, DaysInMonth(year, t.month)), second = std::min(t.second, 59);
  if (t.gmt) return EpochOfUtc(year, t.month, day, t.hour, t.minute, second).value_or(0);
  const std::optional<Instant> at = InstantOfLocal(year, t.month, day, t.hour, t.minute, second);
  return at ? at->epochSeconds : 0;
}

// A reply made in one go.
class OneGo : public Job {
 public:
  explicit OneGo(std::function<std::string(Job&)> make) : make_(std::move(make)) {}

 protected:
  bool Run(std::string& out) override {
    out += make_(*this);
    return true;
  }

 private:
  std::function<std::string(Job&)> make_;
};

const char* ArticleCode(Part p) {
  switch (p) {
    case Part::Whole: return "220 ";
    case Part::Head: return "221 ";
    case Part::Body: return "222 ";
    case Part::Status: return "223 ";
  }
  return "220 ";
}

// ARTICLE, HEAD, BODY, STAT.
std::string ArticleReply(const Request& r, ConnState& s, const ServeContext& ctx) {
  const Board board(ctx.env, ctx.options.prefix);
  const Reader reader = ReaderOf(s);
  const Newsgroup* g = nullptr;
  int64_t n = r.ref.number, shown = n;
  const bool byId = r.ref.by == ArticleRef::By::MessageId;
  const char* missing = byId ? reply::kNoSuchId
                        : r.ref.by == ArticleRef::By::Current ? reply::kNoCurrent
                                                              : reply::kNoSuchNumber;
  if (byId) {
    const auto found = board.FindMessageId(r.ref.messageId);
    if (!found) return missing;
    g = found->first;
    n = found->second;
    const Newsgroup* current = board.Find(s.group);
    shown = current == g ? n : 0;
  } else {
    g = board.Find(s.group);
  }
  if (!g) return missing;
  const AreaRecordsView view = AreaRecordsView::Around(g->files, ctx.env, reader, n);
  const MsgHeader* h = view.Article(n);
  if (!h) return missing;
  if (!byId) ArticleSelected(s, n);
  const std::string id = MessageId(int(n), g->files.tag);
  const std::string line = ArticleCode(r.part) + std::to_string(shown) + " " + id + "\r\n";
  if (r.part == Part::Status) return line;
  ArticleMaker maker(*g, view, ctx.env, ctx.started);
  const NewsArticle a = maker.Make(*h);
  if (maker.Failed()) return reply::kUnavailable;
  return line + WireText(a, r.part != Part::Body, r.part != Part::Head) + ".\r\n";
}

std::string GroupReply(const Request& r, ConnState& s, const ServeContext& ctx) {
  const Board board(ctx.env, ctx.options.prefix);
  const Newsgroup* g = board.Find(r.group);
  if (!g) return reply::kNoSuchGroup;
  const AreaRecordsView v = AreaRecordsView::Whole(g->files, ctx.env, ReaderOf(s));
  return GroupSelected(s, r.group, v.Count(), v.Low(), v.High(), v.Count() ? v.Low() : 0);
}

std::string ListGroupReply(const Request& r, ConnState& s, const ServeContext& ctx) {
  const Board board(ctx.env, ctx.options.prefix);
  const std::string name = r.group.empty() ? s.group : r.group;
  const Newsgroup* g = board.Find(name);
  if (!g) return r.group.empty() ? reply::kNoGroup : reply::kNoSuchGroup;
  const AreaRecordsView v = AreaRecordsView::Whole(g->files, ctx.env, ReaderOf(s));
  std::string out = GroupSelected(s, name, v.Count(), v.Low(), v.High(), v.Count() ? v.Low() : 0);
  const ArticleRange range = r.range.value_or(ArticleRange{1, kMaxArticleNumber});
  for (int n : v.InRange(range.low, range.high)) out += std::to_string(n) + "\r\n";
  return out + ".\r\n";
}

// NEXT and LAST.
std::string MoveReply(const Request& r, ConnState& s, const ServeContext& ctx) {
  const Board board(ctx.env, ctx.options.prefix);
  const Newsgroup* g = board.Find(s.group);
  if (!g) return reply::kNoCurrent;
  const AreaRecordsView v = AreaRecordsView::Whole(g->files, ctx.env, ReaderOf(s));
  const std::vector<int>& nums = v.Numbers();
  int64_t to = 0;
  if (r.verb == Verb::Next) {
    auto it = std::upper_bound(nums.begin(), nums.end(), s.article);
    if (it == nums.end()) return reply::kNoNext;
    to = *it;
  } else {
    auto it = std::lower_bound(nums.begin(), nums.end(), s.article);
    if (it == nums.begin()) return reply::kNoPrevious;
    to = *(it - 1);
  }
  ArticleSelected(s, to);
  return "223 " + std::to_string(to) + " " + MessageId(int(to), g->files.tag) + " Article found\r\n";
}

// LIST ACTIVE lines, or NEWGROUPS' (the same form).
std::string ActiveLines(const Board& board, const std::string& wildmat, const ConnState& s,
                        const ServeContext& ctx, const std::string& peer) {
  std::string out;
  const Reader reader = ReaderOf(s);
  for (const Newsgroup& g : board.groups()) {
    if (!wildmat.empty() && !WildmatMatches(wildmat, g.name)) continue;
    int64_t low = 1, high = 0;
    try {
      const AreaRecordsView v = AreaRecordsView::Ends(g.files, ctx.env, reader);
      low = v.Low();
      high = v.High();
    } catch (const RuntimeError& e) {
      // One area that cannot be read is listed empty; the others are listed.
      ctx.log.Line(peer + ": " + g.name + " listed empty: " + ErrorLine(e));
    }
    out += g.name + " " + std::to_string(high) + " " + std::to_string(low) + " " +
           (ctx.options.allowPost ? "y" : "n") + "\r\n";
  }
  return out;
}

std::string NewGroupsReply(const Request& r, const ConnState& s, const ServeContext& ctx,
                           const std::string& peer) {
  const Board board(ctx.env, ctx.options.prefix);
  // The host keeps no date per area; the area table's own change is the
  // only sign of a new one, so every group is new when it changed since.
  std::error_code ec;
  const auto changed = std::filesystem::last_write_time(
      MapHostPath(board.host().paths.GTPATH + "\\gtmdir.bbs", ctx.env), ec);
  const int64_t when =
      ec ? 0
         : std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(changed).time_since_epoch())
               .count();
  std::string out = "231 List of new newsgroups follows\r\n";
  if (!ec && when >= SinceSeconds(r.since)) out += ActiveLines(board, "", s, ctx, peer);
  return out + ".\r\n";
}

std::string NewNewsReply(const Request& r, const ConnState& s, const ServeContext& ctx) {
  const Board board(ctx.env, ctx.options.prefix);
  const int64_t since = SinceSeconds(r.since);
  std::string out = "230 List of new articles follows\r\n";
  for (const Newsgroup& g : board.groups()) {
    if (!WildmatMatches(r.wildmat, g.name)) continue;
    const AreaRecordsView v = AreaRecordsView::Whole(g.files, ctx.env, ReaderOf(s));
    for (int n : v.Numbers()) {
      const MsgWhen when = MessageWhen(*v.Article(n));
      if (when.at && when.at->epochSeconds >= since) out += MessageId(n, g.files.tag) + "\r\n";
    }
  }
  return out + ".\r\n";
}

std::string DateReply() {
  const DateTime t = UtcDateTime(InstantNow().epochSeconds);
  return "111 " + std::to_string(t.year) + Two(t.month) + Two(t.day) + Two(t.hour) + Two(t.minute) +
         Two(int(t.second)) + "\r\n";
}

// AUTHINFO PASS: the first user of user.ctl whose name holds the one given
// (the start-up's search, in the PC character set), not deleted, with that
// password (blanks at its end aside, any letter case). The password is in
// no reply and no log line.
std::string AuthReply(const Request& r, ConnState& s, Job& job, const ServeContext& ctx,
                      const std::string& peer) {
  const Host host = LoadHost(ctx.env);
  const std::string name = Utf8ToCp437(r.user);
  std::optional<std::string> accepted;
  {
    HostFile f = HostFile::Open(host.paths.GTPATH + "\\user.ctl", Access::TextInputDenyWrite, ctx.env);
    if (const std::optional<int64_t> at = FindUserByName(f, name)) {
      const UserRecord u = ReadUserRecord(f, *at);
      const std::string stored = UpperCp437Text(RTrim(FieldText(u.Password)));
      const std::string given = UpperCp437Text(RTrim(Utf8ToCp437(r.password)));
      // Compared over the whole length, so the time taken tells nothing of
      // how much of it matched.
      unsigned diff = stored.size() != given.size();
      for (size_t i = 0; i < stored.size(); ++i)
        diff |= unsigned(uint8_t(stored[i]) ^ uint8_t(i < given.size() ? given[i] : 0));
      if (u.Deleted != 1 && !stored.empty() && diff == 0) accepted = RTrim(FieldText(u.Name));
    }
    f.Close();
  }
  bool close = false;
  const std::string reply = AuthChecked(s, accepted.has_value(), accepted.value_or(""), close);
  job.close = close;
  ctx.log.Line(peer + ": AUTHINFO for \"" + Shown(name) + "\" " +
               (accepted ? "accepted as \"" + Shown(*accepted) + "\"" : "refused") +
               (close ? "; closed after three failures" : ""));
  return reply;
}

// OVER and HDR: the articles of a range or the one article named.
class ArticleLines : public Job {
 public:
  ArticleLines(Request r, ConnState& s, const ServeContext& ctx) : r_(std::move(r)), s_(s), ctx_(ctx) {}

 protected:
  // A step: up to kStepParts runs of kStepArticles articles, made side by
  // side by the workers that have nothing else to do, then put together in
  // number order.
  bool Run(std::string& out) override {
    if (!board_) return Begin(out);
    const size_t left = numbers_.size() - next_;
    const size_t parts = std::min(kStepParts, (left + kStepArticles - 1) / kStepArticles);
    std::vector<std::string> made(parts);
    std::vector<char> failed(parts, 0);
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::function<void()>> tasks;
    for (size_t p = 0; p < parts; ++p) {
      const size_t from = next_ + p * kStepArticles, to = std::min(numbers_.size(), from + kStepArticles);
      tasks.push_back([this, from, to, p, &made, &failed, &errors] {
        try {
          ArticleMaker maker(*group_, *view_, ctx_.env, ctx_.started);
          for (size_t i = from; i < to; ++i) Line(made[p], maker.Make(*view_->Article(numbers_[i])), numbers_[i]);
          failed[p] = maker.Failed();
        } catch (...) {
          errors[p] = std::current_exception();
        }
      });
    }
    next_ = std::min(numbers_.size(), next_ + parts * kStepArticles);
    if (ctx_.helpers) ctx_.helpers->RunAll(tasks);
    else for (auto& t : tasks) t();
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
    for (size_t p = 0; p < parts; ++p) {
      if (failed[p]) {
        close = true;  // part of the reply went already; a text could not be read
        ctx_.log.Line("a text file could not be read during OVER or HDR; the connection closes");
        return true;
      }
      out += made[p];
    }
    if (next_ < numbers_.size()) return false;
    out += ".\r\n";
    return true;
  }

 private:
  std::string Head() const {
    if (r_.verb == Verb::Over) return "224 Overview information follows\r\n";
    return r_.older ? "221 Header follows\r\n" : "225 Headers follow\r\n";
  }
  void Line(std::string& out, const NewsArticle& a, int64_t shown) const {
    if (r_.verb == Verb::Over) {
      out += OverviewLine(a, shown);
      return;
    }
    out += std::to_string(shown) + " " + FieldValue(a, r_.field).value_or("") + "\r\n";
  }
  // The first step: the group, the records and the articles asked for; a
  // message-id or the current article is answered at once.
  bool Begin(std::string& out) {
    board_ = std::make_unique<Board>(ctx_.env, ctx_.options.prefix);
    const Reader reader = ReaderOf(s_);
    const Newsgroup* g = nullptr;
    int64_t shown = 0;
    if (r_.ref.by == ArticleRef::By::MessageId) {
      const auto found = board_->FindMessageId(r_.ref.messageId);
      if (!found) return Done(out, reply::kNoSuchId);
      g = found->first;
      const int n = found->second;
      shown = board_->Find(s_.group) == g ? n : 0;
      view_ = std::make_unique<AreaRecordsView>(AreaRecordsView::Around(g->files, ctx_.env, reader, n));
      if (!view_->Article(n)) return Done(out, reply::kNoSuchId);
      numbers_ = {n};
    } else {
      g = board_->Find(s_.group);
      const bool current = r_.ref.by == ArticleRef::By::Current;
      if (!g) return Done(out, current ? reply::kNoCurrent : reply::kNoneInRange);
      const ArticleRange range = *r_.range;
      view_ = std::make_unique<AreaRecordsView>(
          current ? AreaRecordsView::Around(g->files, ctx_.env, reader, range.low)
                  : AreaRecordsView::Whole(g->files, ctx_.env, reader));
      numbers_ = current ? std::vector<int>() : view_->InRange(range.low, range.high);
      if (current && view_->Article(range.low)) numbers_ = {int(range.low)};
      if (numbers_.empty()) return Done(out, current ? reply::kNoCurrent : reply::kNoneInRange);
    }
    group_ = g;
    if (r_.ref.by == ArticleRef::By::MessageId) {
      ArticleMaker maker(*g, *view_, ctx_.env, ctx_.started);
      const NewsArticle a = maker.Make(*view_->Article(numbers_[0]));
      if (maker.Failed()) return Done(out, reply::kUnavailable);
      out += Head();
      Line(out, a, shown);
      out += ".\r\n";
      return true;
    }
    out += Head();
    return Run(out);
  }
  static bool Done(std::string& out, const char* reply) {
    out += reply;
    return true;
  }

  Request r_;
  ConnState& s_;
  const ServeContext& ctx_;
  std::unique_ptr<Board> board_;
  std::unique_ptr<AreaRecordsView> view_;
  const Newsgroup* group_ = nullptr;
  std::vector<int> numbers_;
  size_t next_ = 0;
};

}  // namespace

void Log::Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  err_ << "vx-util serve: " << text << "\n" << std::flush;
}

bool Job::Step(std::string& out) {
  const size_t before = out.size();
  try {
    const bool done = Run(out);
    begun_ = begun_ || out.size() > before;
    return done;
  } catch (const RuntimeError& e) {
    out.resize(before);
    if (begun_) close = true;
    else out += reply::kUnavailable;
  } catch (const std::exception&) {
    // Out of memory, or a fault of our own: this reply is given up, the
    // connection and the server go on.
    out.resize(before);
    if (begun_) close = true;
    else out += reply::kUnavailable;
  }
  return true;
}

std::unique_ptr<Job> Answer(Request r, ConnState& s, const ServeContext& ctx, const std::string& peer) {
  auto whole = [](std::function<std::string(Job&)> f) { return std::make_unique<OneGo>(std::move(f)); };
  switch (r.verb) {
    case Verb::Date: return whole([](Job&) { return DateReply(); });
    case Verb::Group: return whole([r, &s, &ctx](Job&) { return GroupReply(r, s, ctx); });
    case Verb::ListGroup: return whole([r, &s, &ctx](Job&) { return ListGroupReply(r, s, ctx); });
    case Verb::Article: return whole([r, &s, &ctx](Job&) { return ArticleReply(r, s, ctx); });
    case Verb::Next:
    case Verb::Last: return whole([r, &s, &ctx](Job&) { return MoveReply(r, s, ctx); });
    case Verb::Over:
    case Verb::Hdr: return std::make_unique<ArticleLines>(std::move(r), s, ctx);
    case Verb::ListActive:
      return whole([r, &s, &ctx, peer](Job&) {
        const Board board(ctx.env, ctx.options.prefix);
        return "215 List of newsgroups follows\r\n" + ActiveLines(board, r.wildmat, s, ctx, peer) + ".\r\n";
      });
    case Verb::ListNewsgroups:
      return whole([r, &ctx](Job&) {
        const Board board(ctx.env, ctx.options.prefix);
        std::string out = "215 List of newsgroups follows\r\n";
        for (const Newsgroup& g : board.groups())
          if (r.wildmat.empty() || WildmatMatches(r.wildmat, g.name))
            out += g.name + "\t" + g.description + "\r\n";
        return out + ".\r\n";
      });
    case Verb::NewGroups: return whole([r, &s, &ctx, peer](Job&) { return NewGroupsReply(r, s, ctx, peer); });
    case Verb::NewNews: return whole([r, &s, &ctx](Job&) { return NewNewsReply(r, s, ctx); });
    case Verb::AuthPass:
      return whole([r, &s, &ctx, peer](Job& job) { return AuthReply(r, s, job, ctx, peer); });
  }
  return whole([](Job&) { return std::string("500 Unknown command\r\n"); });
}

}  // namespace vx::util::serve
