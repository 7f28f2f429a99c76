// Message text files: nnnnn.MES in the area's GTMSGS directory, ten messages
// per file, each block opened by a StartMarker line (byte 24, "SOM", digit).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class Env;

// The system's own computation (also defined for 0: file 1, digit 1).
int FileNumber(int n);
char SlotDigit(int n);
// "00003.MES".
std::string MesFileName(int n);
// byte 24, "SOM", slot digit.
std::string StartMarker(int n);
// True when the line's first four characters are byte 24 and "SOM".
bool IsMarkerLine(std::string_view line);
// ctlFile without its last 11 characters, then "GTMSGS" (no trailing backslash).
std::string GtmsgsDir(std::string_view ctlFile);
// GtmsgsDir + "\" + MesFileName(n).
std::string MesPath(std::string_view ctlFile, int n);

// The kill's naming step: for 1 <= n <= 32767 sets fileName ("00003.MES")
// and slot (the slot digit as a number) and returns true; otherwise leaves
// both unchanged and returns false (the number has no text file).
bool MsgSomName(int n, std::string& fileName, int& slot);

// Reads the lines of the first block of n: calls line for each text line
// until the next marker or the end of file; returns false when no block was
// found. (The reader's own load with its table limits lives in the reader.)
bool FindTextBlock(std::string_view mesHostPath, int n, const Env& env,
                   const std::function<void(const std::string&)>& line);
// Removes every block of n (its marker line and text; the next marker is
// kept) through "mesfil.tmp" in the same directory, renamed over the
// original. Opens the .MES file for text input, exclusive.
void RemoveTextBlock(std::string_view mesHostPath, int n, const Env& env);
// Appends a block: the StartMarker of n then the lines, CR LF each.
// A block the disk cut short is taken back whole (the file keeps its old
// length) and the failure reported. Returns the file's length before the
// block, for a caller that has to take the block back later.
int64_t AppendTextBlock(std::string_view mesHostPath, int n, const std::vector<std::string>& lines,
                        const Env& env);
// Cuts a text file back to length (the block a failed save appended).
void TakeBackTextBlock(std::string_view mesHostPath, int64_t length, const Env& env);

}  // namespace vx
