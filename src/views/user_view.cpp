// User file view: not built yet.
#include "startup/screens.h"
#include "platform/error.h"
namespace vx {
void UserDisplay(Vx&, int) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
