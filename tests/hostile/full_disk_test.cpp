// A full disk under the screens that write: saves, replies, kills, sticky
// toggles, received marks and pointers. The disk is a small tmpfs filled up
// to a few pages when the suite may mount one, and a file size limit (writes
// past it fail as on a full disk) otherwise and in any case. Allowed: the
// screens and the system's reports; message.ctl stays whole records, every
// live message keeps its text, no working copy is left behind, and vx-util
// check finds no error in the areas afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "area_files.h"
#include "hostile_host.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The text of every live message of the area, by number.
std::map<int, std::vector<std::string>> LiveTexts(const fs::path& areaDir) {
  std::map<int, std::vector<std::string>> texts;
  const std::string ctl = Read(areaDir / "message.ctl");
  const std::vector<MsgHeader> recs = test::RecordsOf(ctl);
  for (size_t i = 1; i < recs.size(); ++i) {
    const MsgHeader& m = recs[i];
    if (m.Deleted != 1) texts[m.MsgNum] = BlockLines(areaDir, m.MsgNum);
  }
  return texts;
}

// What the full disk may not do to the area.
std::string Damage(const fs::path& areaDir, const std::map<int, std::vector<std::string>>& before) {
  std::string out;
  const auto after = LiveTexts(areaDir);
  for (const auto& [n, lines] : after) {
    auto it = before.find(n);
    if (it != before.end() && it->second != lines)
      out += "message " + std::to_string(n) + " lost text\n";
  }
  if (fs::file_size(areaDir / "message.ctl") % 128 != 0)
    out += "message.ctl is not whole records\n";
  for (const char* name : {"mesfil.tmp", "tempfile.vx"})
    if (fs::exists(areaDir / "GTMSGS" / name)) out += std::string(name) + " left behind\n";
  return out;
}

std::vector<const VisitSpec*> WritingVisits() {
  std::vector<const VisitSpec*> v;
  for (const VisitSpec& s : Visits())
    if (!s.readOnly) v.push_back(&s);
  return v;
}

// One visit on the tree: an allowed outcome and no damage to area 1.
void CheckVisit(const mkhost::HostTree& tree, const VisitSpec& v, const VisitOptions& opt) {
  const fs::path area = tree.Native("C:\\GT\\MSG1");
  const auto before = LiveTexts(area);
  const Outcome o = RunVisit(tree.MakeEnv(), v.tail, v.keys, opt);
  ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
  EXPECT_EQ(Damage(area, before), "") << o.Describe();
  EXPECT_EQ(CheckErrors(tree.MakeEnv(), {"1", "2"}), "") << o.Describe();
}

// Writes past a file size limit fail with "file too large", which the system
// reports as a full disk. The limits fall before, inside and after the
// sizes of the files a save or a kill writes; 3,400 bytes falls inside the
// record a save appends to message.ctl.
TEST(FullDisk, WritesPastAFileSizeLimit) {
  for (long limit : {1L, 200L, 600L, 1200L, 2000L, 3328L, 3400L, 4000L}) {
    for (const VisitSpec* v : WritingVisits()) {
      SCOPED_TRACE(v->name + " with files limited to " + std::to_string(limit) + " bytes");
      HostileHost h;
      VisitOptions opt;
      opt.fileSizeLimit = limit;
      CheckVisit(h.tree, *v, opt);
    }
  }
}

// A tmpfs of 512 KiB holding the host, filled until only `pages` pages of
// 4 KiB are free.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    fs::create_directories(where_);
    mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=512k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // Fills the disk, then frees pages pages of the filler.
  void LeaveFree(int pages) {
    const fs::path filler = where_ / "filler";
    {
      std::ofstream f(filler, std::ios::binary);
      const std::string block(4096, 'f');
      while (f.write(block.data(), long(block.size())) && f.flush()) {
      }
    }
    const auto size = fs::file_size(filler);
    fs::resize_file(filler, size > uintmax_t(pages) * 4096 ? size - uintmax_t(pages) * 4096 : 0);
  }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FullDisk, SmallTmpfsFilledToAFewPages) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (int pages : {0, 1, 2, 3, 5, 8}) {
    for (const VisitSpec* v : WritingVisits()) {
      SCOPED_TRACE(v->name + " with " + std::to_string(pages) + " pages free");
      test::TempDir base;
      SmallDisk disk(base.Path() / "disk");
      if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
      HostileHost h;  // built in its own directory, then copied onto the disk
      fs::copy(h.dir.Path(), base.Path() / "disk", fs::copy_options::recursive);
      mkhost::HostTree onDisk(base.Path() / "disk");
      disk.LeaveFree(pages);
      CheckVisit(onDisk, *v, VisitOptions{});
    }
  }
}

// Fills the disk holding dir, as another program would.
void FillDisk(const fs::path& dir) {
  std::ofstream f(dir / "filler2", std::ios::binary);
  const std::string block(4096, 'f');
  while (f.write(block.data(), long(block.size())) && f.flush()) {
  }
}

// The disk fills while the save is under way, after the text file was opened
// for its block: the save reports the full disk, and once there is room
// again the next save's text is found whole.
// Regression: the append kept the part of the block the disk took: after
// "Error# 61 SaveTheMessage" 00003.MES ended with the marker of 26 and three
// bytes of its border line, no line end, and the next save of 26 appended its
// marker right after them, so message 26's text started with the line
// "\xC9\xCD\xCD\x18SOM5" instead of its border. A failed append now leaves the
// text file as it was.
TEST(FullDisk, HalfWrittenBlockOfAFailedSaveJoinsTheNextMessage) {
  if (!IsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  test::TempDir base;
  SmallDisk disk(base.Path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
  {
    HostileHost h;
    // Message 26's file (00003.MES) ends 10 bytes before a page boundary, so
    // its block needs a page the full disk no longer has.
    std::string mes = h.Get(h.Mes(26));
    h.Put(h.Mes(26), mes + std::string(4096 - 10 - mes.size() - 2, 'p') + "\r\n");
    fs::copy(h.dir.Path(), base.Path() / "disk", fs::copy_options::recursive);
  }
  mkhost::HostTree tree(base.Path() / "disk");
  const fs::path area = tree.Native("C:\\GT\\MSG1");
  const VisitSpec* entry = nullptr;
  for (const VisitSpec& v : Visits())
    if (v.name == "new-message") entry = &v;
  ASSERT_NE(entry, nullptr);
  const fs::path root = base.Path() / "disk";
  const Outcome full = RunVisit(tree.MakeEnv(), entry->tail, [&](test::TestProgram& p) {
    entry->keys(p);
    p.backend.onKey = [root](const Screen& s, const std::string& key) {
      if (key == "s" && s.Dump().find("Hdr edit; Msg edit") != std::string::npos) FillDisk(root);
    };
  });
  ASSERT_TRUE(AllowedOutcome(full)) << full.Describe();
  EXPECT_NE(ReportLine(full.screen).find("Error# 61"), std::string::npos) << full.Describe();
  fs::remove(root / "filler2");

  VisitOptions opt;
  opt.editorText = [](int) { return std::string("Second save\r\n"); };
  const Outcome again = RunVisit(tree.MakeEnv(), entry->tail, entry->keys, opt);
  ASSERT_TRUE(AllowedOutcome(again)) << again.Describe();
  const std::vector<std::string> lines = BlockLines(area, 26);
  ASSERT_FALSE(lines.empty()) << "message 26 has no text";
  EXPECT_EQ(lines.front(), "\xC9" + std::string(77, '\xCD') + "\xBB")
      << "the block does not start with its border";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Second save"), 1);
  EXPECT_EQ(CheckErrors(tree.MakeEnv(), {"1", "2"}), "");
}

}  // namespace
}  // namespace vx::hostile
