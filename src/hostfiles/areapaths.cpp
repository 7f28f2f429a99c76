// The paths of an area's files, from its directory.
#include "hostfiles/areapaths.h"

#include "hostfiles/mestext.h"

namespace vx {
namespace {

// "00042" for 42; numbers from 10000 on are written as they are.
std::string FiveDigits(int n) {
  std::string digits = std::to_string(n);
  if (n >= 0 && digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

}  // namespace

AreaPaths AreaPaths::Of(const AreaEntry& area) { return AreaPaths(AreaDirectory(area)); }

AreaPaths AreaPaths::OfMessageCtl(std::string_view ctlFile) {
  const size_t slash = ctlFile.find_last_of("\\/");
  return AreaPaths(std::string(ctlFile.substr(0, slash == std::string_view::npos ? 0 : slash)));
}

std::string AreaPaths::InGtmsgs(std::string_view name) const {
  return Gtmsgs() + "\\" + std::string(name);
}

std::string AreaPaths::Mes(int n) const { return InGtmsgs(MesFileName(n)); }

std::string AreaPaths::Draft(int n) const { return InGtmsgs(FiveDigits(n) + ".TMP"); }

std::string AreaPaths::KeptDraft(int n, int k) const {
  return InGtmsgs(FiveDigits(n) + ".T" + (k < 10 ? "0" : "") + std::to_string(k));
}

}  // namespace vx
