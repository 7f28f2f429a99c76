// The tests' view of a message area's files, on the record codecs (the
// tests of those codecs read the bytes themselves).
#include "area_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "hostfiles/mestext.h"
#include "mesfiles.h"
#include "testfiles.h"

namespace vx::test {

// The division drops a trailing partial record: two records and five stray bytes count as 2, and
// empty bytes count as 0.
size_t RecordCount(std::string_view ctl) { return ctl.size() / MsgHeader::kSize; }

MsgHeader RecordAt(std::string_view ctl, size_t i) {
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with a
  // default header and must cope with one.
  if (i >= RecordCount(ctl)) {
    ADD_FAILURE() << "message.ctl of " << ctl.size() << " bytes holds no whole record " << i;
    return {};
  }
  std::array<uint8_t, MsgHeader::kSize> b{};
  std::copy_n(ctl.begin() + long(i * MsgHeader::kSize), MsgHeader::kSize, b.begin());
  return DecodeMsgHeader(b);
}

std::vector<MsgHeader> RecordsOf(std::string_view ctl) {
  std::vector<MsgHeader> v;
  for (size_t i = 0; i < RecordCount(ctl); ++i) v.push_back(RecordAt(ctl, i));
  return v;
}

// Works on a copy, so the caller's bytes stay as they were. With an index out of range the copy
// comes back unedited and the test is marked failed.
std::string WithRecord(std::string_view ctl, size_t i, const MsgHeader& h) {
  std::string out(ctl);
  if (i >= RecordCount(ctl)) {
    ADD_FAILURE() << "message.ctl of " << ctl.size() << " bytes holds no whole record " << i;
    return out;
  }
  const auto b = Encode(h);
  std::copy(b.begin(), b.end(), out.begin() + long(i * MsgHeader::kSize));
  return out;
}

std::string CtlPath(std::string_view areaDir) { return std::string(areaDir) + "\\message.ctl"; }

std::string MesPathOf(std::string_view areaDir, int n) {
  return std::string(areaDir) + "\\GTMSGS\\" + MesFileName(n);
}

std::string CtlBytes(const mkhost::HostTree& tree, std::string_view areaDir) {
  return tree.ReadBytes(CtlPath(areaDir));
}

size_t RecordCount(const mkhost::HostTree& tree, std::string_view areaDir) {
  return RecordCount(CtlBytes(tree, areaDir));
}

MsgHeader ReadRecord(const mkhost::HostTree& tree, std::string_view areaDir, size_t i) {
  return RecordAt(CtlBytes(tree, areaDir), i);
}

// Reads, patches and rewrites the whole file. If record i is not there, the failure is noted and
// the same bytes are written back.
void WriteRecord(mkhost::HostTree& tree, std::string_view areaDir, size_t i, const MsgHeader& h) {
  tree.WriteBytes(CtlPath(areaDir), WithRecord(CtlBytes(tree, areaDir), i, h));
}

// An index out of range does not keep edit from running: it gets the default header from
// ReadRecord, and WriteRecord then leaves the bytes as they were.
void EditRecord(mkhost::HostTree& tree, std::string_view areaDir, size_t i,
                const std::function<void(MsgHeader&)>& edit) {
  MsgHeader h = ReadRecord(tree, areaDir, i);
  edit(h);
  WriteRecord(tree, areaDir, i, h);
}

// The edits gather in one string and reach the file in a single write after the last record, so
// edit still sees the old file if it reads the tree.
void EditRecords(mkhost::HostTree& tree, std::string_view areaDir,
                 const std::function<void(MsgHeader&, size_t)>& edit) {
  std::string ctl = CtlBytes(tree, areaDir);
  // Starts at 1 because record 0 describes the area, not a message.
  for (size_t i = 1; i < RecordCount(ctl); ++i) {
    MsgHeader h = RecordAt(ctl, i);
    edit(h, i);
    ctl = WithRecord(ctl, i, h);
  }
  tree.WriteBytes(CtlPath(areaDir), ctl);
}

std::optional<std::vector<std::string>> ReadBlock(const mkhost::HostTree& tree,
                                                  std::string_view areaDir, int n) {
  const std::string mes = MesPathOf(areaDir, n);
  // A missing text file is an ordinary answer here, not a failure of the test.
  if (!std::filesystem::is_regular_file(tree.Native(mes))) return std::nullopt;
  for (const TextBlock& b : ScanMesBytes(tree.ReadBytes(mes), FileNumber(n)).blocks)
    if (b.number == n) return b.lines;
  return std::nullopt;
}

UserMsgRecord ReadPointer(const mkhost::HostTree& tree, std::string_view areaDir, size_t i) {
  const std::string bytes = tree.ReadBytes(std::string(areaDir) + "\\user_msg.ctl");
  // Record i ends at (i + 1) * kSize, so record 2 needs at least three records' worth of bytes.
  if (bytes.size() < (i + 1) * UserMsgRecord::kSize) {
    ADD_FAILURE() << "user_msg.ctl of " << bytes.size() << " bytes holds no whole record " << i;
    return {};
  }
  std::array<uint8_t, UserMsgRecord::kSize> b{};
  std::copy_n(bytes.begin() + long(i * UserMsgRecord::kSize), UserMsgRecord::kSize, b.begin());
  return DecodeUserMsgRecord(b);
}

// Keys are paths as the iterator builds them from root, so two snapshots compare only when root is
// spelled the same way. Root itself gets no entry.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string p = e.path().string();
    // The link test must come first: is_regular_file follows links, so a link to a file would
    // otherwise be recorded as that file's bytes.
    if (e.is_symlink()) s[p] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) s[p] = Slurp(p);
    else s[p] = e.is_directory() ? "<dir>" : "<other>";
  }
  return s;
}

std::string RowOf(const Screen& s, int row) {
  std::string t = s.RowText(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

Env ShortLockWait(Env env) {
  env.Set("VX_LOCK_WAIT", kShortLockWait);
  return env;
}

}  // namespace vx::test
