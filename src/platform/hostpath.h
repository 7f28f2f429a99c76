// Host paths are DOS paths ("C:\BBS\NET", "\GT", "MSG1"). Backslashes become
// slashes, a drive letter X: maps to the directory in VX_DRIVE_X, doubled
// separators collapse, and each component is matched case-insensitively when
// the exact name does not exist.
#pragma once

#include <string>
#include <string_view>

namespace vx {

class Env;

// The native path for a host path. A drive without mapping, or a missing
// directory on the way, throws RuntimeError{76}. The last component need not
// exist (it is matched case-insensitively when an entry of that name exists).
std::string MapHostPath(std::string_view hostPath, const Env& env);

}  // namespace vx
