// Message text files: naming from the message number, finding, appending
// and removing the block of one message.
#include "hostfiles/mestext.h"

#include <vector>

#include "platform/dirops.h"
#include "platform/file.h"
#include "platform/error.h"
#include "platform/textfile.h"

namespace vx {
namespace {

constexpr std::string_view kMarkerStart = "\x18SOM";
constexpr size_t kCtlNameLength = 11;  // "message.ctl"

// The directory part of a host path, with its closing separator ("" when the
// path names a bare file).
std::string DirectoryOf(std::string_view path) {
  size_t s = path.find_last_of("\\/");
  return s == std::string_view::npos ? std::string() : std::string(path.substr(0, s + 1));
}

// True when the line opens the block of n (its first five characters are
// n's StartMarker; anything after the fifth is ignored).
bool OpensBlock(std::string_view line, const std::string& marker) {
  return line.substr(0, marker.size()) == marker;
}

}  // namespace

// The system takes the last character of the decimal text of n - 1, so 0
// gives "-1" and the digit 1.
char SlotDigit(int n) {
  std::string t = std::to_string(n - 1);
  return t.back();
}

// n div 10 + 1, except when the slot digit is 9 (the tenth of a group).
int FileNumber(int n) {
  return SlotDigit(n) == '9' ? n / 10 : n / 10 + 1;
}

std::string MesFileName(int n) {
  std::string f = std::to_string(FileNumber(n));
  if (f.size() < 5) f.insert(0, 5 - f.size(), '0');
  return f + ".MES";
}

std::string StartMarker(int n) {
  return std::string(kMarkerStart) + SlotDigit(n);
}

bool IsMarkerLine(std::string_view line) {
  return line.substr(0, kMarkerStart.size()) == kMarkerStart;
}

// A control-file path shorter than "message.ctl" cannot be cut: the host
// raises illegal function call (5) there.
std::string GtmsgsDir(std::string_view ctlFile) {
  if (ctlFile.size() < kCtlNameLength) throw RuntimeError(err::kIllegalFunction);
  return std::string(ctlFile.substr(0, ctlFile.size() - kCtlNameLength)) + "GTMSGS";
}

std::string MesPath(std::string_view ctlFile, int n) {
  return GtmsgsDir(ctlFile) + "\\" + MesFileName(n);
}

bool MsgSomName(int n, std::string& fileName, int& slot) {
  if (!HasTextFile(n)) return false;
  fileName = MesFileName(n);
  slot = SlotDigit(n) - '0';
  return true;
}

// Only the first block of n is delivered; its text ends at the next marker
// line of any digit, or at the end of the file (byte 26 included).
bool FindTextBlock(std::string_view mesHostPath, int n, const Env& env,
                   const std::function<void(const std::string&)>& line, Access access) {
  TextReader in = TextReader::Open(mesHostPath, access, env);
  const std::string marker = StartMarker(n);
  std::string head;
  while (!in.Eof()) {
    in.ReadLineHead(head, marker.size());
    if (OpensBlock(head, marker)) {
      while (!in.Eof()) {
        std::string l = in.ReadLine();
        if (IsMarkerLine(l)) break;
        line(l);
      }
      return true;
    }
  }
  return false;
}

// The original stays open, exclusive, while the copy "mesfil.tmp" is
// written beside it and renamed over it: at every moment the directory holds
// either the old file or the new one. (The host deletes the .MES file first
// and renames afterwards, which loses the texts of ten messages when it is
// stopped in between.)
void RemoveTextBlock(std::string_view mesHostPath, int n, const Env& env) {
  TextReader in = TextReader::Open(mesHostPath, Access::TextInputExclusive, env);
  const std::string digit(1, SlotDigit(n));
  const std::string copy = DirectoryOf(mesHostPath) + "mesfil.tmp";
  ReplaceThroughCopy(mesHostPath, copy, env,
                     [&](TextWriter& out) { CopyWithoutBlocks(in, out, digit); });
  in.Close();
}

// Each line comes in parts of one block at most; the first part decides
// (a marker's five characters are always in it).
void CopyWithoutBlocks(TextReader& in, TextWriter& out, std::string_view digits) {
  constexpr size_t kPart = 64 * 1024;
  bool skipping = false;
  std::string part;
  while (!in.Eof()) {
    bool ended = in.ReadLinePart(part, kPart);
    const bool marker = IsMarkerLine(part);
    const bool removed = marker && part.size() > kMarkerStart.size() &&
                         digits.find(part[kMarkerStart.size()]) != std::string_view::npos;
    if (removed) {
      skipping = true;
    } else if (marker) {
      skipping = false;
    }
    const bool keep = !skipping;
    for (;;) {
      if (keep) out.Write(part);
      if (ended) break;
      ended = in.ReadLinePart(part, kPart);
    }
    if (keep) out.Write("\r\n");
  }
}

// The board may append to the same file: the open is exclusive and signals
// are held off so a block is never left half written.
int64_t AppendTextBlock(std::string_view mesHostPath, int n, const std::vector<std::string>& lines,
                        const Env& env) {
  SignalHold hold;
  TextWriter out = TextWriter::Open(mesHostPath, Access::TextAppend, env);
  const int64_t before = out.File().Length();
  try {
    out.WriteLine(StartMarker(n));
    for (const std::string& l : lines) out.WriteLine(l);
    out.Flush();
  } catch (const RuntimeError&) {
    // Half a block would join the next block appended for this number.
    out.File().Truncate(before);
    throw;
  }
  out.Close();
  return before;
}

// The whole file is read in blocks for byte 26: a .MES file holds ten
// messages, and a mark in its middle must be found wherever it is.
MesEnd ExamineMesEnd(const HostFile& mes) {
  MesEnd end;
  end.length = mes.Length();
  end.appendAt = end.length;
  std::vector<uint8_t> block(64 * 1024);
  int64_t firstMark = -1;
  for (int64_t at = 0; at < end.length;) {
    size_t got = mes.ReadSome(at, block);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      if (block[i] == 26) {
        if (firstMark < 0) firstMark = at + int64_t(i);
      } else if (firstMark >= 0) {
        end.hiddenData = true;
        return end;
      }
    }
    at += int64_t(got);
  }
  if (firstMark >= 0) end.appendAt = firstMark;
  if (end.appendAt > 0) {
    uint8_t last = 0;
    mes.ReadAt(end.appendAt - 1, std::span(&last, 1));
    end.needsLineEnd = last != '\n';
  }
  return end;
}

std::string TextBlockBytes(int n, const std::vector<std::string>& lines, bool lineEndFirst) {
  std::string bytes;
  if (lineEndFirst) bytes += "\r\n";
  bytes += StartMarker(n) + "\r\n";
  for (const std::string& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace vx
