// Message text files: nnnnn.MES in the area's GTMSGS directory, ten messages
// per file, each block opened by a StartMarker line (byte 24, "SOM", digit).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vx {

class Env;
class TextReader;
class TextWriter;

// The highest message number with a text file: numbers 1 to 32767 have one.
inline constexpr int kMaxTextNumber = 32767;
inline bool HasTextFile(int n) { return n >= 1 && n <= kMaxTextNumber; }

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
// found. The file is opened in the given text-input mode (deny write unless
// told). Lines before the block are only tested for the marker, so a long
// one costs no memory. (The reader's own load with its table limits lives in
// the reader.)
bool FindTextBlock(std::string_view mesHostPath, int n, const Env& env,
                   const std::function<void(const std::string&)>& line,
                   Access access = Access::TextInputDenyWrite);
// Removes every block of n (its marker line and text; the next marker is
// kept) through "mesfil.tmp" in the same directory, renamed over the
// original. Opens the .MES file for text input, exclusive.
void RemoveTextBlock(std::string_view mesHostPath, int n, const Env& env);
// Copies the lines of in to out without the blocks whose marker digit is one
// of digits (every block of each, its marker and text; a marker that ends a
// removed block is kept unless it opens another removed block). Lines are
// streamed through a fixed buffer, so a line of any length costs no more
// memory than a short one; each line written gets CR LF.
void CopyWithoutBlocks(TextReader& in, TextWriter& out, std::string_view digits);
// Appends a block: the StartMarker of n then the lines, CR LF each.
// A block the disk cut short is taken back whole (the file keeps its old
// length) and the failure reported. Returns the file's length before the
// block. (The board's own appends in the tests; the save has its own.)
int64_t AppendTextBlock(std::string_view mesHostPath, int n, const std::vector<std::string>& lines,
                        const Env& env);

// The end of a .MES file as an append finds it. The block goes at appendAt:
// the file's length, or the place of a byte 26 that only byte 26 bytes
// follow (the end mark DOS tools leave, which would hide the block from every
// line reader). needsLineEnd: the text before appendAt does not end with a
// line end, so the marker would run into the last line. hiddenData: a byte
// 26 with other bytes after it; an append there would stay invisible.
struct MesEnd {
  int64_t length = 0;
  int64_t appendAt = 0;
  bool needsLineEnd = false;
  bool hiddenData = false;
};
MesEnd ExamineMesEnd(const HostFile& mes);
// The bytes of the block of n: its StartMarker line and the lines, CR LF
// each, after a CR LF that ends an unended last line when lineEndFirst.
std::string TextBlockBytes(int n, const std::vector<std::string>& lines, bool lineEndFirst);

}  // namespace vx
