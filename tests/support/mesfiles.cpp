// The tests' .MES helpers, on the program's reader and the kill's copy.
#include "mesfiles.h"

#include <fstream>
#include <limits>

#include "harness.h"
#include "hostfiles/mestext.h"
#include "platform/dirops.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/textfile.h"

namespace vx::test {

// Gives tests .MES data through the program's own writer, copier and reader, so they follow the
// same format as the program. Appending, removing and finding work on a host path, while
// ScanMesBytes first puts its bytes in a temporary file so that MesReader can parse them too.
// kWhole is the length limit handed to the reader, the largest size_t, so that lines come back
// whole.
constexpr size_t kWhole = std::numeric_limits<size_t>::max();

int64_t AppendTextBlock(std::string_view mesHostPath, int n, const std::vector<std::string>& lines,
                        const Env& env) {
  // Declared before the writer, so it is let go only after the writer has been destroyed.
  SignalHold hold;
  TextWriter out = TextWriter::Open(mesHostPath, Access::TextAppend, env);
  // Taken before the first write: it is both the point to cut back to after a failure and the
  // returned offset of the new block.
  const int64_t before = out.File().Length();
  try {
    out.WriteLine(StartMarker(n));
    for (const std::string& l : lines) out.WriteLine(l);
    // Flushed inside the try, so that an error it throws also takes the block back.
    out.Flush();
  } catch (const RuntimeError&) {
    out.File().Truncate(before);
    throw;
  }
  out.Close();
  return before;
}

void RemoveTextBlock(std::string_view mesHostPath, int n, const Env& env) {
  TextReader in = TextReader::Open(mesHostPath, Access::TextInputExclusive, env);
  const std::string path(mesHostPath);
  // Either separator counts: C:\GT\MSG1\x.mes gives C:\GT\MSG1\mesfil.tmp, and a bare name gives
  // mesfil.tmp alone.
  const size_t slash = path.find_last_of("\\/");
  const std::string copy = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "mesfil.tmp";
  const std::string digit(1, SlotDigit(n));
  ReplaceThroughCopy(mesHostPath, copy, env,
                     [&](TextWriter& out) { CopyWithoutBlocks(in, out, digit); });
  in.Close();
}

bool FindTextBlock(std::string_view mesHostPath, int n, const Env& env,
                   const std::function<void(const std::string&)>& line, Access access) {
  MesReader mes(mesHostPath, access, env);
  if (!mes.FindBlock(n)) return false;
  MesLine l;
  while (mes.ReadBlockLine(l, kWhole)) line(l.text);
  return true;
}

TextScan ScanMesBytes(std::string_view bytes, int fileNumber) {
  TempDir dir;
  const std::string path = (dir.Path() / MesFileName(fileNumber)).string();
  std::ofstream(path, std::ios::binary) << bytes;
  MesReader mes(path, Access::TextInputDenyWrite, Env());
  TextScan scan;
  MesLine l;
  bool any = false;
  while (mes.ReadLine(l, kWhole)) {
    any = true;
    if (l.marker) {
      TextBlock b;
      b.digit = MarkerDigit(l.text);
      // The marker yields only a digit, so the file number is needed to get the message number.
      b.number = MessageOfSlot(fileNumber, b.digit);
      b.offset = l.offset;
      b.markerLine = l.text;
      scan.blocks.push_back(std::move(b));
    } else if (scan.blocks.empty()) {
      scan.leading.push_back(l.text);
    } else {
      scan.blocks.back().lines.push_back(l.text);
    }
  }
  // An empty file has no last line; any keeps it from being reported as unended.
  scan.lastLineUnended = any && !mes.LastLineEnded();
  scan.eofAt = mes.EndMarkAt();
  scan.hiddenBytes = mes.HiddenBytes();
  mes.Close();
  return scan;
}

}  // namespace vx::test
