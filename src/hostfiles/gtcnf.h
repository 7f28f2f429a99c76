// GT.CNF and the environment: the host's directories and configuration.
#pragma once

#include <string>
#include <string_view>

namespace vx {

struct HostPaths {
  std::string GTPATH, STPATH;
  std::string DP, TP, UP, SP, CP, LO, MP, DD, SM, BB;
};

class Env;

// Applies the environment rules: exact 7-character prefixes "GTPATH=" and
// "STPATH=", nothing trimmed, the last entry wins. Returns false when either
// value is empty.
bool ReadEnvPaths(const Env& env, HostPaths& paths);
// Applies one GT.CNF line (cut to 80 characters; key is the first three
// characters; value characters 4-80 without trailing blanks).
void ApplyGtCnfLine(std::string_view line, HostPaths& paths);

}  // namespace vx
