// Text files: lines end with CR LF on write; reading accepts CR LF or a bare
// LF, stops at byte 26, and a last line without an end is still a line.
// Reading past the end is error 62. Reads go through a large block buffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vx {

class TextReader {
 public:
  TextReader() = default;
  // Access must be one of the text-input modes.
  static TextReader Open(std::string_view hostPath, Access access, const Env& env);
  static TextReader OpenNative(const std::string& nativePath, Access access);
  explicit TextReader(HostFile f);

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
  void Close() { file_.Close(); }
  // The Linux path the reader's file was opened at.
  const std::string& NativePath() const { return file_.NativePath(); }

 private:
  bool Fill();
  HostFile file_;
  std::unique_ptr<char[]> buf_;  // kBlock bytes, filled by each read (not zeroed)
  size_t pos_ = 0, len_ = 0;
  int64_t fileOffset_ = 0;
  bool hitEnd_ = false;  // end of file or byte 26 reached in the buffer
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
