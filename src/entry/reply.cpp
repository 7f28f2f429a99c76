// Reply: not built yet.
#include "entry/entry.h"
#include "platform/error.h"
namespace vx {
void ReplyMsg(Vx&, int, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void ReplyRefLine(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
