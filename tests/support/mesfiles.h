// .MES helpers the tests share: the board's own append of a block, the kill's
// copy of one file without one message's blocks, the text the reader finds
// for a message, and every block of a file with its lines whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vx {
class Env;
}

namespace vx::test {

// Appends a block as the board does: the StartMarker of n, then the lines,
// CR LF each, under an exclusive open; a block the disk cut short is taken
// back whole. Returns the file's length before the block.
int64_t AppendTextBlock(std::string_view mesHostPath, int n, const std::vector<std::string>& lines,
                        const Env& env);
// Removes every block of n from the file through "mesfil.tmp" beside it,
// with the kill's copy (the file opened for text input, exclusive), without
// a message.ctl to mark.
void RemoveTextBlock(std::string_view mesHostPath, int n, const Env& env);
// Calls line for each whole line of the first block of n; false when the
// file holds none. Opened in the given text-input mode.
bool FindTextBlock(std::string_view mesHostPath, int n, const Env& env,
                   const std::function<void(const std::string&)>& line,
                   Access access = Access::TextInputDenyWrite);

// Every block of a .MES file with its lines whole.
struct TextBlock {
  char digit = '0';
  int number = 0;
  int64_t offset = 0;
  std::string markerLine;
  std::vector<std::string> lines;
};
struct TextScan {
  std::vector<std::string> leading;  // lines before the first marker line
  std::vector<TextBlock> blocks;
  int64_t eofAt = -1;
  int64_t hiddenBytes = 0;
  bool lastLineUnended = false;
};
// The bytes of a .MES file (file number fileNumber) read through the
// program's reader.
TextScan ScanMesBytes(std::string_view bytes, int fileNumber);

}  // namespace vx::test
