// message.ctl maintenance view: not built yet.
#include "startup/screens.h"
#include "platform/error.h"
namespace vx {
void MessageCTLmaint(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
