// .MES text blocks on a real file: the find delivers the first block of n
// without changing the file; the removal leaves every other line in order,
// no block of n, the other messages' texts as they were, and no copy behind.
// Input: two bytes choose n (1 to 32767), the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "hostfiles/mestext.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/textfile.h"

namespace {

namespace fs = std::filesystem;

// A scratch GTMSGS directory for the whole run (tmpfs when there is one).
const fs::path& Dir() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("vx-fuzz-mes-" + std::to_string(getpid())) / "GTMSGS";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The file's lines as every line reader of the system sees them.
std::vector<std::string> FileLines(const std::string& path) {
  vx::TextReader in = vx::TextReader::OpenNative(path, vx::Access::TextInputCompat);
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  return lines;
}

// The lines of the first block of n; false when there is none.
bool Find(const std::string& path, int n, const vx::Env& env, std::vector<std::string>& out) {
  out.clear();
  return vx::FindTextBlock(path, n, env, [&](const std::string& l) { out.push_back(l); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int n = 1 + (data[0] | (data[1] << 8)) % 32767;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  const vx::Env env;
  const std::string path = (Dir() / "00001.MES").string();
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << content; }

  const std::vector<std::string> before = FileLines(path);
  const std::string marker = vx::StartMarker(n);
  auto opens = [&](const std::string& l) { return l.compare(0, 5, marker) == 0 && l.size() >= 5; };

  // Lines outside every block of n: a block runs from its marker up to, not
  // including, the next marker line that does not open another block of n.
  std::vector<std::string> kept;
  bool inBlock = false;
  for (const std::string& l : before) {
    if (opens(l))
      inBlock = true;
    else if (inBlock && vx::IsMarkerLine(l))
      inBlock = false;
    if (!inBlock) kept.push_back(l);
  }

  std::vector<std::string> found;
  bool had = Find(path, n, env, found);
  FUZZ_CHECK(ReadAll(path) == content);  // the find only reads
  FUZZ_CHECK(had == std::any_of(before.begin(), before.end(), opens));
  FUZZ_CHECK(found.size() <= before.size());

  // The other slot digits' first blocks, to compare after the removal.
  std::vector<std::vector<std::string>> others(10);
  std::vector<bool> otherHad(10);
  // Only digits whose marker the file holds; the others find nothing anyway.
  auto present = [&](int m) { return content.find(vx::StartMarker(m)) != std::string::npos; };
  for (int d = 0; d < 10; ++d) {
    int m = n - (n - 1) % 10 + d;  // same file group, slot d
    if (m < 1 || m == n || !present(m)) continue;
    otherHad[d] = Find(path, m, env, others[d]);
  }

  vx::RemoveTextBlock(path, n, env);
  FUZZ_CHECK(!fs::exists(Dir() / "mesfil.tmp"));
  const std::vector<std::string> after = FileLines(path);
  FUZZ_CHECK(after == kept);
  FUZZ_CHECK(!Find(path, n, env, found));
  for (int d = 0; d < 10; ++d) {
    int m = n - (n - 1) % 10 + d;
    if (m < 1 || m == n || !present(m)) continue;
    std::vector<std::string> now;
    FUZZ_CHECK(Find(path, m, env, now) == otherHad[d]);
    FUZZ_CHECK(now == others[d]);
  }
  return 0;
}
