// Message printing: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void MsgPrint(Vx&, const MsgHeader&, const std::string&, int) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
