// Message text display: RDmsg (the note of message 0), ShowText (the load of
// one block of a .MES file into TextTable), the page display with its
// "more? " pauses and end line, and printa, the console-device writer.
#include <algorithm>
#include <string>
#include <string_view>

#include "console/numbers.h"
#include "frame/end.h"
#include "frame/helpers.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "ops/text.h"
#include "platform/error.h"
#include "reader/reader.h"

namespace vx {

namespace {

// The explanation shown instead of a text for message number 0.
constexpr std::string_view kZeroNote[] = {
    "Message# 0 is the `header' for the ",
    "message.ctl file.  If it contains a",
    "message#, the number is used for",
    "`offsetting' the message area numbers.",
};

// Makes entry a TextTable entry of line: its first 128 characters,
// blank-padded to 128 (the entry's storage is reused).
void SetTableEntry(std::string& entry, std::string_view line) {
  entry.assign(line.substr(0, kTextLineWidth));
  entry.resize(kTextLineWidth, ' ');
}

// Makes TextTable 506 blank entries. Only the entries a load wrote since the
// last clear are blanked again: the table is cleared on every message shown,
// and most texts fill a few of its 506 lines.
void ClearTextTable(TextDisplayState& text) {
  if (text.TextTable.size() != size_t(kTextTableSize)) {
    text.TextTable.assign(kTextTableSize, std::string(kTextLineWidth, ' '));
  } else {
    for (size_t i = 0; i < text.TextTableWritten; ++i) text.TextTable[i].assign(kTextLineWidth, ' ');
  }
  text.TextTableWritten = 0;
}

// The note for message 0 at rows 15 to 18, then the control file and the 0.
void ZeroNote(Session& vx, const std::string& ctlFile) {
  Screen& scr = vx.scr;
  for (int i = 0; i < 4; ++i) {
    scr.Locate(15 + i, 10);
    scr.PrintLn(kZeroNote[i]);
  }
  scr.PrintLn();
  scr.Print(ctlFile);
  scr.NextZone();
  scr.PrintNum(0);
  scr.PrintLn();
}

// Loads the lines after the marker into TextTable from entry 1; returns the
// count of entries filled. A text ended by the next marker fills one blank
// entry more; a marker on the last line of the file gives one blank entry, an
// empty message, rather than a read past the end.
int LoadBlock(Session& vx, TextDisplayState& text, MesReader& mes) {
  int count = 0;
  MesLine line;
  for (;;) {
    ++count;
    if (count > kTextTableSize) {
      vx.scr.PrintNum(kTextTableSize);
      vx.scr.PrintLn();
      text.TooLong = true;
      return count;
    }
    if (!mes.ReadBlockLine(line, kTextLineWidth)) return count;  // an entry keeps 128 characters
    text.TextTableWritten = std::max(text.TextTableWritten, size_t(count));
    SetTableEntry(text.TextTable[count - 1], line.text);
    if (mes.AtEnd()) return count;
  }
}

// The "more? " pause on row 25; true when the user answered "N" (stop).
bool MorePause(Session& vx) {
  Screen& scr = vx.scr;
  scr.Locate(25, 1, true);
  scr.Print("more? ");
  bool stop = UpperAscii(WaitKey(vx)) == "N";
  int row = scr.Row();
  scr.Locate(row, 1);
  scr.Print("       ");
  scr.Locate(stop ? row - 1 : row, 1);
  return stop;
}

// The loaded lines through printa, pausing after 15 lines and then after
// every 23 (the header takes the rows above the first page).
void PageLines(Session& vx, const TextDisplayState& text) {
  int counter = 8;
  for (int i = 0; i < text.LineCount; ++i) {
    printa(vx, text.TextTable[i]);
    ++counter;
    if (counter % 23 != 0) continue;
    if (MorePause(vx)) return;
    counter = 0;
  }
}

// The closing line on row 24 in light green, then the colour reset sent
// through the console device so no colour of the text outlives the message.
void EndLine(Session& vx, int current, int last, const std::string& description) {
  Screen& scr = vx.scr;
  scr.PrintLn();
  scr.Locate(24, 1);
  scr.SetColor(10, 0);
  // The line stops at column 80: a long description with five-digit numbers
  // would otherwise run on into row 25, where the line end scrolls the screen.
  PrintInRow(vx, "End of Msg# " + PlainNumber(current) + "of" + PlainNumber(last) + " Area: " +
                     RTrim(description));
  scr.SetColor(7, 0);
  printa(vx, "\x1b[0m");
}

// The text of printa as the device receives it, trailing blanks removed.
std::string DeviceText(std::string_view line) {
  std::string out = ops::DeviceText(line);
  size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  return out;
}

}  // namespace

// Shows the note for message 0, then loads the text of message n. For 0 the
// note stands alone: the naming rule would find the block of message 2, whose
// text under the area header record would mislead.
void RDmsg(Session& vx, TextDisplayState& text, const std::string& ctlFile, int n) {
  vx.ModName = "RDmsg";
  if (n != 0) {
    ShowText(vx, text, ctlFile, n);
    return;
  }
  ZeroNote(vx, ctlFile);
  vx.ModName = "ShowText";
  ClearTextTable(text);
  text.LineCount = 0;
}

// Finds the block of message n in its .MES file and loads it into a fresh
// TextTable, setting LineCount and, when it does not fit, TooLong.
void ShowText(Session& vx, TextDisplayState& text, const std::string& ctlFile, int n) {
  vx.ModName = "ShowText";
  ClearTextTable(text);
  MesReader mes(AreaPaths::OfMessageCtl(ctlFile).Mes(n), Access::TextInputDenyWrite, vx.env);
  const int count = mes.FindBlock(n) ? LoadBlock(vx, text, mes) : 0;
  mes.Close();
  text.LineCount = count;
}

// The text below the header: the too-long report, "Can not locate text", or
// the pages of the loaded lines, and then the end line on row 24.
void PageDisplay(Session& vx, TextDisplayState& text, int current, int last,
                 const std::string& description) {
  Screen& scr = vx.scr;
  if (text.TooLong) {
    scr.PrintLn("Message length exceeds VX limit!");
    text.TooLong = false;
    return;
  }
  if (text.LineCount == 0) {
    if (current != 0) scr.PrintLn("Can not locate text");
  } else {
    PageLines(vx, text);
  }
  EndLine(vx, current, last, description);
}

// Writes one line through the console device, where the ANSI sequences of
// message texts take effect. printa reports its own failures.
void printa(Session& vx, const std::string& line) {
  try {
    vx.con.DeviceWrite(DeviceText(line));
    // A message line is a unit: a sequence it leaves open ends with it.
    vx.con.Device().AbandonSequence();
    vx.con.DeviceWrite("\r\n");
  } catch (const RuntimeError& e) {
    vx.scr.Print("printa");
    vx.scr.PrintNum(e.code);
    vx.scr.PrintLn();
    EndProgram(vx, e);
  }
}

}  // namespace vx
