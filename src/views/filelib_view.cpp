// File library view: not built yet.
#include "startup/screens.h"
#include "platform/error.h"
namespace vx {
void FC002DisplayFields(Vx&, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
