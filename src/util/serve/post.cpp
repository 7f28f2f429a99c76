// POST: a newsreader's article appended to the area of its one newsgroup
// through the same save as vx-util post, as the user who gave AUTHINFO
// (its From is not looked at), with its Subject, its To or "All", its text
// read as import reads mail (the first text/plain part in the PC character
// set) and the border and title lines post gives a text, and linked as a
// reply to the message its References end with. A held file or a refused
// save is a 441 with nothing written.
#include <algorithm>
#include <new>

#include "ops/save.h"
#include "ops/text.h"
#include "platform/charset.h"
#include "platform/error.h"
#include "util/mime.h"
#include "util/posting.h"
#include "util/serve/serve.h"
#include "util/serve/views.h"

namespace vx::util::serve {
namespace {

std::string Failed(const std::string& why) { return "441 Posting failed: " + why + "\r\n"; }

// The groups of a Newsgroups value (commas, blanks around them).
std::vector<std::string> GroupsOf(const std::string& value) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : value + ",") {
    if (c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (c != ' ' && c != '\t') {
      cur += c;
    }
  }
  return out;
}

// The message of the group the article answers: In-Reply-To, then
// References from the last; 0 when none of them is of this group.
int16_t AnsweredMessage(const MailFields& f, const Board& board, const Newsgroup& g) {
  std::vector<std::string> ids;
  if (const std::string* v = f.Find("In-Reply-To")) ids = MessageIdsOf(*v);
  if (const std::string* v = f.Find("References")) {
    std::vector<std::string> refs = MessageIdsOf(*v);
    ids.insert(ids.end(), refs.rbegin(), refs.rend());
  }
  for (const std::string& id : ids)
    if (const auto found = board.FindMessageId(id); found && found->first == &g)
      return int16_t(found->second);
  return 0;
}

std::string Post(const std::string& article, const ConnState& s, const ServeContext& ctx,
                 const std::string& peer) {
  const MailPart part = ParseMailPart(article);
  if (!part.startsWithField) return Failed("the article has no header");
  const std::string* newsgroups = part.header.Find("Newsgroups");
  const std::vector<std::string> names = newsgroups ? GroupsOf(*newsgroups) : std::vector<std::string>();
  if (names.empty()) return Failed("no Newsgroups line");
  if (names.size() > 1) return Failed("an article goes to one newsgroup here, this one names " +
                                      std::to_string(names.size()));
  const Board board(ctx.env, ctx.options.prefix);
  const Newsgroup* g = board.Find(names[0]);
  if (!g) return Failed("no newsgroup " + names[0]);
  const std::optional<TextPart> text = FirstTextPart(part);
  if (!text) return Failed("the article has no text/plain part");

  Cp437Converter conv;
  int unmappable = 0;
  const std::string* subject = part.header.Find("Subject");
  const std::string topic =
      subject ? RecordFieldText(DecodeHeaderText(*subject, conv, unmappable)) : std::string();
  const std::string to = PersonName(part.header.Find("To"), "All", conv, unmappable);
  ops::NewMessage msg;
  msg.header = NewMessageHeader(ReadTemplate(g->files, ctx.env), s.user, to.empty() ? "All" : to,
                                topic, LocalDateTimeAt(InstantNow().epochSeconds));
  msg.lines = ops::SavedTextLines(MailTextLines(*text, conv, unmappable), ops::kTitleLine);
  msg.replyTo = AnsweredMessage(part.header, board, *g);
  msg.header.OrigMsg = msg.replyTo;

  const ops::SaveResult r = ops::AppendMessage(g->files.directory, msg, ctx.env);
  if (r.status == ops::SaveStatus::RefusedHiddenData) {
    ctx.log.Line(peer + ": POST to " + g->name + " not saved: " + Shown(r.mesHostPath) +
                 " holds text after its end mark (Ctrl-Z); vx-util check names it");
    return Failed("the area's text file holds data after its end mark; the sysop is told");
  }
  ctx.log.Line(peer + ": \"" + Shown(s.user) + "\" posted message " + std::to_string(r.number) +
               " to " + g->name + (msg.replyTo ? ", answering " + std::to_string(msg.replyTo) : ""));
  return "240 Article received OK (message " + std::to_string(r.number) + ")\r\n";
}

class PostJob : public Job {
 public:
  PostJob(std::string article, bool tooLarge, ConnState& s, const ServeContext& ctx, std::string peer)
      : article_(std::move(article)), tooLarge_(tooLarge), s_(s), ctx_(ctx), peer_(std::move(peer)) {}

 protected:
  bool Run(std::string& out) override {
    if (tooLarge_) {
      out += Failed("the article is larger than 1 MiB");
      return true;
    }
    try {
      out += Post(article_, s_, ctx_, peer_);
    } catch (const RuntimeError& e) {
      // A held file (70), a full disk (61): the save took back what it wrote.
      ctx_.log.Line(peer_ + ": POST not saved: " + ErrorLine(e));
      out += Failed("the board's files cannot be written now (error " + std::to_string(e.code) +
                    "); try again");
    }
    return true;
  }

 private:
  std::string article_;
  bool tooLarge_;
  ConnState& s_;
  const ServeContext& ctx_;
  std::string peer_;
};

}  // namespace

std::unique_ptr<Job> AnswerPost(std::string article, bool tooLarge, ConnState& state,
                                const ServeContext& ctx, const std::string& peer) {
  return std::make_unique<PostJob>(std::move(article), tooLarge, state, ctx, peer);
}

}  // namespace vx::util::serve
