// The one reader of .MES files, on the text reader's blocks: lines kept to
// the length asked for, the first-block lookup, the block split of a scan,
// and what lies behind a byte 26 (counted, or copied as it is).
#include "hostfiles/mesfile.h"

#include <algorithm>
#include <array>
#include <memory>

#include "hostfiles/mestext.h"
#include "platform/textfile.h"

namespace vx {
namespace {

constexpr size_t kHead = 5;          // byte 24, "SOM" and the digit decide about a line
constexpr size_t kPiece = 64 * 1024;  // the longest piece of a line held at once

// Reads the file from the byte 26 at mark to its end, handing each block to
// copy when one is given (the whole rest is read then; otherwise the read
// stops at the first byte that is not a byte 26). Returns the bytes from
// that first byte on: what no reader sees.
int64_t ReadPastMark(const HostFile& f, int64_t mark,
                     const std::function<void(std::string_view)>* copy) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
  int64_t at = mark, data = -1;
  for (;;) {
    const size_t got = f.ReadOnce(at, std::span<uint8_t>(buf.get(), kPiece));
    if (got == 0) break;
    const std::string_view chunk(reinterpret_cast<const char*>(buf.get()), got);
    if (data < 0) {
      const size_t first = chunk.find_first_not_of(kEndMark);
      if (first != std::string_view::npos) data = at + int64_t(first);
    }
    if (copy) (*copy)(chunk);
    at += int64_t(got);
    if (!copy && data >= 0) return f.Length() - data;
  }
  return data < 0 ? 0 : at - data;
}

}  // namespace

MesReader::MesReader(std::string_view mesHostPath, Access access, const Env& env, size_t block)
    : in_(HostFile::Open(mesHostPath, access, env), block) {}

MesReader::MesReader(const HostFile& file) : in_(TextReader::Over(file)) {}

// The head that decides about markers is always read, however little of
// the line the caller keeps.
bool MesReader::ReadLine(MesLine& line, size_t keep) {
  if (in_.Eof()) return false;
  line.offset = in_.Offset();
  const bool whole = in_.ReadLinePart(line.text, std::max(keep, kHead));
  line.length = int64_t(line.text.size()) + (whole ? 0 : in_.SkipLineRest());
  line.marker = IsMarkerLine(line.text);
  if (line.text.size() > keep) line.text.resize(keep);
  return true;
}

// Only the first block of n counts: the reader shows that one.
bool MesReader::FindBlock(int n) {
  MesLine line;
  while (ReadLine(line, kHead))
    if (OpensBlockOf(line.text, n)) return true;
  blockEnd_ = Offset();
  return false;
}

// A marker line of any digit ends the text, as does the readable end.
bool MesReader::ReadBlockLine(MesLine& line, size_t keep) {
  if (!ReadLine(line, keep)) {
    blockEnd_ = Offset();
    return false;
  }
  if (!line.marker) return true;
  blockEnd_ = line.offset;
  return false;
}

// The first piece holds the line's first 64 KiB, so it decides about the
// marker; the pieces after it are handed over as they are read.
bool MesReader::StreamBlockLine(const std::function<void(std::string_view, bool)>& take) {
  if (in_.Eof()) {
    blockEnd_ = Offset();
    return false;
  }
  const int64_t at = Offset();
  bool ended = in_.ReadLinePart(part_, kPiece);
  if (IsMarkerLine(part_)) {
    if (!ended) in_.SkipLineRest();
    blockEnd_ = at;
    return false;
  }
  for (;;) {
    take(part_, ended);
    if (ended) return true;
    ended = in_.ReadLinePart(part_, kPiece);
  }
}

int64_t MesReader::HiddenBytes() const {
  return EndMarkAt() < 0 ? 0 : ReadPastMark(in_.File(), EndMarkAt(), nullptr);
}

const MesBlock* MesScan::BlockOf(int n) const {
  for (const MesBlock& b : blocks)
    if (OpensBlockOf(b.head, n)) return &b;
  return nullptr;
}

// Lines before the first marker belong to no message and are passed over.
MesScan ScanMesFile(std::string_view mesHostPath, int fileNumber, const Env& env,
                    size_t textBytes) {
  MesReader r(mesHostPath, Access::TextInputDenyWrite, env, MesReader::kLargeBlock);
  MesScan scan;
  std::array<bool, 10> kept{};  // a digit whose first block's text is kept
  bool keeping = false, anyLine = false;
  MesLine line;
  while (r.ReadLine(line, std::max(textBytes, kHead))) {
    anyLine = true;
    if (!line.marker) {
      if (keeping) scan.blocks.back().lines.push_back(line);
      continue;
    }
    MesBlock b;
    b.head = line.text.substr(0, kHead);
    b.digit = MarkerDigit(line.text);
    b.number = MessageOfSlot(fileNumber, b.digit);
    b.offset = line.offset;
    keeping = textBytes > 0 && b.number > 0 && !kept[size_t(b.digit - '0')];
    if (keeping) kept[size_t(b.digit - '0')] = true;
    scan.blocks.push_back(std::move(b));
  }
  scan.length = r.File().Length();
  scan.lastLineUnended = anyLine && !r.LastLineEnded();
  scan.eofAt = r.EndMarkAt();
  scan.hiddenBytes = r.HiddenBytes();
  r.Close();
  return scan;
}

// Each line comes in parts of one block at most; the first part decides
// (a marker's five characters are always in it).
int64_t CopyWithoutBlocks(TextReader& in, TextWriter& out, std::string_view digits) {
  bool skipping = false;
  std::string part;
  while (!in.Eof()) {
    bool ended = in.ReadLinePart(part, kPiece);
    const bool marker = IsMarkerLine(part);
    const char digit = MarkerDigit(part);
    if (marker && digit != '\0' && digits.find(digit) != std::string_view::npos) {
      skipping = true;
    } else if (marker) {
      skipping = false;
    }
    const bool keep = !skipping;
    for (;;) {
      if (keep) out.Write(part);
      if (ended) break;
      ended = in.ReadLinePart(part, kPiece);
    }
    if (keep) out.Write("\r\n");
  }
  if (in.EndMarkAt() < 0) return 0;
  const std::function<void(std::string_view)> copy = [&out](std::string_view b) { out.Write(b); };
  return ReadPastMark(in.File(), in.EndMarkAt(), &copy);
}

// The whole file is read for byte 26: a .MES file holds ten messages, and a
// mark in its middle must be found wherever it is.
MesEnd ExamineMesEnd(const HostFile& mes) {
  MesEnd end;
  end.length = mes.Length();
  end.appendAt = end.length;
  MesReader r(mes);
  r.SkipToEnd();
  if (r.EndMarkAt() >= 0) {
    end.hiddenData = r.HiddenBytes() > 0;
    if (end.hiddenData) return end;
    end.appendAt = r.EndMarkAt();
  }
  if (end.appendAt > 0) {
    uint8_t last = 0;
    mes.ReadAt(end.appendAt - 1, std::span(&last, 1));
    end.needsLineEnd = last != '\n';
  }
  return end;
}

}  // namespace vx
