// A whole .MES file read once, in large blocks, into its text blocks: what
// the commands that walk an area's texts (export, check, purge) share. The
// lines follow the reader's rules (CR LF or a bare LF; a byte 26 ends the
// file for every line reader), and what lies beyond them is reported too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class Env;

struct MesBlock {
  char digit = '0';                // the slot digit of its marker line
  int number = 0;                  // the message number the file and digit name
  int64_t offset = 0;              // byte offset of the marker line
  std::string markerLine;          // the whole marker line (byte 24, "SOM", digit, rest)
  std::vector<std::string> lines;  // the text up to the next marker line or the end
};

struct MesScan {
  std::vector<std::string> leading;  // lines before the first marker line
  std::vector<MesBlock> blocks;      // in file order
  int64_t length = 0;                // bytes in the file
  int64_t eofAt = -1;                // offset of the first byte 26, -1 when none
  // Bytes behind that byte 26 from the first one that is not a byte 26 on
  // (no reader sees them); a run of further marks hides nothing, as the save
  // writes its block over the whole run.
  int64_t hiddenBytes = 0;
  bool lastLineUnended = false;      // the readable text's last line has no line end
};

// The message number that the block with slot digit d in file number f
// holds: (f - 1) x 10 + d + 1, the inverse of FileNumber and SlotDigit.
int MessageOfSlot(int fileNumber, char digit);
// The file number of "00042.MES" (any case), or 0 when the name is not one.
int FileNumberOfName(std::string_view name);

// Reads the .MES file at the host path (binary, read, deny write) once.
// A missing file is error 53, as for the reader.
MesScan ScanMesFile(std::string_view mesHostPath, int fileNumber, const Env& env);
// The same over bytes already in memory (tests and fuzzing).
MesScan ScanMesBytes(std::string_view bytes, int fileNumber);

}  // namespace vx
