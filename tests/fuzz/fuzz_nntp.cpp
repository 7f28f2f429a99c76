// The newsreader server's command parser on any bytes, line by line, with
// the outcomes a board could give (a group found, an article selected, a
// password right or wrong) taken from the input too. Every reply is lines
// ending in CR LF, its first line a three-digit code, a blank and at most
// 512 bytes; no reply echoes a password; a request carries what its verb
// needs and comes only in a state that allows it; POST opens only after
// AUTHINFO with posting on; the third failed password, and no other, closes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/serve/command.h"

namespace {

using namespace vx::util::serve;

void CheckReply(const std::string& r) {
  FUZZ_CHECK(r.size() >= 6);
  FUZZ_CHECK(r[0] >= '1' && r[0] <= '5' && r[1] >= '0' && r[1] <= '9' && r[2] >= '0' && r[2] <= '9');
  FUZZ_CHECK(r[3] == ' ');
  FUZZ_CHECK(r.find("\r\n") + 2 <= kMaxCommandLine);
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i] == '\r') FUZZ_CHECK(i + 1 < r.size() && r[i + 1] == '\n');
    if (r[i] == '\n') FUZZ_CHECK(i > 0 && r[i - 1] == '\r');
  }
  FUZZ_CHECK(r.compare(r.size() - 2, 2, "\r\n") == 0);
}

void CheckRequest(const Request& q, const ConnState& before) {
  switch (q.verb) {
    case Verb::Group: FUZZ_CHECK(!q.group.empty()); break;
    case Verb::ListGroup: FUZZ_CHECK(!q.group.empty() || !before.group.empty()); break;
    case Verb::Next:
    case Verb::Last: FUZZ_CHECK(!before.group.empty() && before.article != 0); break;
    case Verb::AuthPass:
      FUZZ_CHECK(before.userGiven && before.user.empty() && !q.password.empty());
      break;
    default: break;
  }
  if (q.verb == Verb::Article || ((q.verb == Verb::Over || q.verb == Verb::Hdr) && !q.range)) {
    if (q.ref.by == ArticleRef::By::MessageId) {
      FUZZ_CHECK(q.ref.messageId.size() >= 3 && q.ref.messageId.front() == '<' &&
                 q.ref.messageId.back() == '>');
    } else {
      FUZZ_CHECK(!before.group.empty());
    }
    if (q.ref.by == ArticleRef::By::Current) FUZZ_CHECK(before.article != 0);
  }
  if (q.range) FUZZ_CHECK(q.range->low >= 0 && q.range->high >= 0);
  if ((q.verb == Verb::Over || q.verb == Verb::Hdr) && q.range) FUZZ_CHECK(!before.group.empty());
  if (q.verb == Verb::Hdr) FUZZ_CHECK(!q.field.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  ConnState s;
  s.postingAllowed = size > 0 && (data[0] & 1);
  unsigned choice = 0;
  for (const std::string& line : vxfuzz::Lines(in)) {
    choice = choice * 31 + unsigned(line.size()) + (line.empty() ? 0 : uint8_t(line[0]));
    const ConnState before = s;
    const Parsed p = ParseCommand(line, s);
    FUZZ_CHECK(p.reply.empty() != !p.request);
    if (p.receiveArticle) FUZZ_CHECK(s.postingAllowed && !s.user.empty());
    if (!p.request) {
      CheckReply(p.reply);
      if (p.close) break;
      continue;
    }
    const Request& q = *p.request;
    CheckRequest(q, before);
    // What a board might answer.
    if (q.verb == Verb::Group || (q.verb == Verb::ListGroup && (choice & 1))) {
      const int64_t low = choice % 5;
      CheckReply(GroupSelected(s, q.group.empty() ? s.group : q.group, choice % 3, low, low + choice % 4,
                               choice % 2 ? low : 0));
    } else if (q.verb == Verb::Article && q.ref.by == ArticleRef::By::Number && (choice & 2)) {
      ArticleSelected(s, q.ref.number);
    } else if (q.verb == Verb::AuthPass) {
      bool close = false;
      const int failures = s.authFailures;
      const bool ok = (choice & 4) != 0;
      const std::string r = AuthChecked(s, ok, ok ? "Ann Writer" : "", close);
      CheckReply(r);
      // The reply is one of the fixed texts: nothing of the name or
      // password sent comes back.
      FUZZ_CHECK(r == "281 Authentication accepted\r\n" || r == "481 Authentication failed\r\n" ||
                 r == "481 Authentication failed; closing after three failures\r\n");
      FUZZ_CHECK(close == (!ok && failures + 1 == kMaxAuthFailures));
      if (close) break;
    }
    FUZZ_CHECK(s.authFailures < kMaxAuthFailures);
  }
  return 0;
}
