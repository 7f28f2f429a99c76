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
// The native path with every component as written, found without looking at
// the disk ("" for a path of no components): what MapHostPath returns
// whenever something exists at that path. NUL bytes and drives without
// mapping fail as in MapHostPath.
std::string HostPathAsWritten(std::string_view hostPath, const Env& env);

}  // namespace vx
