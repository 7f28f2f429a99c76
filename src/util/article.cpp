// One message as an article: the header fields in export's order, the reply
// chain, the UTF-8 body and the X-Veltrix fields.
#include "util/article.h"

#include <algorithm>

#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "platform/plaintext.h"
#include "platform/error.h"
#include "util/area_read.h"
#include "util/dates.h"
#include "util/mailtext.h"

namespace vx::util {
namespace {

constexpr int kMaxThreadDepth = 64;

// In-Reply-To and References when OrigMsg names another message of the
// area; References runs from the oldest ancestor found to the parent.
void Threading(std::string& e, const std::string& tag, const MsgHeader& h, const OrigMsgOf& origOf) {
  std::vector<int> chain;
  int cur = h.OrigMsg;
  while (cur != 0 && cur != h.MsgNum && int(chain.size()) < kMaxThreadDepth &&
         std::find(chain.begin(), chain.end(), cur) == chain.end()) {
    const std::optional<int> orig = origOf(cur);
    if (!orig) break;
    chain.push_back(cur);
    cur = *orig;
  }
  if (chain.empty()) return;
  e += "In-Reply-To: " + MessageId(chain.front(), tag) + "\n";
  e += "References:";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    e += (it == chain.rbegin() ? " " : "\n ") + MessageId(*it, tag);
  e += "\n";
}

}  // namespace

MessageText AreaTexts::Find(int n) {
  if (!HasTextFile(n)) return {nullptr, "no text file for this number"};
  const int file = FileNumber(n);
  if (file != loaded_) Load(file, n);
  if (!problem_.empty()) return {nullptr, problem_};
  const MesBlock* b = scan_.BlockOf(n);
  return {b, b ? "" : "no text block in " + MesFileName(n)};
}

void AreaTexts::Load(int file, int n) {
  loaded_ = file;
  problem_.clear();
  scan_ = MesScan{};
  try {
    scan_ = ScanMesFile(AreaPaths::OfMessageCtl(ctlFile_).Mes(n), file, env_, kShownLineBytes);
  } catch (const RuntimeError& e) {
    problem_ = MesFileName(n) + " unreadable (error " + std::to_string(e.code) + ")";
    onFailure_(e);
  }
}

Article MessageArticle(const std::string& tag, const MsgHeader& h, const MessageText& text,
                       int duplicate, Instant now, const OrigMsgOf& origOf) {
  Article a;
  const MsgWhen when = MessageWhen(h);
  a.at = when.at.value_or(now);
  std::string& e = a.head;
  e += "From: " + MailboxField(RTrim(PlainFieldText(h.Sender))) + "\n";
  e += "To: " + MailboxField(RTrim(PlainFieldText(h.Addressee))) + "\n";
  e += "Subject: " + UnstructuredField(RTrim(PlainFieldText(h.Topic))) + "\n";
  e += "Date: " + Rfc5322Date(a.at) + "\n";
  e += "Message-ID: " + MessageId(h.MsgNum, tag, duplicate) + "\n";
  Threading(e, tag, h, origOf);
  std::vector<std::string> lines;
  CutLines cut;
  bool keeps = true;  // the plain body gives the stored text back
  if (text.block) {
    lines.reserve(text.block->lines.size());
    for (const MesLine& l : text.block->lines) {
      cut.Add(int(lines.size()) + 1, l);
      lines.push_back(PlainTextLine(l.text));
      keeps = keeps && PlainFormKeepsLine(l.text);
    }
  }
  const bool qp = NeedsQuotedPrintable(lines);
  e += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n";
  e += qp ? "Content-Transfer-Encoding: quoted-printable\n" : "Content-Transfer-Encoding: 8bit\n";
  e += "X-Veltrix-Number: " + std::to_string(h.MsgNum) + "\n";
  e += "X-Veltrix-Flags: " + FlagLetters(h) + "\n";
  if (!when.exact)
    e += "X-Veltrix-Bad-Date: " +
         UnstructuredField(RTrim(PlainFieldText(h.Date)) + " " + RTrim(PlainFieldText(h.MsgTime))) +
         "\n";
  if (!text.block) e += "X-Veltrix-Text: " + text.problem + "\n";
  if (const std::string note = cut.Note(); !note.empty()) e += "X-Veltrix-Cut: " + note + "\n";
  // A text the plain body cannot give back (escape sequences, control
  // bytes) is kept as stored, so an import restores it byte for byte.
  if (text.block && !keeps) {
    std::vector<std::string> stored;
    for (const MesLine& l : text.block->lines) stored.push_back(l.text);
    e += "X-Veltrix-Raw: " + RawTextField(stored) + "\n";
  }
  a.body = qp ? QuotedPrintable(lines) : std::move(lines);
  return a;
}

}  // namespace vx::util
