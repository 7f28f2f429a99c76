// Header display: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void HeaderDisplay(Vx&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
