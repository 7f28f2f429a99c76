// Saving a message: not built yet.
#include "entry/entry.h"
#include "platform/error.h"
namespace vx {
void SaveTheMessage(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
