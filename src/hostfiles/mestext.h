// Message text files: nnnnn.MES in the area's GTMSGS directory, ten messages
// per file, each block opened by a StartMarker line (byte 24, "SOM", digit).
// This header names the files and markers and builds the bytes of a block;
// the one reader of the files (mesfile.h) comes with it, since whoever names
// a text file reads, copies or examines it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/mesfile.h"

namespace vx {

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
// The slot digit of a marker line (its fifth character), '\0' when it has
// none.
char MarkerDigit(std::string_view markerLine);
// True when the line opens the block of n: its first five characters are
// n's StartMarker (anything after the fifth is ignored).
bool OpensBlockOf(std::string_view line, int n);
// The message number that the block with slot digit d in file number f
// holds: (f - 1) x 10 + d + 1, the inverse of FileNumber and SlotDigit; 0
// for a character that is no digit.
int MessageOfSlot(int fileNumber, char digit);
// The file number of "00042.MES" (any case), or 0 when the name is not one.
int FileNumberOfName(std::string_view name);

// The kill's naming step: for 1 <= n <= 32767 sets fileName ("00003.MES")
// and slot (the slot digit as a number) and returns true; otherwise leaves
// both unchanged and returns false (the number has no text file).
bool MsgSomName(int n, std::string& fileName, int& slot);

// The bytes of the block of n: its StartMarker line and the lines, CR LF
// each, after a CR LF that ends an unended last line when lineEndFirst.
std::string TextBlockBytes(int n, const std::vector<std::string>& lines, bool lineEndFirst);

}  // namespace vx
