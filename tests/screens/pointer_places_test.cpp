// The pointer record's place kept between the reader's steps: after each
// change the board makes to user_msg.ctl right after the program's own write
// (an append, a pack in place or through a new file, a slot before the
// user's record reused for the user's HashCode), the next store and the next
// area open find the first record with the user's HashCode, as a search from
// the start does; with nothing changed a step reads the one record.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "harness.h"
#include "hostfiles/records.h"
#include "platform/filestamp.h"
#include "reader/reader.h"

namespace vx::test {
namespace {

using mkhost::MakePointer;

constexpr int16_t kSysopHash = 1001;
constexpr const char* kArea = "C:\\GT\\MSG1";
constexpr const char* kCtl = "C:\\GT\\MSG1\\message.ctl";
constexpr const char* kPointers = "C:\\GT\\MSG1\\user_msg.ctl";

// The bytes of one pointer record (Highscan 0, so that a store of the
// pointer gives the record of the same call with the new PriorRead).
std::string Rec(int16_t hash, int16_t priorRead) {
  UserMsgRecord r = MakePointer(hash, priorRead);
  r.Highscan = 0;
  auto b = Encode(r);
  return std::string(b.begin(), b.end());
}

// user_msg.ctl of `others` callers (HashCodes 2000 on, PriorRead 7), then
// the sysop's record with PriorRead 1.
std::string PointerFile(int others) {
  std::string b;
  for (int i = 0; i < others; ++i) b += Rec(int16_t(2000 + i), 7);
  return b + Rec(kSysopHash, 1);
}

// A reader session of the sysop over a small host whose user_msg.ctl the
// test writes, with the board's changes made straight to the file.
struct PointerHost {
  SmallHost host{5};
  TestProgram p{host.tree.MakeEnv()};

  explicit PointerHost(const std::string& pointers) {
    host.tree.WriteBytes(kPointers, pointers);
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", kSysopHash, '0');
  }
  std::string Native() const { return host.tree.Native(kPointers).string(); }
  std::string Bytes() const { return host.tree.ReadBytes(kPointers); }

  void Store(int number) {
    ASSERT_TRUE(p.Call([&](Session& vx) { UpDate(vx, number, kCtl); }));
    ASSERT_FALSE(p.ended) << p.Dump();
  }
  int Open() {
    int pointer = -1;
    double count = 0;
    EXPECT_TRUE(p.Call([&](Session& vx) { GetPriorRead(vx, kCtl, pointer, count); }));
    EXPECT_FALSE(p.ended) << p.Dump();
    return pointer;
  }
  // The file system of the test tree shows every change in the stamps.
  bool Restamps() const {
    return ChangesAlwaysRestamp(PathStamp(Native())->dev);
  }
};

// Writes bytes over the file in place (the same inode), from offset on.
void WriteInPlace(const std::string& path, int64_t offset, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
  close(fd);
}

// Rewrites the whole file in place: emptied, then written (the same inode).
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
}

// Replaces the file by a new one renamed over it (a new inode).
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".new";
  std::ofstream(tmp, std::ios::binary) << bytes;
  std::filesystem::rename(tmp, path);
}

// Each change comes right after the program's own store of 5, within the
// same tick of any coarse clock. `opened` is what an area open reads right
// after the change; `want` the file after the next store of 9.
struct BoardChange {
  const char* name;
  std::function<void(const std::string& path)> change;
  int opened;
  std::string want;
};

TEST(PointerPlaces, EveryBoardChangeIsSeenByTheNextStoreAndOpen) {
  const int others = 3;
  const std::string base = PointerFile(others);  // sysop at offset 48
  const BoardChange cases[] = {
      {"append of two records, one a later record with the user's HashCode",
       [&](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << Rec(2100, 0) << Rec(kSysopHash, 33);
       },
       5,
       Rec(2000, 7) + Rec(2001, 7) + Rec(2002, 7) + Rec(kSysopHash, 9) + Rec(2100, 0) +
           Rec(kSysopHash, 33)},
      {"pack through a new file: the first two callers gone",
       [&](const std::string& path) { ReplaceByRename(path, Rec(2002, 7) + Rec(kSysopHash, 5)); },
       5, Rec(2002, 7) + Rec(kSysopHash, 9)},
      {"pack in place: the first caller gone, the file shorter",
       [&](const std::string& path) {
         RewriteInPlace(path, Rec(2001, 7) + Rec(2002, 7) + Rec(kSysopHash, 5));
       },
       5, Rec(2001, 7) + Rec(2002, 7) + Rec(kSysopHash, 9)},
      {"pack in place to the same length: the first caller gone, a new one at the end",
       [&](const std::string& path) {
         RewriteInPlace(path, Rec(2001, 7) + Rec(2002, 7) + Rec(kSysopHash, 5) + Rec(2200, 0));
       },
       5, Rec(2001, 7) + Rec(2002, 7) + Rec(kSysopHash, 9) + Rec(2200, 0)},
      {"slot before the user's record reused for the user's HashCode",
       [&](const std::string& path) { WriteInPlace(path, 16, Rec(kSysopHash, 2)); },
       2, Rec(2000, 7) + Rec(kSysopHash, 9) + Rec(2002, 7) + Rec(kSysopHash, 5)},
  };
  for (const BoardChange& c : cases) {
    SCOPED_TRACE(c.name);
    {  // the next store after the change
      PointerHost h(base);
      h.Store(4);
      h.Store(5);  // the place kept after a store
      EXPECT_EQ(h.Bytes(), PointerFile(others).substr(0, 48) + Rec(kSysopHash, 5));
      c.change(h.Native());
      h.Store(9);
      EXPECT_EQ(h.Bytes(), c.want);
      EXPECT_EQ(h.Open(), 9);
    }
    {  // the next area open after the change
      PointerHost h(base);
      h.Store(5);
      c.change(h.Native());
      const std::string changed = h.Bytes();
      EXPECT_EQ(h.Open(), c.opened);
      EXPECT_EQ(h.Bytes(), changed);  // an open reads only
      h.Store(9);
      EXPECT_EQ(h.Bytes(), c.want);
    }
  }
}

// The bytes the process has read so far, from the kernel's count.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// The bytes one store reads, averaged over ten stores after the first.
double BytesPerStore(PointerHost& h) {
  h.Store(1);
  const long long before = BytesRead();
  for (int n = 2; n <= 11; ++n) h.Store(n);
  return double(BytesRead() - before) / 10;
}

// With nothing changed between the steps, a step reads the one record of a
// file of 30,000 where the file system shows every change in the stamps;
// where it does not, every step searches from the start.
TEST(PointerPlaces, UnchangedFileReadsOneRecordWhereStampsShowEveryChange) {
  PointerHost h(PointerFile(29999));
  if (!h.Restamps()) GTEST_SKIP() << "the test tree's file system may keep a change out of the stamps";
  EXPECT_LE(BytesPerStore(h), 4096);
  EXPECT_EQ(h.Open(), 11);
  EXPECT_EQ(h.Bytes().substr(16 * 29999), Rec(kSysopHash, 11));
}

TEST(PointerPlaces, FileSystemWithoutTheGuaranteeIsSearchedEveryStep) {
  PointerHost h(PointerFile(29999));
  h.p.vx.pointerPlaces.restamps[PathStamp(h.Native())->dev] = false;
  EXPECT_GE(BytesPerStore(h), 16.0 * 30000);
  EXPECT_EQ(h.Bytes().substr(16 * 29999), Rec(kSysopHash, 11));
}

}  // namespace
}  // namespace vx::test
