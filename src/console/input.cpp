// Typed fields and lines, read key by key with echo and Backspace.
#include "console/input.h"

#include "console/console.h"
#include "console/keys.h"
#include "console/numbers.h"

namespace vx {

namespace {

// The longest text a field takes; further keys are ignored.
constexpr size_t kMaxField = 255;

// Removes the last echoed character: the cursor goes back one cell (to the
// row above from column 1) and the cell is blanked in the current colours.
void EraseLast(Screen& scr) {
  int row = scr.Row(), col = scr.Col();
  if (!scr.WrapPending()) {
    if (col > 1) {
      --col;
    } else if (row > 1) {
      --row;
      col = Screen::kCols;
    }
  }
  scr.Locate(row, col);
  scr.PutChar(' ');
  scr.Locate(row, col);
}

// Reads keys until Enter, echoing printable ones; Backspace corrects.
std::string TypeText(Console& con) {
  std::string text;
  for (;;) {
    const std::string key = con.WaitKey();
    if (key.size() != 1) continue;  // "" or a special key
    const uint8_t c = uint8_t(key[0]);
    if (c == uint8_t(keys::kEnter)) return text;
    if (c == uint8_t(keys::kBackspace) || c == 127) {
      if (!text.empty()) {
        text.pop_back();
        EraseLast(con.screen);
      }
    } else if (c >= 32 && text.size() < kMaxField) {
      text.push_back(char(c));
      con.screen.PutChar(c);
    }
  }
}

// Surrounding blanks removed.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A numeric answer: an optional sign, digits with at most one decimal point.
bool IsNumberForm(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') digit = true;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

}  // namespace

// Prompt, optional "? ", the typed text; numeric fields ask again until the
// answer is empty or a number.
std::string ReadField(Console& con, const FieldOptions& opt) {
  Screen& scr = con.screen;
  for (;;) {
    scr.Print(opt.prompt);
    if (opt.questionMark) scr.Print("? ");
    const std::string typed = TypeText(con);
    if (!opt.stayOnRow) scr.PrintLn();
    const std::string trimmed = Trim(typed);
    if (opt.numeric && !trimmed.empty() && !IsNumberForm(trimmed)) {
      // The Enter's own line break already started a fresh row.
      if (opt.stayOnRow) scr.PrintLn();
      scr.PrintLn("Redo from start");
      continue;
    }
    return opt.keepBlanks ? typed : trimmed;
  }
}

// The text exactly as typed, no "? ".
std::string ReadLine(Console& con, std::string_view prompt, bool stayOnRow) {
  FieldOptions opt;
  opt.prompt = prompt;
  opt.stayOnRow = stayOnRow;
  opt.keepBlanks = true;
  return ReadField(con, opt);
}

// A numeric field's value.
double ReadNumber(Console& con, std::string_view prompt, bool questionMark) {
  FieldOptions opt;
  opt.prompt = prompt;
  opt.questionMark = questionMark;
  opt.numeric = true;
  return TextToNumber(ReadField(con, opt));
}

}  // namespace vx
