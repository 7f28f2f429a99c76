// The one reader of .MES files. Every command and screen that reads a text
// file goes through it: the reader's text display, the print, the kill's
// copy, the save's look at the file's end, and vx-util's read, export and
// check. It reads in large blocks and keeps of each line only what its
// caller asks for, so a line of any length costs no more memory than a short
// one. It builds on the text reader, which splits the lines (CR LF or a bare
// LF) and stops at a byte 26, and adds the rules of the format: what lies
// behind that byte (no reader sees it, a kill keeps it), a line whose first
// four characters are byte 24 and "SOM" opens a block (mestext.h), and the
// text of a message is the first block with its marker, up to the next
// marker line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/textfile.h"

namespace vx {

class Env;
class TextWriter;

// One line of a .MES file as the reader keeps it.
struct MesLine {
  std::string text;     // its first bytes, at most as many as were asked for
  int64_t offset = 0;   // byte offset of the line in the file
  int64_t length = 0;   // the whole line's length, its line end not counted
  bool marker = false;  // a marker line (byte 24, "SOM")
  bool Cut() const { return length > int64_t(text.size()); }
};

class MesReader {
 public:
  static constexpr size_t kLargeBlock = 1 << 20;  // for commands that read whole files

  // Opens the file at the host path in a text-input mode (a missing file is
  // error 53) and reads it in blocks of `block` bytes.
  MesReader(std::string_view mesHostPath, Access access, const Env& env,
            size_t block = TextReader::kBlock);
  // Reads through a file the caller holds open (the save's exclusive open).
  explicit MesReader(const HostFile& file);
  MesReader(const MesReader&) = delete;
  MesReader& operator=(const MesReader&) = delete;

  // True when no line of the readable text is left.
  bool AtEnd() { return in_.Eof(); }
  // The next line, keeping at most keep bytes of it; false at the end.
  bool ReadLine(MesLine& line, size_t keep);

  // Reads on to the line after the first marker line of n; false when the
  // readable text holds no block of n.
  bool FindBlock(int n);
  // The next line of the block found, at most keep bytes of it kept; false
  // at the next marker line (read) or the end of the readable text.
  bool ReadBlockLine(MesLine& line, size_t keep);
  // The same, handing the whole line over in pieces of a bounded size; the
  // flag tells the last piece of the line.
  bool StreamBlockLine(const std::function<void(std::string_view piece, bool last)>& take);
  // Once the block has ended: where its text ends (the offset of the next
  // marker line, or the end of the readable text).
  int64_t BlockEndAt() const { return blockEnd_; }

  // The offset of the first byte not yet read.
  int64_t Offset() const { return in_.Offset(); }
  // Once AtEnd: the offset of the byte 26 that ended the readable text, -1
  // when the file itself ended.
  int64_t EndMarkAt() const { return in_.EndMarkAt(); }
  // Once AtEnd: the bytes behind that byte 26 from the first one that is not
  // a byte 26 on. A run of end marks hides nothing (a save writes its block
  // over the whole run); anything else there no reader sees.
  int64_t HiddenBytes() const;
  // Whether the last line read had a line end (false: the readable text
  // ended in it).
  bool LastLineEnded() const { return in_.LineEnded(); }
  // Reads past the rest of the readable text without splitting lines.
  void SkipToEnd() { in_.SkipToEnd(); }
  const HostFile& File() const { return in_.File(); }
  void Close() { in_.Close(); }

 private:
  TextReader in_;
  std::string part_;
  int64_t blockEnd_ = -1;
};

// One text block as a scan finds it.
struct MesBlock {
  char digit = '0';            // the slot digit of its marker line ('\0' when it has none)
  int number = 0;              // the message number the file and digit name (0: none)
  int64_t offset = 0;          // byte offset of the marker line
  std::string head;            // the marker line's first five characters
  std::vector<MesLine> lines;  // its text, when the scan keeps it (see ScanMesFile)
};

// A .MES file read once: its blocks, and what lies past its readable text.
struct MesScan {
  std::vector<MesBlock> blocks;  // in file order
  int64_t length = 0;            // bytes in the file
  int64_t eofAt = -1;            // offset of the first byte 26, -1 when none
  int64_t hiddenBytes = 0;       // bytes no reader sees behind it (MesReader::HiddenBytes)
  bool lastLineUnended = false;  // the readable text's last line has no line end
  // The block the reader shows for message n (the first with n's marker),
  // or nullptr.
  const MesBlock* BlockOf(int n) const;
};

// Reads the .MES file at the host path (text input, deny write) once, in
// large blocks. textBytes 0 keeps no text; otherwise the lines of the first
// block of each message are kept, each cut to its first textBytes bytes.
// A missing file is error 53, as for the reader.
MesScan ScanMesFile(std::string_view mesHostPath, int fileNumber, const Env& env,
                    size_t textBytes = 0);

// The kill's copy: the lines of in to out without the blocks whose marker
// digit is one of digits (every block of each, its marker and text; a marker
// that ends a removed block is kept unless it opens another removed block).
// Lines are streamed through a fixed buffer, so a line of any length costs
// no more memory than a short one; each line written gets CR LF. Whatever
// follows a byte 26 is copied as it is: the kill removes only the blocks it
// was asked to, and readers still stop at that byte. Returns the bytes
// hidden there (as MesReader::HiddenBytes counts them). in must be unread.
int64_t CopyWithoutBlocks(TextReader& in, TextWriter& out, std::string_view digits);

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

}  // namespace vx
