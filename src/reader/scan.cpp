// Header scan: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void ScanHeaders(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
