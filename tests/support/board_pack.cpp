// The board's pack: message.ctl and every text file written anew.
#include "board_pack.h"

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "area_files.h"
#include "hostfiles/mesfile.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "mesfiles.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int PackArea(const fs::path& areaDir) {
  const fs::path gtmsgs = areaDir / "GTMSGS";
  const std::string ctl = ReadAll(areaDir / "message.ctl");
  // Without a whole header record there is no number base, so nothing is touched.
  if (ctl.size() < MsgHeader::kSize) return 0;
  const std::vector<MsgHeader> recs = RecordsOf(ctl);
  const int base = recs[0].MsgNum;
  std::map<int, int> renumbered;  // old number -> new number
  std::vector<MsgHeader> kept;
  for (size_t i = 1; i < recs.size(); ++i) {
    if (recs[i].Deleted == 1) continue;
    // kept.size() is read before the push, so the first live message gets base + 1. With base 100
    // and 102 killed out of 101, 102 and 103, 101 stays and 103 becomes 102.
    renumbered[recs[i].MsgNum] = base + int(kept.size()) + 1;
    kept.push_back(recs[i]);
  }
  // The header record is in recs but never in kept, hence the 1 taken off.
  const int removed = int(recs.size() - 1 - kept.size());

  // The text of each live message, by its old number, from the files as they are.
  std::map<int, std::vector<std::string>> texts;
  std::vector<fs::path> oldFiles;
  // All the texts are gathered before anything is written, because a file about to be rewritten
  // may still hold the old text of another message.
  for (const auto& e : fs::directory_iterator(gtmsgs)) {
    const int file = FileNumberOfName(e.path().filename().string());
    if (file == 0) continue;
    oldFiles.push_back(e.path());
    for (const TextBlock& b : ScanMesBytes(ReadAll(e.path()), file).blocks)
      if (renumbered.count(b.number) && !texts.count(b.number)) texts[b.number] = b.lines;
  }
  std::map<std::string, std::string> files;  // file name -> new bytes
  std::string out = ctl.substr(0, MsgHeader::kSize);
  // Maps an old number to its new one; 0, a killed message or an unknown number gives 0.
  auto follow = [&](int16_t link) -> int16_t {
    auto it = renumbered.find(link);
    return link == 0 || it == renumbered.end() ? 0 : int16_t(it->second);
  };
  for (MsgHeader h : kept) {
    // The old number must be saved before MsgNum changes, since texts is keyed by it.
    const int old = h.MsgNum;
    h.MsgNum = int16_t(renumbered[old]);
    h.Reply1 = follow(h.Reply1);
    h.Reply2 = follow(h.Reply2);
    h.Reply3 = follow(h.Reply3);
    h.OrigMsg = follow(h.OrigMsg);
    std::array<uint8_t, MsgHeader::kSize> b{};
    EncodeMsgHeader(h, b);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    // Blocks are appended because several messages can share a file name. A message whose text was
    // not found keeps its record but gets no block.
    if (auto t = texts.find(old); t != texts.end() && HasTextFile(h.MsgNum))
      files[MesFileName(h.MsgNum)] += TextBlockBytes(h.MsgNum, t->second, false);
  }
  // Only files whose names gave a file number are candidates, so other files in GTMSGS stay.
  for (const fs::path& p : oldFiles)
    if (!files.count(p.filename().string())) fs::remove(p);
  for (const auto& [name, bytes] : files) WriteAll(gtmsgs / name, bytes);
  WriteAll(areaDir / "message.ctl", out);
  return removed;
}

}  // namespace vx::test
