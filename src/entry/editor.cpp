// Temporary text and the external editor: not built yet.
#include "entry/entry.h"
#include "platform/error.h"
namespace vx {
void CreateMsgTmp(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void TransferHdr(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void StripZ(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void StripHdr(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
