// Record files: positioned reads past the end, the block-wise searches of
// user.ctl and user_msg.ctl over files larger than one 512 KiB block with
// partial last records, and the message.ctl summary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"

namespace vx {
namespace {

using namespace std::string_literals;

// A tree plus helpers to write raw record files.
struct Files {
  Files() : tree(dir.Path()) {}
  HostFile Open(const std::string& path, Access a = Access::BinaryReadDenyWrite) {
    return HostFile::Open(path, a, env);
  }
  test::TempDir dir;
  mkhost::HostTree tree;
  Env env = tree.MakeEnv();
};

const std::string kUsers = "C:\\GT\\user.ctl";
const std::string kPointers = "C:\\GT\\MSG1\\user_msg.ctl";
const std::string kCtl = "C:\\GT\\MSG1\\message.ctl";

// The bytes of one encoded record.
template <class R>
std::string Raw(const R& r) {
  auto b = Encode(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// 500 users (88,000 bytes, more than one block); "Zed Tinker" at 450 and
// "Ozzie Tinkerton" at 480 both contain TINK.
std::string ManyUsers() {
  std::string s;
  for (int i = 0; i < 500; ++i) {
    std::string name = i == 450 ? "Zed Tinker" : i == 480 ? "Ozzie Tinkerton" : "Caller " + std::to_string(i);
    s += Raw(mkhost::MakeUser(name, int16_t(i)));
  }
  return s;
}

TEST(HostfilesRecordFile, FindUserByNameTable) {
  Files f;
  // A partial last record: Deleted and the first bytes of its Name only.
  f.tree.WriteBytes(kUsers, ManyUsers() + "\0Partial Pe"s);
  HostFile u = f.Open(kUsers);
  struct Case {
    std::string search;
    std::optional<int64_t> offset;
  };
  const Case cases[] = {
      {"zed tinker", 450 * 176},
      {"Zed Tinker   ", 450 * 176},  // trailing blanks of the search removed
      {"tink", 450 * 176},           // containment; the first match wins
      {"TINKERTON", 480 * 176},
      {"caller 499", 499 * 176},
      {"partial pe", 500 * 176},     // the partial record is tested too
      {"", 0},                       // an empty search text matches the first record
      {" zed", std::nullopt},        // a leading blank is part of the search
      {"nobody here", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindUserByName(u, c.search), c.offset) << c.search;
}

// The whole 31-byte field counts, bytes after the NUL included.
TEST(HostfilesRecordFile, FindUserLooksPastTheNul) {
  Files f;
  UserRecord a = mkhost::MakeUser("Ann", 1);
  std::memcpy(a.Name.data(), "Ann\0Bob", 7);
  f.tree.WriteBytes(kUsers, Raw(mkhost::MakeUser("Carl", 2)) + Raw(a));
  HostFile u = f.Open(kUsers);
  EXPECT_EQ(FindUserByName(u, "bob"), 176);
}

// The start-up search reads record 0 before it looks at the length.
TEST(HostfilesRecordFile, FindUserInAnEmptyFileTestsOneZeroRecord) {
  Files f;
  f.tree.WriteBytes(kUsers, "");
  HostFile u = f.Open(kUsers);
  EXPECT_EQ(FindUserByName(u, ""), 0);
  EXPECT_EQ(FindUserByName(u, "NO NAME"), std::nullopt);
}

TEST(HostfilesRecordFile, FindPointerRecordOverManyBlocks) {
  Files f;
  std::string s;
  for (int i = 0; i < 5000; ++i) {  // 80,000 bytes
    UserMsgRecord r = mkhost::MakePointer(int16_t(i == 4500 || i == 4700 ? 1001 : i + 2000), 7);
    if (i == 4500) r.Deleted = 1;  // Deleted is not consulted
    s += Raw(r);
  }
  f.tree.WriteBytes(kPointers, s);
  HostFile p = f.Open(kPointers);
  UserMsgRecord found;
  EXPECT_EQ(FindPointerRecord(p, 1001, &found), 4500 * 16);
  EXPECT_EQ(found, ReadUserMsgRecord(p, 4500 * 16));  // the first of the two, Deleted set
  EXPECT_EQ(found.Deleted, 1);
  EXPECT_EQ(FindPointerRecord(p, 2000), 0);
  EXPECT_EQ(FindPointerRecord(p, 6999), 4999 * 16);
  EXPECT_EQ(FindPointerRecord(p, 0), std::nullopt);
}

// A partial last record is read zero-filled, but it is a record only when its
// HashCode is stored: the zeros past the end match nobody, HashCode 0
// included, so every match is bytes the file holds.
TEST(HostfilesRecordFile, PartialPointerRecordMatchesOnlyByAStoredHashCode) {
  struct Case {
    size_t tail;   // bytes of the third record in the file
    int16_t hash;  // the third record's HashCode
    int16_t search;
    std::optional<int64_t> want;
  } cases[] = {
      {8, 99, 0, std::nullopt},   // HashCode past the end: reads as 0, matches nobody
      {8, 99, 99, std::nullopt},
      {10, 0x0763, 0x63, std::nullopt},  // half the HashCode stored
      {11, 99, 99, 32},           // HashCode stored, the rest past the end
      {11, 0, 0, 32},
      {16, 0, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tail) + " bytes, search " + std::to_string(c.search));
    Files f;
    UserMsgRecord third = mkhost::MakePointer(c.hash, 0x0102);
    f.tree.WriteBytes(kPointers, Raw(mkhost::MakePointer(5, 1)) + Raw(mkhost::MakePointer(6, 1)) +
                                     Raw(third).substr(0, c.tail));
    HostFile p = f.Open(kPointers);
    UserMsgRecord found;
    EXPECT_EQ(FindPointerRecord(p, c.search, &found), c.want);
    if (c.want) {
      EXPECT_EQ(found, ReadUserMsgRecord(p, 32));
      EXPECT_EQ(found.PriorRead, 0x0102);
    }
  }
}

// The store writes a partial last record back only as far as the file goes.
TEST(HostfilesRecordFile, StoringAPartialPointerRecordKeepsTheFileLength) {
  Files f;
  UserMsgRecord r = mkhost::MakePointer(1001, 7);
  f.tree.WriteBytes(kPointers, Raw(mkhost::MakePointer(5, 1)) + Raw(r).substr(0, 12));
  {
    HostFile p = f.Open(kPointers, Access::BinaryReadWriteExclusive);
    r.PriorRead = 0x0203;
    StoreUserMsgRecord(p, 16, r);
    StoreUserMsgRecord(p, 0, mkhost::MakePointer(5, 9));
  }
  const std::string bytes = f.tree.ReadBytes(kPointers);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes.substr(16), Raw(r).substr(0, 12));
  EXPECT_EQ(bytes.substr(0, 16), Raw(mkhost::MakePointer(5, 9)));
}

TEST(HostfilesRecordFile, EmptyPointerFileHoldsNoRecord) {
  Files f;
  f.tree.WriteBytes(kPointers, "");
  HostFile p = f.Open(kPointers);
  EXPECT_EQ(FindPointerRecord(p, 0), std::nullopt);
}

TEST(HostfilesRecordFile, ScanVisitsEveryRecordInOrder) {
  Files f;
  std::string s;
  for (int i = 0; i < 1000; ++i) s += std::string(100, char(i % 251));  // 100,000 bytes
  f.tree.WriteBytes(kPointers, s + "xyz");
  HostFile p = f.Open(kPointers);
  for (bool partial : {false, true}) {
    std::vector<int64_t> offsets;
    bool bytesOk = true;
    auto stop = ScanRecords(p, 100, partial, [&](int64_t at, std::span<const uint8_t> rec) {
      offsets.push_back(at);
      size_t i = size_t(at / 100);
      if (i < 1000) bytesOk &= rec[0] == uint8_t(i % 251) && rec[99] == uint8_t(i % 251);
      else bytesOk &= rec[0] == 'x' && rec[2] == 'z' && rec[3] == 0 && rec[99] == 0;
      return false;
    });
    EXPECT_EQ(stop, std::nullopt);
    ASSERT_EQ(offsets.size(), partial ? 1001u : 1000u);
    for (size_t i = 0; i < offsets.size(); ++i) ASSERT_EQ(offsets[i], int64_t(i) * 100);
    EXPECT_TRUE(bytesOk);
  }
  EXPECT_EQ(ScanRecords(p, 100, false, [](int64_t at, auto) { return at == 70000; }), 70000);
}

// Read system calls of this process so far (Linux /proc/self/io).
long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// 30,000 users (and 330,000 pointer records) are 5.28 MB: a search costs
// about 11 block reads, not one read per record; the pointer file of a board
// of 30,000 users (480,000 bytes) is one read, its last record found in it.
TEST(HostfilesRecordFile, SearchesReadInBlocksNotRecords) {
  Files f;
  std::string s;
  for (int i = 0; i < 30000; ++i) s += Raw(mkhost::MakeUser("Caller " + std::to_string(i), int16_t(i)));
  f.tree.WriteBytes(kUsers, s + "x");
  std::string ptrs;
  for (int i = 0; i < 330000; ++i) ptrs += Raw(mkhost::MakePointer(int16_t(1 + i % 30000), 1));
  f.tree.WriteBytes(kPointers, ptrs);
  HostFile u = f.Open(kUsers);
  HostFile p = f.Open(kPointers);
  const long blocks = long(s.size() / (512 * 1024)) + 1;
  long before = ReadCalls();
  ASSERT_GE(before, 0);
  EXPECT_EQ(FindUserByName(u, "nobody"), std::nullopt);
  long used = ReadCalls() - before;
  EXPECT_LE(used, blocks + 4) << "user.ctl search";
  before = ReadCalls();
  EXPECT_EQ(FindPointerRecord(p, -7), std::nullopt);
  used = ReadCalls() - before;
  EXPECT_LE(used, blocks + 4) << "user_msg.ctl search";

  f.tree.WriteBytes(kPointers, ptrs.substr(0, 30000 * 16));
  HostFile board = f.Open(kPointers);
  UserMsgRecord found;
  before = ReadCalls();
  const long sampling = ReadCalls() - before;  // what reading the count costs
  before = ReadCalls();
  EXPECT_EQ(FindPointerRecord(board, 30000, &found), int64_t(29999) * 16);
  EXPECT_EQ(ReadCalls() - before - sampling, 1) << "480,000-byte user_msg.ctl search";
  EXPECT_EQ(found.HashCode, 30000);
}

TEST(HostfilesRecordFile, ReadsPastTheEndAreZeroAndNegativeOffsetsAre63) {
  Files f;
  std::string five;
  for (int i = 0; i < 5; ++i) five += Raw(mkhost::MakeUser("U" + std::to_string(i), int16_t(i + 1)));
  f.tree.WriteBytes(kUsers, five);
  HostFile u = f.Open(kUsers);
  EXPECT_EQ(ReadUserRecord(u, 704).HashCode, 5);
  EXPECT_EQ(ReadUserRecord(u, 880), UserRecord{});
  try {
    ReadUserRecord(u, -176);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code, 63);
  }
}

// An area of NumberBase 100 with three messages and a partial tail.
TEST(HostfilesRecordFile, AreaSummaryAndInPlaceWrite) {
  Files f;
  f.tree.CreateArea("C:\\GT\\MSG1", 100);
  for (int n = 101; n <= 103; ++n)
    f.tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(n, "A", "B", "T"), {"x"});
  f.tree.AppendBytes(kCtl, std::string(50, '\x7f'));
  {
    HostFile c = f.Open(kCtl);
    AreaSummary s = ReadAreaSummary(c);
    EXPECT_EQ(s.numberBase, 100);
    EXPECT_EQ(s.first, 101);
    EXPECT_EQ(s.last, 103);
    EXPECT_EQ(s.length, 4 * 128 + 50);
    EXPECT_EQ(ReadMsgHeader(c, MsgOffset(102, s.numberBase)).MsgNum, 102);
  }
  {
    HostFile c = f.Open(kCtl, Access::BinaryReadWriteExclusive);
    MsgHeader h = ReadMsgHeader(c, 256);
    h.Deleted = 1;
    WriteMsgHeader(c, 256, h);
  }
  HostFile c = f.Open(kCtl);
  EXPECT_EQ(c.Length(), 4 * 128 + 50);
  EXPECT_EQ(ReadMsgHeader(c, 256).Deleted, 1);
  EXPECT_EQ(ReadMsgHeader(c, 384).MsgNum, 103);
}

// The walk for a message's record: the first of two records with one number
// wins; neither record 0 (which holds the NumberBase) nor the partial tail
// (whose bytes would read as message 111) is a message record.
TEST(HostfilesRecordFile, FindMessageRecordSkipsTheHeaderAndThePartialTail) {
  Files f;
  f.tree.CreateArea("C:\\GT\\MSG1", 100);
  for (int n : {101, 102, 105, 102})
    f.tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(n, "A", "B", n == 102 ? "T" : "U"), {"x"});
  f.tree.AppendBytes(kCtl, "\x00\x6f\x00"s + std::string(47, '\0'));
  HostFile c = f.Open(kCtl);
  struct Case {
    int n;
    std::optional<int64_t> at;
  };
  for (const Case& k : {Case{101, 128}, Case{102, 256}, Case{105, 384}, Case{100, std::nullopt},
                        Case{111, std::nullopt}, Case{7, std::nullopt}}) {
    MsgHeader found;
    EXPECT_EQ(FindMessageRecord(c, k.n, found), k.at) << k.n;
    if (k.at) {
      EXPECT_EQ(found, ReadMsgHeader(c, *k.at)) << k.n;
    }
  }
}

// The block reader of message.ctl with blocks of three records: every whole
// record at its offset whether it starts a block, ends one or lies in the
// block already read (forwards and one step back); nothing before the file,
// at the partial tail or past the end; and a file cut after the reader was
// made ends where the read found its end.
TEST(HostfilesRecordFile, MessageCtlReaderGivesEachWholeRecordOnce) {
  Files f;
  f.tree.CreateArea("C:\\GT\\MSG1", 0);
  for (int n = 1; n <= 7; ++n) f.tree.AddMessage("C:\\GT\\MSG1", mkhost::MakeMsg(n, "A", "B", "T"), {"x"});
  f.tree.AppendBytes(kCtl, std::string(50, '\x01'));  // a partial tail
  HostFile c = f.Open(kCtl);
  MessageCtlReader ctl(c, 3 * MsgHeader::kSize);
  EXPECT_EQ(ctl.Length(), 8 * 128 + 50);
  EXPECT_EQ(ctl.End(), 8 * 128);
  for (int64_t at : {0, 128, 384, 256, 512, 896, 768, 640}) {
    std::optional<MsgHeader> h = ctl.At(at);
    ASSERT_TRUE(h) << at;
    EXPECT_EQ(*h, ReadMsgHeader(c, at)) << at;
  }
  for (int64_t at : {-128, 1024, 1152}) EXPECT_FALSE(ctl.At(at)) << at;

  MessageCtlReader cut(c, 3 * MsgHeader::kSize);
  ASSERT_EQ(truncate(f.tree.Native(kCtl).c_str(), 5 * 128 + 10), 0);
  EXPECT_EQ(cut.At(512)->MsgNum, 4);  // the block read from 512 holds record 4 and the cut end
  EXPECT_FALSE(cut.At(640));
  EXPECT_FALSE(cut.At(768));
}

TEST(HostfilesRecordFile, AreaSummaryOfAFileShorterThanOneRecordIs63) {
  for (size_t len : {0, 100}) {
    Files f;
    f.tree.WriteBytes(kCtl, std::string(len, '\0'));
    HostFile c = f.Open(kCtl);
    try {
      ReadAreaSummary(c);
      FAIL() << len;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 63) << len;
    }
  }
}

TEST(HostfilesRecordFile, PointerUpdateWritesOnlyItsRecord) {
  Files f;
  f.tree.WriteBytes(kPointers, Raw(mkhost::MakePointer(5, 1)) + Raw(mkhost::MakePointer(6, 2)));
  const std::string before = f.tree.ReadBytes(kPointers);
  {
    HostFile p = f.Open(kPointers, Access::BinaryReadWriteExclusive);
    auto at = FindPointerRecord(p, 6);
    ASSERT_EQ(at, 16);
    UserMsgRecord r = ReadUserMsgRecord(p, *at);
    r.PriorRead = 0x0A0B;
    WriteUserMsgRecord(p, *at, r);
  }
  std::string after = f.tree.ReadBytes(kPointers);
  EXPECT_EQ(after.substr(0, 17), before.substr(0, 17));
  EXPECT_EQ(after.substr(17, 2), "\x0b\x0a");
  EXPECT_EQ(after.substr(19), before.substr(19));
}

}  // namespace
}  // namespace vx
