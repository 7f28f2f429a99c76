// What vx answers without starting: --help (or -h) and --version. Neither
// touches the terminal or the host's files, so both work from a script.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vx {

// When the command line is exactly one of --help, -h or --version, writes
// the answer to out and returns the exit status (0); otherwise returns -1
// and the words keep their usual meaning (the name after /n: may be
// anything, so only a lone word is taken).
int AnswerInfoRequest(const std::vector<std::string>& words, std::ostream& out);

}  // namespace vx
