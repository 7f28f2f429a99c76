// Pointer file views: not built yet.
#include "startup/screens.h"
#include "platform/error.h"
namespace vx {
void RDuserMsgCtl(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void RDuserMsgIdx(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void RDboth(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
