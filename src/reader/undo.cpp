// U in the reader: the last kill of the session taken back. What happened
// stays on the screen until the next key.
#include <string>

#include "ops/undo.h"
#include "reader/reader.h"
#include "frame/helpers.h"

namespace vx {

void UndoKill(Session& vx) {
  vx.ModName = "UndoKill";
  Screen& s = vx.scr;
  s.Clear();
  if (!vx.LastKill) {
    s.PrintLn("No message was killed in this session");
    WaitKey(vx);
    return;
  }
  const int n = vx.LastKill->record.MsgNum;
  switch (ops::RestoreKilled(*vx.LastKill, vx.env)) {
    case ops::RestoreStatus::Restored:
      vx.LastKill.reset();
      s.PrintLn("Restored message " + std::to_string(n));
      break;
    case ops::RestoreStatus::NotTheSame:
      s.PrintLn("Cannot restore message " + std::to_string(n));
      break;
    case ops::RestoreStatus::HiddenData:
      s.PrintLn("Cannot restore message " + std::to_string(n) +
                ": its text file holds data after its end mark (Ctrl-Z)");
      break;
  }
  WaitKey(vx);
}

}  // namespace vx
