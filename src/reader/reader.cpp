// Reader loop: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
#include "startup/screens.h"
namespace vx {
void RDmessageCtl(Vx&, std::string&, std::string&) { throw RuntimeError(err::kIllegalFunction, "RDmessageCtl not built"); }
void AreaIncrement(Vx&, std::string&, std::string&) { throw RuntimeError(err::kIllegalFunction); }
void AreaDecrement(Vx&, std::string&, std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
