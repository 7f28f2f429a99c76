// Text files read through a 64 KiB block buffer and written with CR LF line
// ends. Byte 26 ends a file for line reading, as it does on the host.
#include "platform/textfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/error.h"

namespace vx {

namespace {

constexpr size_t kBlock = TextReader::kBlock;  // the writer's block too

// True for the access modes that read lines.
bool IsTextInput(Access a) {
  return a == Access::TextInputDenyWrite || a == Access::TextInputExclusive ||
         a == Access::TextInputCompat;
}

// True for the access modes that write lines.
bool IsTextOutput(Access a) {
  return a == Access::TextOutputExclusive || a == Access::TextAppend || a == Access::TextOutputNew;
}

// A read past the end of the file, naming the file.
[[noreturn]] void ThrowPastEnd(const HostFile& f) {
  RuntimeError e(err::kInputPastEnd, "input past end of file");
  NoteFile(e, f.HostPath(), f.NativePath());
  e.reason = "input past end of file";
  throw e;
}

}  // namespace

// Opens a host text file for line input.
TextReader TextReader::Open(std::string_view hostPath, Access access, const Env& env) {
  if (!IsTextInput(access)) throw RuntimeError(err::kBadFileMode, "not a text input mode");
  return TextReader(HostFile::Open(hostPath, access, env));
}

// Opens a native text file for line input.
TextReader TextReader::OpenNative(const std::string& nativePath, Access access) {
  if (!IsTextInput(access)) throw RuntimeError(err::kBadFileMode, "not a text input mode");
  return TextReader(HostFile::OpenNative(nativePath, access));
}

// Takes an open file; the block buffer is allocated once per reader.
TextReader::TextReader(HostFile f, size_t block)
    : file_(std::move(f)), block_(block), buf_(new char[block]) {}

// The caller's file stays the caller's: Close leaves it open.
TextReader TextReader::Over(const HostFile& f, size_t block) {
  TextReader r(HostFile(), block);
  r.borrowed_ = &f;
  return r;
}

TextReader::TextReader(TextReader&& o) noexcept { *this = std::move(o); }

TextReader& TextReader::operator=(TextReader&& o) noexcept {
  file_ = std::move(o.file_);
  borrowed_ = std::exchange(o.borrowed_, nullptr);
  block_ = o.block_;
  buf_ = std::move(o.buf_);
  pos_ = o.pos_;
  len_ = o.len_;
  blockAt_ = o.blockAt_;
  fileOffset_ = o.fileOffset_;
  endMarkAt_ = o.endMarkAt_;
  hitEnd_ = o.hitEnd_;
  lineEnded_ = o.lineEnded_;
  o.pos_ = o.len_ = 0;
  o.hitEnd_ = true;
  return *this;
}

// Reads the next block; byte 26 cuts the block and ends the file there.
// Returns whether unread bytes are now in the buffer. A block that comes back
// short was the rest of the file: a plain file gives less than was asked
// only at its end, so no further read is issued to find the end.
bool TextReader::Fill() {
  blockAt_ += int64_t(len_);
  pos_ = len_ = 0;
  if (hitEnd_) return false;
  if (!buf_) buf_.reset(new char[block_]);  // a reader made by default
  size_t n = File().ReadOnce(fileOffset_, std::span(reinterpret_cast<uint8_t*>(buf_.get()), block_));
  blockAt_ = fileOffset_;
  fileOffset_ += static_cast<int64_t>(n);
  const char* stop = static_cast<const char*>(std::memchr(buf_.get(), kEndMark, n));
  if (stop != nullptr) {
    n = static_cast<size_t>(stop - buf_.get());
    endMarkAt_ = blockAt_ + int64_t(n);
    hitEnd_ = true;
  } else if (n < block_) {
    hitEnd_ = true;
  }
  len_ = n;
  return len_ > 0;
}

// True when no further line can be read.
bool TextReader::Eof() { return pos_ >= len_ && !Fill(); }

// The next line: up to LF, with a CR right before the LF dropped; a lone CR
// stays in the line. A last line without a line end is still a line.
std::string TextReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

// A whole line is a part without a limit.
void TextReader::ReadLine(std::string& line) {
  ReadLinePart(line, std::numeric_limits<size_t>::max());
}

// A CR right before the LF is dropped: a CR that ends one block waits in the
// part until the next block shows whether a LF follows; a part cut short by
// max ends before a byte that is not a LF, so a CR at its end is a lone CR
// and stays.
bool TextReader::ReadLinePart(std::string& part, size_t max) {
  if (Eof()) ThrowPastEnd(File());
  part.clear();
  for (;;) {
    if (pos_ >= len_ && !Fill()) {  // the last line has no line end
      lineEnded_ = false;
      return true;
    }
    const char* start = buf_.get() + pos_;
    const size_t avail = len_ - pos_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    const size_t upto = lf != nullptr ? static_cast<size_t>(lf - start) : avail;
    const size_t room = max - part.size();
    if (upto > room) {
      part.append(start, room);
      pos_ += room;
      return false;
    }
    part.append(start, upto);
    if (lf != nullptr) {
      pos_ += upto + 1;
      if (!part.empty() && part.back() == '\r') part.pop_back();
      lineEnded_ = true;
      return true;
    }
    pos_ = len_;
  }
}

void TextReader::ReadLineHead(std::string& line, size_t max) {
  if (!ReadLinePart(line, max)) SkipLineRest();
}

// Only the byte before each LF is looked at: a CR there belongs to the line
// end, not to the text.
int64_t TextReader::SkipLineRest() {
  int64_t text = 0;
  bool cr = false;  // the last byte passed was a CR
  for (;;) {
    if (pos_ >= len_ && !Fill()) {
      lineEnded_ = false;
      return text;
    }
    const char* start = buf_.get() + pos_;
    const size_t avail = len_ - pos_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    if (lf == nullptr) {
      text += int64_t(avail);
      cr = start[avail - 1] == '\r';
      pos_ = len_;
      continue;
    }
    const size_t upto = static_cast<size_t>(lf - start);
    text += int64_t(upto);
    if (upto > 0) cr = start[upto - 1] == '\r';
    pos_ += upto + 1;
    lineEnded_ = true;
    return cr ? text - 1 : text;
  }
}

void TextReader::SkipToEnd() {
  while (!Eof()) pos_ = len_;
}

// Opens a host text file for writing (emptied, or appended to).
TextWriter TextWriter::Open(std::string_view hostPath, Access access, const Env& env) {
  if (!IsTextOutput(access)) throw RuntimeError(err::kBadFileMode, "not a text output mode");
  return TextWriter(HostFile::Open(hostPath, access, env));
}

// Opens a native text file for writing.
TextWriter TextWriter::OpenNative(const std::string& nativePath, Access access) {
  if (!IsTextOutput(access)) throw RuntimeError(err::kBadFileMode, "not a text output mode");
  return TextWriter(HostFile::OpenNative(nativePath, access));
}

// Takes an open file; lines gather in a block before each write.
TextWriter::TextWriter(HostFile f) : file_(std::move(f)) { buf_.reserve(kBlock); }

// A writer dropped without Close writes nothing more and closes its file.
// It is dropped so mostly by an exception: what it holds would then land
// after the caller's takeback (a text file cut back, a copy removed), and a
// failure of that write could be reported to no one.
TextWriter::~TextWriter() = default;

// Adds one line and its CR LF.
void TextWriter::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

// Adds text; the buffer goes to the file in blocks. The buffer never grows
// past one block: what would not fit goes out first, and a text of a block
// or more is written as it is, so copying a line of any length allocates
// nothing.
void TextWriter::Write(std::string_view text) {
  if (!buf_.empty() && buf_.size() + text.size() > kBlock) Flush();
  if (text.size() >= kBlock) {
    file_.Append(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return;
  }
  buf_.append(text);
  if (buf_.size() >= kBlock) Flush();
}

// Writes what the buffer holds at the end of the file.
void TextWriter::Flush() {
  if (buf_.empty()) return;
  // Taken out first: a write that failed is reported once, never written
  // again by a later flush behind the caller's back.
  std::string pending;
  pending.swap(buf_);
  file_.Append(std::span(reinterpret_cast<const uint8_t*>(pending.data()), pending.size()));
  pending.clear();
  buf_.swap(pending);  // written: the block's storage serves the next block
}

// Flushes and asks the disk to keep the data.
void TextWriter::Sync() {
  Flush();
  file_.Sync();
}

// Writes the rest and closes; a write failure is reported, not lost.
void TextWriter::Close() {
  if (!file_.IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    buf_.clear();
    file_.Close();
    throw;
  }
  file_.Close();
}

}  // namespace vx
