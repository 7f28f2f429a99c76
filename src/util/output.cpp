// Output files outside the host tree, written whole or not at all.
#include "util/output.h"

#include "ops/hosttree.h"

namespace vx::util {

OutputFile::OutputFile(const std::string& path, const Host& host) : file_(path) {
  const std::string refused =
      ops::OutputRefusal(path, file_.Target(), file_.Directory(), ops::HostTree(host.paths, host.areas, host.env));
  if (!refused.empty()) throw Refusal(refused);
  file_.Create();
}

}  // namespace vx::util
