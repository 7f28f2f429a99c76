// Move to another area (M in the reader): "Move to area: " on row 25, the
// area named as vx-util names one, then the move itself (ops/move): the copy
// saved there before the kill here. What happened stays on the screen until
// the next key.
#include <string>

#include "console/input.h"
#include "console/screen.h"
#include "hostfiles/gtmdir.h"
#include "ops/move.h"
#include "platform/error.h"
#include "reader/reader.h"
#include "frame/helpers.h"

namespace vx {

namespace {

// An area as the lines name it: its tag, or its number when the tag is blank.
std::string AreaName(const Session& vx, int area) {
  const std::string tag = RTrim(vx.areas[size_t(area - 1)].Tag);
  return tag.empty() ? std::to_string(area) : tag;
}

// The line for what the move did or why it did nothing.
std::string MoveLine(const Session& vx, const ops::MoveResult& r, int n, int to) {
  const std::string num = std::to_string(n), area = AreaName(vx, to);
  const std::string refused = "Cannot move message " + num + ": ";
  switch (r.status) {
    case ops::MoveStatus::Moved:
      return "Moved message " + num + " to area " + area + " as message " + std::to_string(r.newNumber);
    case ops::MoveStatus::SameArea: return refused + "area " + area + " is this area";
    case ops::MoveStatus::OtherType:
      return refused + "area " + area + " is of another type (a network area and a local one)";
    case ops::MoveStatus::NotFound: return "Message " + num + " not found";
    case ops::MoveStatus::Sticky: return refused + "it is sticky (T untacks it)";
    case ops::MoveStatus::HiddenData:
      return refused + "the text file of area " + area + " holds data after its end mark (Ctrl-Z)";
    case ops::MoveStatus::Checked: return "";
    case ops::MoveStatus::CopiedNotKilled: {
      const std::string why = r.killError ? FailureLine(*r.killError) : std::string();
      return "Copied message " + num + " to area " + area + " as message " + std::to_string(r.newNumber) +
             ", but it stays here too" + (why.empty() ? std::string() : ": " + why);
    }
  }
  return "";
}

// The failure that stopped the move before anything changed.
std::string FailedLine(int n, const RuntimeError& e) {
  const std::string why = FailureLine(e);
  return "Cannot move message " + std::to_string(n) + " (error " + std::to_string(e.code) + ")" +
         (why.empty() ? std::string() : ": " + why) + "; nothing changed";
}

}  // namespace

bool MoveToArea(Session& vx, int from, int n) {
  vx.ModName = "MoveToArea";
  Screen& s = vx.scr;
  s.Locate(25, 1, true);
  s.Print(std::string(79, ' '));
  s.Locate(25, 1, true);
  std::string typed = ReadLine(vx.con, "Move to area: ", true);
  const size_t b = typed.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  typed = typed.substr(b, typed.find_last_not_of(' ') - b + 1);
  std::string said;
  bool changed = false;
  const AreaLookup to = FindArea(vx.areas, typed);
  if (to.number == 0) {
    said = "Cannot move message " + std::to_string(n) + ": " + to.error;
  } else {
    try {
      const ops::MoveResult r = ops::MoveMessage(vx.areas, from, to.number, n, vx.env);
      changed = r.status == ops::MoveStatus::Moved || r.status == ops::MoveStatus::CopiedNotKilled;
      said = MoveLine(vx, r, n, to.number);
    } catch (const RuntimeError& e) {
      said = FailedLine(n, e);
    }
  }
  s.Clear();
  s.PrintLn(said);
  WaitKey(vx);
  return changed;
}

}  // namespace vx
