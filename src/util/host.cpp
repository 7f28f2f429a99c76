// What vx-util's commands share about the host: the command's clock and the
// areas named on the command line.
#include <cctype>

#include "platform/error.h"
#include "util/util.h"

namespace vx::util {

DateTime NowOf(const Io& io) {
  if (io.clock) return io.clock->Now();
  SystemClock system;
  return system.Now();
}

int ResolveArea(const Host& host, std::string_view arg) {
  if (arg.empty()) throw UsageError("no area given");
  bool digits = true;
  for (char c : arg) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits && arg.size() <= 3) {
    int n = std::stoi(std::string(arg));
    if (n >= 1 && n <= int(host.areas.size())) return n;
    if (arg.size() != 2) throw UsageError("no area " + std::string(arg));
  }
  // A tag is compared as the area menu shows it: two characters, blanks kept.
  std::string want(arg);
  for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::vector<int> hits;
  for (size_t i = 0; i < host.areas.size(); ++i) {
    std::string tag = RTrim(host.areas[i].Tag);
    for (char& c : tag) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (tag == want) hits.push_back(int(i + 1));
  }
  if (hits.size() == 1) return hits[0];
  if (hits.empty()) throw UsageError("no area " + std::string(arg));
  std::string list;
  for (int h : hits) list += (list.empty() ? "" : ", ") + std::to_string(h);
  throw UsageError("tag " + std::string(arg) + " names several areas: " + list);
}

}  // namespace vx::util
