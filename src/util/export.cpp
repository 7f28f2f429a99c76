// vx-util export: an area as an mbox (mboxrd quoting), one entry per message
// in number order. message.ctl is read in large blocks under one open and
// each .MES file once, when the first of its messages comes up, keeping the
// text of each message's first block (every line cut to what read shows).
#include <algorithm>
#include <optional>
#include <ostream>
#include <unordered_map>

#include "hostfiles/mestext.h"
#include "platform/error.h"
#include "platform/plaintext.h"
#include "util/area_read.h"
#include "util/article.h"
#include "util/dates.h"
#include "util/mailtext.h"
#include "util/options.h"
#include "util/output.h"
#include "util/progress.h"
#include "util/util.h"

namespace vx::util {
namespace {

struct ExportOptions {
  std::string area, outFile;
  bool killed = false;
};

// The command line after "export".
ExportOptions ParseExport(const Args& args) {
  ExportOptions o;
  CommandLine()
      .File({"-o", "--output"}, o.outFile)
      .Flag({"--killed"}, o.killed)
      .Required("area", o.area)
      .Read(args);
  return o;
}

// What the export met while reading the text files: the first error's exit
// status, and whether a text file that is there could not be read (held, no
// permission, a read error), so the export is not the area's whole text. A
// missing file or GTMSGS directory is not such a failure, since the mbox
// then holds all the area has and says which texts are gone.
struct TextFailures {
  int firstError = 0;
  bool unread = false;
};

// Writes one mbox entry per message: the "From " line, the message's article
// and its body in mboxrd quoting; keeps what threading needs.
class MboxWriter {
 public:
  MboxWriter(const AreaFiles& area, const std::vector<MsgHeader>& all, Instant now)
      : area_(area), now_(now) {
    for (const MsgHeader& h : all) byNumber_.emplace(h.MsgNum, &h);
  }

  std::string Entry(const MsgHeader& h, const MessageText& text) {
    const int dup = seen_[h.MsgNum]++;
    const Article a = MessageArticle(area_.tag, h, text, dup, now_, [this](int n) -> std::optional<int> {
      auto it = byNumber_.find(n);
      if (it == byNumber_.end()) return std::nullopt;
      return it->second->OrigMsg;
    });
    std::string e = "From " + AddressOf(RTrim(PlainFieldText(h.Sender))) + " " +
                    MboxStamp(a.at.epochSeconds) + "\n" + a.head + "\n";
    for (const std::string& l : a.body) AppendMboxrdLine(e, l);
    e += "\n";
    return e;
  }

 private:
  const AreaFiles& area_;
  Instant now_;
  std::unordered_map<int, const MsgHeader*> byNumber_;  // the first record of each number
  std::unordered_map<int, int> seen_;
};

}  // namespace

int RunExport(const Args& args, const Env& env, Io& io) {
  const ExportOptions opt = ParseExport(args);
  const LoadedArea loaded(env, opt.area);
  const auto& [host, area, records] = loaded;
  std::vector<const MsgHeader*> chosen;
  for (const MsgHeader& h : records.messages)
    if (opt.killed || !IsKilled(h)) chosen.push_back(&h);
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const MsgHeader* a, const MsgHeader* b) { return a->MsgNum < b->MsgNum; });

  // With -o the mbox goes to a new file beside FILE, which replaces FILE
  // only when every message was exported with the text the area holds; a
  // text file that could not be read or a failed write leaves FILE as it was.
  std::optional<OutputFile> file;
  if (!opt.outFile.empty()) file.emplace(opt.outFile, host);
  TextFailures failed;
  AreaTexts texts(area.ctlFile, env, [&](const RuntimeError& e) {
    io.err << "vx-util export: " << ErrorLine(e) << "\n";
    if (failed.firstError == 0) failed.firstError = ExitStatusOf(e);
    if (e.code != err::kFileNotFound && e.code != err::kPathNotFound) failed.unread = true;
  });
  MboxWriter writer(area, records.messages, InstantNow());
  {
    ProgressLine progress(io, "vx-util export: ");
    const std::string total = std::to_string(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
      const MsgHeader& h = *chosen[i];
      const std::string entry = writer.Entry(h, texts.Find(h.MsgNum));
      if (file && failed.unread) break;  // FILE stays as it was: no use going on
      if (file) {
        file->Write(entry);
      } else if (!io.out.write(entry.data(), std::streamsize(entry.size()))) {
        break;  // standard output is gone; the dispatcher reports it
      }
      if (progress.Due()) progress.Draw(std::to_string(i + 1) + " of " + total + " messages");
    }
  }
  if (file && !failed.unread) file->Commit();
  return failed.firstError;
}

}  // namespace vx::util
