// Header scan (S in the reader): pages record by record through the headers
// of an area from a typed start number, killed messages included.
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "console/keys.h"
#include "console/numbers.h"
#include "console/screen.h"
#include "frame/helpers.h"
#include "hostfiles/recordfile.h"
#include "platform/file.h"
#include "reader/reader.h"

namespace vx {

namespace {

constexpr int64_t kRec = int64_t(MsgHeader::kSize);

// The block announcing the search criteria, rows 15 to 22; none of them is
// available, so the scan always runs as the simple scan.
void ScanParameters(Screen& s) {
  s.Locate(15, 1);
  s.PrintLn("Scan Parameters");
  s.PrintLn("---------------");
  s.Print("-->  ");
  s.PrintLn("Simple Scan:");
  for (const char* label : {"     Sender: ", "  Addressee: ", " Subj-Topic: ", "       Text: "}) {
    s.Print("     ");
    s.Print(label);
    s.PrintLn("Not yet implemented");
  }
  s.PrintLn();
}

// Row 10's question after each header; the cursor waits after it.
void MorePrompt(Screen& s) {
  s.Print("more ( ");
  s.PutChar(24);
  s.Print(" ");
  s.PutChar(25);
  s.Print(" n)? ");
}

// Shows the record at offset: the killed line on row 11, the header on rows
// 4 to 8, row 9 empty and the question on row 10.
void ShowScanRecord(Session& vx, const HostFile& ctl, int64_t offset) {
  Screen& s = vx.scr;
  ClearScanRows(vx);
  vx.CurrentHeader = ReadMsgHeader(ctl, offset);
  if (vx.CurrentHeader.Deleted == 1) {
    s.PrintNum(vx.CurrentHeader.MsgNum);
    s.PrintLn("Deleted Message");
  }
  HeaderDisplay(vx);
  s.ShowCursor(true);
  s.PrintLn();
  MorePrompt(s);
}

// The keys F1 shows in the header scan.
const KeyHelp kScanKeys{"Header Scan keys",
                        {"number Enter   At \"Start Msg#: ?\", the first message to show",
                         "Up             The next record",
                         "Down           The previous record",
                         "N              Back to the reader, as does stepping past",
                         "               either end",
                         "Killed messages show with \"Deleted Message\"."}};

}  // namespace

// Blanks rows 4 to 10 with the cursor hidden; the cursor ends on row 11.
void ClearScanRows(Session& vx) {
  Screen& s = vx.scr;
  for (int row = 4; row <= 10; ++row) {
    s.Locate(row, 1, false);
    s.PrintLn(std::string(79, ' '));
  }
}

// The scan holds message.ctl open (read, deny write) from the first read to
// the last key, so the board cannot change a record while the user pages;
// the open closes on every way out. Up steps to the next record and Down to
// the previous one; the scan ends on N, past the last record or on the area
// header record. A typed start with a fraction is rounded, halves to even,
// so every read falls on a record boundary.
void ScanHeaders(Session& vx, const std::string& ctlFile) {
  vx.ModName = "ScanHeaders";
  Screen& s = vx.scr;
  s.Clear();
  s.PrintLn("Scan Headers");
  s.PrintLn("------------");

  HostFile ctl = HostFile::Open(ctlFile, Access::BinaryReadDenyWrite, vx.env);
  AreaSummary area = ReadAreaSummary(ctl);
  s.Locate(3, 1);
  s.Print("Messages numbered: ");
  s.PrintNum(area.first);
  s.Print("To");
  s.PrintNum(area.last);
  KeyHelpScope help(vx.con, &kScanKeys);
  long long start = WholeNumber(ReadNumber(vx.con, " Start Msg#: ", true));
  if (start < area.first || start > area.last) return;

  ScanParameters(s);
  // Whole records only: a partial tail of the file is not a record.
  const int64_t end = area.length / kRec * kRec;
  int64_t offset = MsgOffset(start, area.numberBase);
  // A start whose record lies outside the file (numbers that do not follow
  // NumberBase) reads nothing.
  if (offset < 0 || offset >= end) return;
  for (;;) {
    ShowScanRecord(vx, ctl, offset);
    std::string key = WaitKey(vx, kScanKeys);
    if (key == "N" || key == "n") return;
    if (keys::ScanOf(key) == keys::kUp) offset += kRec;
    if (keys::ScanOf(key) == keys::kDown) offset -= kRec;
    s.Locate(s.Row() + 1, 1);
    s.PrintLn(std::string(20, ' '));
    if (offset >= end || offset < kRec) return;
  }
}

}  // namespace vx
