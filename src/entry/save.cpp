// Saving a message: the tag lines, the save prompt, and the save's outcome
// on the screen (the appends themselves are the operations layer's).
#include <algorithm>
#include <vector>

#include "console/numbers.h"
#include "entry/entry.h"
#include "frame/helpers.h"
#include "hostfiles/mestext.h"
#include "ops/save.h"
#include "ops/text.h"
#include "platform/dirops.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace vx {
namespace {

// The lines that close every saved text (an empty line and the title line)
// go to the end of the draft.
void AppendTagLines(Session& vx, const std::string& path) {
  TextWriter w = TextWriter::Open(path, Access::TextAppend, vx.env);
  for (const std::string& line : ops::SavedTextEnd(vx.TitleLine)) w.WriteLine(line);
  w.Close();
}

// H, M, A or S at the save prompt; other keys beep.
std::string PromptAnswer(Session& vx) {
  for (;;) {
    std::string k = UpperAscii(WaitKey(vx));
    if (k == "S" || k == "A" || k == "H" || k == "M") return k;
    vx.con.Beep();
  }
}

// The lines of the cleaned temporary file, as the save copies them.
std::vector<std::string> ReadTempLines(Session& vx, const std::string& path) {
  TextReader in = TextReader::Open(path, Access::TextInputDenyWrite, vx.env);
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

// Takes the tag lines AppendTagLines added off the end of the text again,
// before another edit (they are added once more at the next prompt).
void DropTagLines(Session& vx, const Draft& draft) {
  const std::string path = draft.Path();
  std::vector<std::string> lines = ReadTempLines(vx, path);
  const std::vector<std::string> tags = ops::SavedTextEnd(vx.TitleLine);
  if (lines.size() >= tags.size() && std::equal(tags.begin(), tags.end(), lines.end() - long(tags.size())))
    lines.resize(lines.size() - tags.size());
  ReplaceThroughCopy(path, draft.area.InGtmsgs("tempfile.vx"), vx.env, [&](TextWriter& w) {
    for (const std::string& line : lines) w.WriteLine(line);
  });
}

// S: the message goes to the area through the operations layer (number,
// record, text block and reply link under the exclusive open of
// message.ctl); this screen shows what happened. A line the user must read
// (the reply not linked, a marker neutralised) is followed by the key
// pause, since the reader clears the screen as soon as the save returns.
void SaveToArea(Session& vx, EntryState& st, const Draft& draft) {
  vx.scr.Clear();
  const std::string path = draft.Path();
  MsgHeader& h = entry::TargetHeader(st);
  ops::NewMessage msg;
  msg.header = h;
  msg.lines = ReadTempLines(vx, path);
  msg.replyTo = st.ReplyMode ? vx.CurrentHeader.MsgNum : int16_t(0);
  msg.draftHostPath = path;
  const ops::SaveResult r = ops::AppendMessage(draft.area.Directory(), msg, vx.env);
  h.MsgNum = msg.header.MsgNum;
  if (r.status == ops::SaveStatus::RefusedHiddenData) {
    vx.scr.PrintLn("Message not saved: " + MesFileName(r.number) +
                   " holds text after its end mark (Ctrl-Z)");
    vx.scr.PrintLn("The message text is kept in " + path);
    PressAnyKey(vx);
    return;
  }
  bool pause = false;
  if (st.ReplyMode) {
    const int16_t orig = vx.CurrentHeader.MsgNum;
    vx.scr.PrintLn(" Orig Message#:" + PlainNumber(orig));
    vx.scr.PrintLn("Reply Message#:" + PlainNumber(r.number));
    if (r.link == ops::LinkResult::OriginalNotFound) {
      vx.scr.PrintLn("Message#" + PlainNumber(orig) + "not found: reply saved, not linked");
      pause = true;
    }
  }
  if (r.markersNeutralised > 0) {
    vx.scr.PrintLn("Ctrl-X \"SOM\" at a line start saved as a blank in" +
                   PlainNumber(r.markersNeutralised) + "line(s)");
    pause = true;
  }
  if (pause) PressAnyKey(vx);
  st.ReplyMode = false;
  vx.ReloadArea = true;
}

}  // namespace

// The save prompt after the editor: Save, Abort, or one more edit. H goes
// back to the header form with its current values, M to the editor on the
// same text; either comes back to this prompt, the tag lines taken off the
// text first and added again after it. Other keys beep.
void SaveTheMessage(Session& vx, EntryState& st, const Draft& draft) {
  vx.ModName = "SaveTheMessage";
  for (;;) {
    AppendTagLines(vx, draft.Path());
    vx.scr.PrintLn();
    vx.scr.PrintLn("Hdr edit; Msg edit; Abort; Save: ");
    const std::string k = PromptAnswer(vx);
    if (k == "S") return SaveToArea(vx, st, draft);
    if (k == "A") {
      vx.scr.Clear();
      vx.scr.PrintLn("Message entry ABORTED by user!");
      PressAnyKey(vx);
      return;
    }
    DropTagLines(vx, draft);
    vx.ModName = "SaveTheMessage";
    if (k == "M") {
      EditTextAgain(vx, draft, false);
    } else {
      vx.scr.Clear();
      const bool edited = st.ReplyMode ? ReplyEditAgain(vx, st, draft.area) : HeaderEditAgain(vx, st);
      if (edited) EditTextAgain(vx, draft, true);
      else vx.scr.Clear();
    }
    vx.ModName = "SaveTheMessage";
  }
}

}  // namespace vx
