// Header entry: not built yet.
#include "entry/entry.h"
#include "platform/error.h"
namespace vx {
void EnterMsg(Vx&, const std::string&, int, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void HeaderEnter(Vx&, int, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
void TopicEnter(Vx&) { throw RuntimeError(err::kIllegalFunction); }
void FlagsEnter(Vx&) { throw RuntimeError(err::kIllegalFunction); }
void ViewNodelist(Vx&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
