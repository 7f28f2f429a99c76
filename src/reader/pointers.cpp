// Last-read pointers: not built yet.
#include "reader/reader.h"
#include "platform/error.h"
namespace vx {
void GetPriorRead(Vx&, const std::string&, int&, double&) { throw RuntimeError(err::kIllegalFunction); }
void UpDate(Vx&, double, const std::string&) { throw RuntimeError(err::kIllegalFunction); }
}  // namespace vx
