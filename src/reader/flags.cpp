// Kill, sticky, received: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void KillMsg(Vx&, const std::string&, const std::string&, int) { throw RuntimeError(err::kIllegalFunction); }
void Sticky(Vx&, const std::string&, int64_t, int, uint8_t) { throw RuntimeError(err::kIllegalFunction); }
void RcvdProcess(Vx&, const std::string&, int64_t, int) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
