// A .MES file split into its text blocks in one pass.
#include "hostfiles/mesfile.h"

#include <cctype>
#include <memory>

#include "hostfiles/mestext.h"
#include "platform/file.h"

namespace vx {
namespace {

constexpr size_t kBlock = 1 << 20;

// Adds one line (without its line end) to the scan: a marker line opens a
// block, anything else joins the open block or the leading lines.
void AddLine(MesScan& scan, std::string&& line, int64_t offset, int fileNumber) {
  if (IsMarkerLine(line)) {
    MesBlock b;
    b.digit = line.size() > 4 ? line[4] : '\0';
    b.number = MessageOfSlot(fileNumber, b.digit);
    b.offset = offset;
    b.markerLine = std::move(line);
    scan.blocks.push_back(std::move(b));
  } else if (scan.blocks.empty()) {
    scan.leading.push_back(std::move(line));
  } else {
    scan.blocks.back().lines.push_back(std::move(line));
  }
}

// Splits readable text (everything before a byte 26) into lines.
struct Splitter {
  MesScan& scan;
  int fileNumber;
  std::string line;
  int64_t lineStart = 0;
  int64_t pos = 0;

  void Feed(std::string_view bytes) {
    for (char c : bytes) {
      ++pos;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AddLine(scan, std::move(line), lineStart, fileNumber);
        line.clear();
        lineStart = pos;
      } else {
        line.push_back(c);
      }
    }
  }
  void Finish() {
    if (pos > lineStart) {
      scan.lastLineUnended = true;
      AddLine(scan, std::move(line), lineStart, fileNumber);
    }
  }
};

}  // namespace

int MessageOfSlot(int fileNumber, char digit) {
  if (digit < '0' || digit > '9') return 0;
  return (fileNumber - 1) * 10 + (digit - '0') + 1;
}

int FileNumberOfName(std::string_view name) {
  if (name.size() != 9 || name[5] != '.') return 0;
  std::string ext(name.substr(6));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext != "MES") return 0;
  int n = 0;
  for (size_t i = 0; i < 5; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

MesScan ScanMesBytes(std::string_view bytes, int fileNumber) {
  MesScan scan;
  scan.length = int64_t(bytes.size());
  size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) {
    scan.eofAt = int64_t(eof);
    const size_t data = bytes.find_first_not_of('\x1a', eof);
    if (data != std::string_view::npos) scan.hiddenBytes = int64_t(bytes.size() - data);
    bytes = bytes.substr(0, eof);
  }
  Splitter s{scan, fileNumber, {}, 0, 0};
  s.Feed(bytes);
  s.Finish();
  return scan;
}

MesScan ScanMesFile(std::string_view mesHostPath, int fileNumber, const Env& env) {
  HostFile f = HostFile::Open(mesHostPath, Access::TextInputDenyWrite, env);
  MesScan scan;
  scan.length = f.Length();
  Splitter s{scan, fileNumber, {}, 0, 0};
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kBlock]);
  int64_t at = 0;
  // One read per block; a short read is the end of the file, so a file
  // smaller than a block costs one read call.
  for (;;) {
    size_t got = f.ReadOnce(at, std::span<uint8_t>(buf.get(), kBlock));
    if (got == 0) break;
    std::string_view chunk(reinterpret_cast<const char*>(buf.get()), got);
    const size_t eof = scan.eofAt < 0 ? chunk.find('\x1a') : 0;
    if (scan.eofAt < 0 && eof == std::string_view::npos) {
      s.Feed(chunk);
    } else {
      // Past the mark only the first byte that is not a byte 26 is looked for.
      if (scan.eofAt < 0) {
        scan.eofAt = at + int64_t(eof);
        s.Feed(chunk.substr(0, eof));
      }
      const size_t data = chunk.find_first_not_of('\x1a', eof);
      if (data != std::string_view::npos) {
        scan.hiddenBytes = scan.length - (at + int64_t(data));
        break;
      }
    }
    at += int64_t(got);
    if (got < kBlock) break;
  }
  f.Close();
  s.Finish();
  return scan;
}

}  // namespace vx
