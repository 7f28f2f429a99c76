// Text files: lines end with CR LF on write; reading accepts CR LF or a bare
// LF, stops at byte 26, and a last line without an end is still a line.
// Reading past the end is error 62. Reads go through a large block buffer.
// This reader is the one place where a byte 26 ends the readable text; the
// .MES reader (hostfiles/mesfile.h) builds on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vx {

// The byte that ends a text file for line reading (DOS's end mark).
inline constexpr char kEndMark = 26;

class TextReader {
 public:
  static constexpr size_t kBlock = 64 * 1024;  // bytes read per call unless told

  TextReader() = default;
  // Access must be one of the text-input modes.
  static TextReader Open(std::string_view hostPath, Access access, const Env& env);
  static TextReader OpenNative(const std::string& nativePath, Access access);
  explicit TextReader(HostFile f, size_t block = kBlock);
  // Reads through a file the caller holds open and closes itself (the save
  // examines the end of the file it holds exclusive).
  static TextReader Over(const HostFile& f, size_t block = kBlock);
  TextReader(TextReader&& o) noexcept;
  TextReader& operator=(TextReader&& o) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // True when no further line can be read (end of file or byte 26).
  bool Eof();
  // The next line without its line end; error 62 at the end.
  std::string ReadLine();
  // The same into line, whose storage is reused (for copies of whole files).
  void ReadLine(std::string& line);
  // Reads at most max bytes of the current line into part (cleared first):
  // true when the line ended there (its line end consumed), false when more
  // of the same line follows for the next call. Memory stays bounded by max
  // whatever the length of the line.
  bool ReadLinePart(std::string& part, size_t max);
  // The line's first max bytes; the rest of the line is read past, not kept.
  void ReadLineHead(std::string& line, size_t max);
  // Reads past the rest of the current line and its line end without
  // keeping it; returns how many bytes of text that rest held.
  int64_t SkipLineRest();
  // Reads past all the readable text that is left, without splitting lines.
  void SkipToEnd();
  // Whether the line read to its end last had a line end (false: the
  // readable text ended in it).
  bool LineEnded() const { return lineEnded_; }
  // The offset in the file of the first byte not yet read as text.
  int64_t Offset() const { return blockAt_ + int64_t(pos_); }
  // Once the end is reached: the offset of the byte 26 that ended the
  // readable text, or -1 when the file itself ended.
  int64_t EndMarkAt() const { return endMarkAt_; }
  // The file read (for what lies past the readable text).
  const HostFile& File() const { return borrowed_ ? *borrowed_ : file_; }
  void Close() { file_.Close(); }
  // The Linux path the reader's file was opened at.
  const std::string& NativePath() const { return File().NativePath(); }

 private:
  bool Fill();
  HostFile file_;                       // the file, unless borrowed
  const HostFile* borrowed_ = nullptr;  // the caller's file (Over)
  size_t block_ = kBlock;
  std::unique_ptr<char[]> buf_;  // block_ bytes, filled by each read (not zeroed)
  size_t pos_ = 0, len_ = 0;
  int64_t blockAt_ = 0;     // file offset of buf_[0]
  int64_t fileOffset_ = 0;  // file offset of the next read
  int64_t endMarkAt_ = -1;
  bool hitEnd_ = false;  // end of file or byte 26 reached in the buffer
  bool lineEnded_ = false;
};

class TextWriter {
 public:
  TextWriter() = default;
  // Access TextOutputExclusive (emptied) or TextAppend.
  static TextWriter Open(std::string_view hostPath, Access access, const Env& env);
  static TextWriter OpenNative(const std::string& nativePath, Access access);
  explicit TextWriter(HostFile f);
  // Writes nothing: what was not flushed by Flush, Sync or Close is dropped
  // (a writer's data is written only where a failure can be reported).
  ~TextWriter();
  TextWriter(TextWriter&&) noexcept = default;
  TextWriter& operator=(TextWriter&&) noexcept = default;

  void WriteLine(std::string_view line);  // line + CR LF
  void Write(std::string_view text);      // no line end
  void Flush();
  void Sync();  // flush + fsync
  void Close();
  HostFile& File() { return file_; }

 private:
  HostFile file_;
  std::string buf_;
};

}  // namespace vx
