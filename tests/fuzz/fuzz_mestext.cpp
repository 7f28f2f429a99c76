// The kill on a real area: message.ctl holds the record of message n, its
// .MES file the input. The reader's find delivers the first block of n
// without changing the file; the kill marks the record and rewrites the file
// as exactly the lines outside every block of n, each with CR LF, followed
// by everything from the first byte 26 on as it was; the other messages'
// texts are as they were and no copy is left behind.
// Input: two bytes choose n (1 to 32767), the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "ops/kill.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace {

namespace fs = std::filesystem;

// A scratch area directory with its GTMSGS directory for the whole run
// (tmpfs when there is one).
const fs::path& AreaDir() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("vx-fuzz-mes-" + std::to_string(getpid()));
    fs::create_directories(d / "GTMSGS");
    return d;
  }();
  return dir;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// message.ctl: the area header record (NumberBase 0) and one live record of n.
std::string Ctl(int n) {
  std::string bytes(2 * vx::MsgHeader::kSize, '\0');
  vx::MsgHeader h{};
  h.MsgNum = int16_t(n);
  vx::EncodeMsgHeader(h, std::span<uint8_t, vx::MsgHeader::kSize>(
                             reinterpret_cast<uint8_t*>(bytes.data()) + vx::MsgHeader::kSize,
                             vx::MsgHeader::kSize));
  return bytes;
}

// The file's lines as every line reader of the system sees them.
std::vector<std::string> FileLines(const std::string& path) {
  vx::TextReader in = vx::TextReader::OpenNative(path, vx::Access::TextInputCompat);
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  return lines;
}

// The lines of the first block of n, whole; false when there is none.
bool Find(const std::string& path, int n, std::vector<std::string>& out) {
  out.clear();
  vx::MesReader mes(path, vx::Access::TextInputDenyWrite, vx::Env());
  if (!mes.FindBlock(n)) return false;
  vx::MesLine l;
  while (mes.ReadBlockLine(l, std::numeric_limits<size_t>::max())) out.push_back(l.text);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int n = 1 + (data[0] | (data[1] << 8)) % 32767;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string ctl = (AreaDir() / "message.ctl").string();
  const std::string path = (AreaDir() / "GTMSGS" / vx::MesFileName(n)).string();
  WriteAll(ctl, Ctl(n));
  WriteAll(path, content);

  const std::vector<std::string> before = FileLines(path);
  auto opens = [&](const std::string& l) { return vx::OpensBlockOf(l, n); };

  // Lines outside every block of n: a block runs from its marker up to, not
  // including, the next marker line that does not open another block of n.
  std::string kept;
  bool inBlock = false;
  for (const std::string& l : before) {
    if (opens(l))
      inBlock = true;
    else if (inBlock && vx::IsMarkerLine(l))
      inBlock = false;
    if (!inBlock) kept += l + "\r\n";
  }
  const size_t mark = content.find('\x1a');
  const std::string hidden = mark == std::string::npos ? "" : content.substr(mark);

  std::vector<std::string> found;
  bool had = Find(path, n, found);
  FUZZ_CHECK(ReadAll(path) == content);  // the find only reads
  FUZZ_CHECK(had == std::any_of(before.begin(), before.end(), opens));
  FUZZ_CHECK(found.size() <= before.size());

  // The other slot digits' first blocks, to compare after the kill.
  std::vector<std::vector<std::string>> others(10);
  std::vector<bool> otherHad(10);
  // Only digits whose marker the file holds; the others find nothing anyway.
  auto present = [&](int m) { return content.find(vx::StartMarker(m)) != std::string::npos; };
  for (int d = 0; d < 10; ++d) {
    int m = n - (n - 1) % 10 + d;  // same file group, slot d
    if (m < 1 || m == n || !present(m)) continue;
    otherHad[d] = Find(path, m, others[d]);
  }

  const vx::ops::KillReport r = vx::ops::KillMessages(ctl, {n}, vx::Env());
  FUZZ_CHECK(r.outcomes.size() == 1 && r.outcomes[0].status == vx::ops::KillStatus::Killed);
  FUZZ_CHECK(r.filesRewritten == 1);
  FUZZ_CHECK(ReadAll(ctl)[vx::MsgHeader::kSize] == 1);  // Deleted
  FUZZ_CHECK(!fs::exists(AreaDir() / "GTMSGS" / "mesfil.tmp"));
  FUZZ_CHECK(ReadAll(path) == kept + hidden);
  FUZZ_CHECK(!Find(path, n, found));
  for (int d = 0; d < 10; ++d) {
    int m = n - (n - 1) % 10 + d;
    if (m < 1 || m == n || !present(m)) continue;
    std::vector<std::string> now;
    FUZZ_CHECK(Find(path, m, now) == otherHad[d]);
    FUZZ_CHECK(now == others[d]);
  }
  fs::remove(path);
  return 0;
}
