// The message list (L in the reader): the area's live messages one a row,
// a selection bar that moves with the cursor keys, Enter to read the
// selected message and Esc back to the one shown. The list keeps only the
// page it shows; each move that leaves the page reads message.ctl in blocks
// from there, and the file is closed again before the next key wait.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyhelp.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "hostfiles/fields.h"
#include "hostfiles/recordfile.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "reader/reader.h"
#include "frame/helpers.h"

namespace vx {

namespace {

constexpr int kFirstRow = 3;
constexpr size_t kRows = 22;  // rows 3 to 24
constexpr int64_t kRec = int64_t(MsgHeader::kSize);
constexpr int64_t kPastEnd = std::numeric_limits<int64_t>::max() / 2;

// Colours: the title bar as the F1 overlay (white on blue), the rows as the
// reader's text (7 on 0), the selection in reverse.
constexpr int kTitleFg = 15, kTitleBg = 1, kRowFg = 7, kRowBg = 0, kSelFg = 0, kSelBg = 7;

// The keys F1 shows in the list.
const KeyHelp kListKeys{"Message List keys",
                        {"Up, Down     The previous or the next message",
                         "PgUp, PgDn   A page up or down",
                         "Home, End    The first or the last message",
                         "Enter        Read the selected message",
                         "/            Find a text in the sender, addressee or topic;",
                         "             Enter on the empty prompt finds the last text again",
                         "Esc          Back to the message shown before",
                         "Flags: S sticky, P private, R received, N no-kill."}};

// The four flag letters of a record, a blank where a flag is not set.
std::string FlagLetters(const MsgHeader& h) {
  std::string f = "    ";
  if (h.MsgFlags == 1) f[0] = 'S';
  if (h.PermPvt == 1) f[1] = 'P';
  if (h.Rcvd == 33 || h.Rcvd == 1) f[2] = 'R';
  if (h.PermPvt == 2) f[3] = 'N';
  return f;
}

// A field's bytes up to its NUL, cut or padded to width, then one blank.
template <size_t N>
std::string Column(const TextField<N>& f, size_t width) {
  std::string t = FieldText(f).substr(0, width);
  t.resize(width, ' ');
  return t + ' ';
}

// One row of the list: number, flags, date, sender, addressee, topic, 80
// columns in all.
std::string RowBytes(const MsgHeader& h) {
  std::string num = std::to_string(h.MsgNum);
  std::string row = std::string(num.size() < 5 ? 5 - num.size() : 0, ' ') + num + ' ';
  row += FlagLetters(h) + ' ';
  row += Column(h.Date, 8) + Column(h.Sender, 15) + Column(h.Addressee, 15) + Column(h.Topic, 28);
  row.resize(size_t(Screen::kCols), ' ');
  return row;
}

class ListScreen {
 public:
  ListScreen(Session& vx, const std::string& ctlFile, const std::string& description)
      : vx_(vx), ctlFile_(ctlFile), description_(description) {}
  std::optional<int> Run(int64_t shownOffset);

 private:
  HostFile Open() const { return HostFile::Open(ctlFile_, Access::BinaryReadDenyWrite, vx_.env); }
  void Page(int64_t anchor, size_t before);
  void Step(bool down);
  void PageStep(bool down);
  void Find();
  void Draw();
  void PutRow(int row, const std::string& bytes, int fg, int bg);

  Session& vx_;
  const std::string& ctlFile_;
  const std::string& description_;
  std::vector<MsgAt> rows_;
  size_t sel_ = 0;
  std::string lastText_;
};

// Fills the page with the live message at or after anchor selected and up
// to `before` live messages above it; near either end the page is filled
// from the other side, so it is full whenever the area has kRows messages.
void ListScreen::Page(int64_t anchor, size_t before) {
  HostFile f = Open();
  std::vector<MsgAt> back = LiveMessages(f, anchor, before, true);
  std::vector<MsgAt> fwd = LiveMessages(f, anchor, kRows - back.size(), false);
  if (back.size() + fwd.size() < kRows && back.size() == before)
    back = LiveMessages(f, anchor, kRows - fwd.size(), true);
  rows_.assign(back.rbegin(), back.rend());
  sel_ = rows_.size();
  rows_.insert(rows_.end(), fwd.begin(), fwd.end());
  if (sel_ >= rows_.size()) sel_ = rows_.empty() ? 0 : rows_.size() - 1;
}

// Up or Down: the selection one row; past the page's edge the page scrolls
// by the one record read beyond it.
void ListScreen::Step(bool down) {
  if (rows_.empty()) return;
  if (down && sel_ + 1 < rows_.size()) {
    ++sel_;
    return;
  }
  if (!down && sel_ > 0) {
    --sel_;
    return;
  }
  HostFile f = Open();
  const int64_t from = down ? rows_.back().offset + kRec : rows_.front().offset;
  std::vector<MsgAt> next = LiveMessages(f, from, 1, !down);
  if (next.empty()) return;
  if (down) {
    rows_.push_back(next[0]);
    if (rows_.size() > kRows) rows_.erase(rows_.begin());
    sel_ = rows_.size() - 1;
  } else {
    rows_.insert(rows_.begin(), next[0]);
    if (rows_.size() > kRows) rows_.pop_back();
    sel_ = 0;
  }
}

// PgUp or PgDn: the selection kRows messages on (or to the first or last
// one), on the same row of the screen where the page allows.
void ListScreen::PageStep(bool down) {
  if (rows_.empty()) return;
  std::vector<MsgAt> target;
  {
    HostFile f = Open();
    const int64_t from = down ? rows_[sel_].offset + kRec : rows_[sel_].offset;
    target = LiveMessages(f, from, kRows, !down);
  }
  if (!target.empty()) Page(target.back().offset, sel_);
}

// "/": the next row after the selection whose sender, addressee or topic
// holds the text; not found leaves the selection where it is.
void ListScreen::Find() {
  if (rows_.empty()) return;
  if (!AskSearchText(vx_, lastText_)) return;
  const std::string upper = UpperCp437Text(lastText_);
  std::optional<int64_t> at;
  {
    HostFile f = Open();
    at = FindLiveMessageFrom(f, rows_[sel_].offset + kRec,
                             [&](int64_t, std::span<const uint8_t, MsgHeader::kSize> rec) {
                               return HeaderHolds(DecodeMsgHeader(rec), upper);
                             });
  }
  if (at)
    Page(*at, sel_);
  else
    ShowNotFound(vx_);
}

// One row of bytes in the given colours (stored control codes show as their
// PC characters).
void ListScreen::PutRow(int row, const std::string& bytes, int fg, int bg) {
  Screen& s = vx_.scr;
  s.SetColor(fg, bg);
  s.Locate(row, 1, false);
  for (unsigned char c : bytes) s.PutChar(c);
}

// The whole screen: the title bar, the column heads, the page, the keys.
void ListScreen::Draw() {
  Screen& s = vx_.scr;
  s.SetColor(kRowFg, kRowBg);
  s.Clear();
  std::string title = " Message list: " + description_;
  title.resize(size_t(Screen::kCols), ' ');
  PutRow(1, title, kTitleFg, kTitleBg);
  PutRow(2, " Msg# Flag Date     From            To              Topic", kRowFg, kRowBg);
  if (rows_.empty()) PutRow(kFirstRow, "No messages in this area", kRowFg, kRowBg);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool selected = i == sel_;
    PutRow(kFirstRow + int(i), RowBytes(rows_[i].header), selected ? kSelFg : kRowFg,
           selected ? kSelBg : kRowBg);
  }
  s.SetColor(kRowFg, kRowBg);
  s.Locate(25, 1, false);
  s.Print("Cursor keys ");
  s.PutChar(24);
  s.PutChar(25);
  s.Print(" PgUp PgDn Home End  Enter read  / find  ESC back");
}

// Runs until Enter (the selected number) or Esc (nullopt).
std::optional<int> ListScreen::Run(int64_t shownOffset) {
  Page(shownOffset, kRows / 2);
  for (;;) {
    Draw();
    const std::string key = WaitKey(vx_, kListKeys);
    switch (keys::ScanOf(key)) {
      case keys::kUp: Step(false); continue;
      case keys::kDown: Step(true); continue;
      case keys::kPgUp: PageStep(false); continue;
      case keys::kPgDn: PageStep(true); continue;
      case keys::kHome: Page(0, 0); continue;
      case keys::kEnd: Page(kPastEnd, kRows - 1); continue;
      default: break;
    }
    if (key == "\r" && !rows_.empty()) return rows_[sel_].header.MsgNum;
    if (key == "\x1b") return std::nullopt;
    if (key == "/") Find();
  }
}

}  // namespace

std::optional<int> MessageList(Session& vx, const std::string& ctlFile, int64_t shownOffset,
                               const std::string& description) {
  vx.ModName = "MessageList";
  ListScreen list(vx, ctlFile, description);
  std::optional<int> chosen = list.Run(shownOffset);
  vx.scr.SetColor(7, 0);
  vx.scr.Clear();
  return chosen;
}

}  // namespace vx
