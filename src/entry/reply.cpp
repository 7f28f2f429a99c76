// Reply: builds the reply's header from the message on screen, lets the user
// change it on a form and hands it to the text preparation.
#include "console/input.h"
#include "console/numbers.h"
#include "entry/entry.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "ops/quote.h"
#include "platform/error.h"

namespace vx {
namespace {

constexpr CursorShape kUnderline{6, 7};

// ReplyMode is on exactly while ReplyMsg runs: the guard switches it off and
// hides the cursor on every way out, an error report included.
class ReplyModeScope {
 public:
  ReplyModeScope(Session& vx, EntryState& st) : vx_(vx), st_(st) { st_.ReplyMode = true; }
  ~ReplyModeScope() {
    st_.ReplyMode = false;
    vx_.scr.ShowCursor(false);
  }
  ReplyModeScope(const ReplyModeScope&) = delete;
  ReplyModeScope& operator=(const ReplyModeScope&) = delete;

 private:
  Session& vx_;
  EntryState& st_;
};

// The reply's header, addressed to the original's writer under its topic.
MsgHeader BuildReplyHeader(Session& vx, int highest) {
  const MsgHeader& orig = vx.CurrentHeader;
  MsgHeader h{};
  h.MsgNum = entry::NextNumber(highest);
  SetField(h.Sender, RTrim(vx.UserName));
  h.Addressee = orig.Sender;
  h.Topic = orig.Topic;
  entry::Stamp s = entry::ClockStamp(vx);
  SetField(h.Date, s.date + " ");  // a reply's date ends in a blank, no NUL
  SetField(h.MsgTime, s.time);
  h.Weekday = s.weekday;
  h.PermPvt = orig.PermPvt;
  h.OrigMsg = orig.MsgNum;
  return h;
}

// The longest piece of one original line the quote takes.
constexpr size_t kQuotedLineKeep = 64 * 1024;

// Q: the quote of the message on screen, from its block as stored; an
// original whose text file is gone is answered with an empty quote.
std::vector<std::string> QuoteOfOriginal(Session& vx, const AreaEntry& area) {
  const int n = vx.CurrentHeader.MsgNum;
  std::vector<std::string> stored;
  try {
    MesReader mes(AreaPaths::Of(area).Mes(n), Access::TextInputCompat, vx.env);
    MesLine line;
    if (mes.FindBlock(n))
      while (mes.ReadBlockLine(line, kQuotedLineKeep)) stored.push_back(line.text);
    mes.Close();
  } catch (const RuntimeError& e) {
    if (e.code != err::kFileNotFound) throw;
  }
  return ops::QuoteText(stored, FieldThroughNul(vx.CurrentHeader.Sender));
}

// The two heading lines above the form.
void DrawHeading(Session& vx, const AreaEntry& area, int highest) {
  Screen& s = vx.scr;
  s.Clear();
  s.Locate(1, 1);
  s.PrintLn("Reply to message sub-program  " + area.Description);
  s.Print("Orig Msg# ");
  s.PrintNum(vx.CurrentHeader.MsgNum);
  s.Print("This Msg# ");
  s.PrintNum(highest + 1);
  s.Print("AreaType! = ");
  s.PrintNum(vx.AreaType);
  s.PrintLn();
}

// The reply form, rows 4 to 8; labels are seven characters wide.
void DrawReplyForm(Session& vx, const EntryState& st) {
  const MsgHeader& h = st.ReplyHeader;
  Screen& s = vx.scr;
  s.Locate(4, 3);
  s.Print("Number: ");
  s.PrintUsing("#####", h.MsgNum);
  s.Locate(5, 3);
  s.PrintLn(" From: " + FieldBytes(h.Sender));
  s.Locate(6, 3);
  s.Print("   To: ");
  entry::ShowField(vx, h.Addressee);
  s.Locate(7, 3);
  s.Print("Topic: ");
  entry::ShowField(vx, h.Topic);
  s.Locate(5, 40);
  s.Print(FieldBytes(h.Date) + "  " + FieldBytes(h.MsgTime) + "  " + DayName(h.Weekday));
  if (vx.AreaType == 1) {
    s.Locate(6, 40);
    s.Print("Dest: " + entry::NetAddress(h.DestNet, h.DestNode));
  }
  s.Locate(7, 40);
  s.Print(entry::FormPvtLabel(h.PermPvt));
  if (entry::MaySetSticky(vx)) {
    s.Locate(7, 50);
    s.Print(entry::FormStickyLabel(h.MsgFlags));
  }
  s.Locate(8, 3);
  s.Print("Also see: ");
  for (int16_t r : {h.Reply1, h.Reply2, h.Reply3}) s.Print("{" + PlainNumber(r) + "} ");
  s.PrintLn("Original Msg#" + PlainNumber(h.OrigMsg));
}

// The addressee stop at row 6, column 10: Enter keeps the name (capitalised
// again), another key starts a new one.
void ReplyAddressee(Session& vx, EntryState& st) {
  MsgHeader& h = st.ReplyHeader;
  Screen& s = vx.scr;
  s.Locate(6, 10, true, kUnderline);
  std::string k = entry::WaitFieldStart(vx);
  if (k == "\r") {
    SetField(h.Addressee, RTrim(PROPER(FieldThroughNul(h.Addressee))));
    s.PrintLn(FieldBytes(h.Addressee));
  } else {
    s.Print(k);
    s.Print(std::string(29, '_'));
    s.Locate(6, 11, true, kUnderline);
    std::string rest = ReadField(vx.con);
    SetField(h.Addressee, RTrim(PROPER(k + rest)));
  }
  s.Locate(6, 10);
  s.PrintLn(FieldBytes(h.Addressee));
}

// One pass over the fields, ending with the "E)dit S)ave A)bort: " answer.
std::string EditPass(Session& vx, EntryState& st) {
  Screen& s = vx.scr;
  s.Locate(10, 5);
  s.PrintLn("Edit field  OR  press enter to accept");
  ReplyAddressee(vx, st);
  if (vx.AreaType == 1) ViewNodelist(vx, st);
  TopicEnter(vx, st);
  FlagsEnter(vx, st);
  s.Locate(10, 5);
  s.PrintLn(std::string(40, ' '));
  s.Locate(10, 5);
  s.Print("E)dit S)ave A)bort: ");
  return UpperAscii(ReadField(vx.con, {.prompt = {}, .questionMark = true}));
}

}  // namespace

// R in the reader: a reply to the message on screen; Q (quote) starts its
// text with the original's lines quoted.
void ReplyMsg(Session& vx, EntryState& st, int highest, const std::string& areaIndex, bool quote) {
  vx.ModName = "ReplyMsg";
  ReplyModeScope replyMode(vx, st);
  const AreaEntry& area = entry::AreaAt(vx, areaIndex);
  vx.AreaType = AREATYPE(area.Directory);
  DrawHeading(vx, area, highest);
  st.ReplyHeader = BuildReplyHeader(vx, highest);
  DrawReplyForm(vx, st);
  std::string answer;
  do {
    answer = EditPass(vx, st);
  } while (answer == "E");
  if (answer == "S") {
    st.ReplyHeader.Rcvd = 0;
    CreateMsgTmp(vx, st, areaIndex, quote ? QuoteOfOriginal(vx, area) : std::vector<std::string>{});
  }
}

// H at the save prompt on a reply: the reply form with its current values;
// S goes on to the text again (the reference line redrawn for the capture),
// A leaves the header as it was.
bool ReplyEditAgain(Session& vx, EntryState& st, const AreaPaths& paths) {
  vx.ModName = "ReplyMsg";
  const MsgHeader before = st.ReplyHeader;
  AreaEntry area{};
  for (const AreaEntry& a : vx.areas)
    if (AreaPaths::Of(a).Directory() == paths.Directory()) area = a;
  DrawHeading(vx, area, st.ReplyHeader.MsgNum - 1);
  DrawReplyForm(vx, st);
  std::string answer;
  do {
    answer = EditPass(vx, st);
  } while (answer == "E");
  vx.scr.ShowCursor(false);
  if (answer != "S") {
    st.ReplyHeader = before;
    return false;
  }
  ReplyRefLine(vx, paths);
  return true;
}

// Row 4, column 20: where the answered message's text lies, for the editor.
void ReplyRefLine(Session& vx, const AreaPaths& area) {
  int n = vx.CurrentHeader.MsgNum;
  vx.scr.Locate(4, 20);
  vx.scr.PrintLn("Re: (" + area.Mes(n) + ")  SOM" + std::string(1, SlotDigit(n)));
}

}  // namespace vx
