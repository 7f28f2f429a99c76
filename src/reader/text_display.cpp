// Message text display: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void RDmsg(Vx&, const std::string&, int) { throw RuntimeError(err::kIllegalFunction); }
void ShowText(Vx&, const std::string&, int) { throw RuntimeError(err::kIllegalFunction); }
void printa(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
