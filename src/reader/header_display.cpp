// HeaderDisplay: the header of the message in CurrentHeader on rows 4 to 8.
// It reads no file and changes nothing but the screen; the reader and the
// header scan call it for every record they show.
#include <string>

#include "console/numbers.h"
#include "frame/helpers.h"
#include "hostfiles/fields.h"
#include "reader/reader.h"

namespace vx {

namespace {

// A text field shown up to and including its NUL (the NUL is a blank cell)
// and then the line ends; a field without NUL fills its width and the line
// goes on, so the next field's Locate decides where the cursor stands.
template <size_t N>
void ShowField(Screen& scr, const TextField<N>& field) {
  scr.Print(FieldThroughNul(field));
  if (FieldHasNul(field)) scr.PrintLn();
}


// A flag value outside its named ones: the number between the two brackets.
void BracketedNumber(Screen& scr, char open, int value, char close) {
  scr.Print(std::string(1, open));
  scr.PrintNum(value);
  scr.Print(std::string(1, close));
}

// Row 4: the maintenance "Deleted: " byte and the message number in "#####".
void NumberRow(Session& vx, const MsgHeader& h) {
  Screen& scr = vx.scr;
  scr.Locate(4, 3);
  if (vx.MaintenanceMode) {
    scr.Print("Deleted: ");
    scr.PutChar(h.Deleted);
    scr.Print("  ");
  }
  scr.Print("Number: ");
  scr.PrintUsing("#####", h.MsgNum);
  scr.PrintLn();
}

// Row 5: sender in light red, then date, time and day name in 7 on 0.
void FromRow(Session& vx, const MsgHeader& h) {
  Screen& scr = vx.scr;
  scr.Locate(5, 3);
  scr.Print("From: ");
  scr.SetColor(12, 0);
  ShowField(scr, h.Sender);
  scr.Locate(5, 40);
  scr.SetColor(7, 0);
  ShowField(scr, h.Date);
  scr.Locate(5, 50);
  ShowField(scr, h.MsgTime);
  scr.Locate(5, 60);
  scr.PrintLn(DayName(h.Weekday));
}

// Row 6: addressee in yellow; network areas add the destination address.
void ToRow(Session& vx, const MsgHeader& h) {
  Screen& scr = vx.scr;
  scr.Locate(6, 3);
  scr.Print("  To: ");
  scr.SetColor(14, 0);
  ShowField(scr, h.Addressee);
  scr.SetColor(7, 0);
  if (vx.AreaType != 1) return;
  scr.Locate(6, 40);
  scr.Print("Dest: ");
  scr.Print(ThreeDigitNumber(h.DestNet));
  scr.Print("/");
  scr.Print(ThreeDigitNumber(h.DestNode));
  scr.PrintLn();
}

// Row 7: subject in light magenta, then the privacy, sticky and received flags.
void SubjectRow(Session& vx, const MsgHeader& h) {
  Screen& scr = vx.scr;
  scr.Locate(7, 3);
  scr.Print("Subj: ");
  scr.SetColor(13, 0);
  ShowField(scr, h.Topic);
  scr.SetColor(7, 0);
  scr.Locate(7, 40);
  switch (h.PermPvt) {
    case 0: scr.Print("(None)"); break;
    case 1: scr.Print("(Private)"); break;
    case 2: scr.Print("(No-Kill)"); break;
    default: BracketedNumber(scr, '(', h.PermPvt, ')');
  }
  scr.PrintLn();
  scr.Locate(7, 50);
  if (h.MsgFlags == 1)
    scr.Print("[Sticky]");
  else
    BracketedNumber(scr, '[', h.MsgFlags, ']');
  scr.PrintLn();
  scr.Locate(7, 60);
  if (h.Rcvd == 16)
    scr.Print("{Mailed}");
  else if (h.Rcvd == 33 || h.Rcvd == 1)
    scr.Print("{Rcvd}");
  else
    BracketedNumber(scr, '{', h.Rcvd, '}');
  scr.PrintLn();
}

// Row 8: the three reply links, the original message and the Filler byte.
void LinksRow(Session& vx, const MsgHeader& h) {
  Screen& scr = vx.scr;
  scr.Locate(8, 3);
  scr.Print("Also see: ");
  for (int link : {h.Reply1, h.Reply2, h.Reply3}) {
    BracketedNumber(scr, '{', link, '}');
    scr.Print(" ");
  }
  BracketedNumber(scr, '{', h.OrigMsg, '}');
  scr.PutChar(h.Filler);
  scr.PrintLn();
}

}  // namespace

// Draws rows 4 to 8 from CurrentHeader; leaves the cursor at row 9, column 1
// and the colours at 7 on 0.
void HeaderDisplay(Session& vx) {
  vx.ModName = "HeaderDisplay";
  const MsgHeader& h = vx.CurrentHeader;
  NumberRow(vx, h);
  FromRow(vx, h);
  ToRow(vx, h);
  SubjectRow(vx, h);
  LinksRow(vx, h);
  vx.scr.SetColor(7, 0);
}

}  // namespace vx
