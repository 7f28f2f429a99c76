// The batched append (vx-util import's save): the same files, byte for
// byte, as the one-message save called once per message, whatever the end
// of the text file it starts in, across text files and rounds, with replies
// to messages of the batch and of the area; a file that would hide its
// blocks stops the batch there, and the numbers follow a message the board
// saved between two rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "ops/save.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG1";

// An area of 17 messages (00002.MES ends without its last CR LF, then a
// byte 26), in a tree of its own.
struct BatchArea {
  BatchArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("1", kArea, "Batch area");
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 17; ++n)
      tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "All", "Topic " + std::to_string(n)),
                      {"Text of " + std::to_string(n)});
    const std::string mes2 = kArea + "\\GTMSGS\\00002.MES";
    std::string b = tree.ReadBytes(mes2);
    tree.WriteBytes(mes2, b.substr(0, b.size() - 2) + "\x1a");
  }
  // Every file of the area, by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(tree.Native(kArea)))
      if (e.is_regular_file()) m[fs::relative(e.path(), tree.Native(kArea)).string()] = tree.ReadBytes(e.path().string());
    return m;
  }
  test::TempDir dir;
  mkhost::HostTree tree;
};

// Message i of a batch of count: a reply to an earlier one of the batch
// every seventh, a reply to message 3 of the area every eleventh; a marker
// line in one.
std::vector<ops::NewMessage> Batch(int count) {
  std::vector<ops::NewMessage> v;
  for (int i = 0; i < count; ++i) {
    ops::NewMessage m;
    m.header = mkhost::MakeMsg(0, "Bob Reader", "All", "Batch " + std::to_string(i));
    m.lines = {"Line one of " + std::to_string(i), "", "Line three"};
    if (i == 5) m.lines.push_back("\x18SOM3 looks like a marker");
    v.push_back(m);
  }
  return v;
}
int16_t ReplyTo(int i, int firstNumber) {
  if (i % 7 == 6) return int16_t(firstNumber + i - 3);
  if (i % 11 == 10) return 3;
  return 0;
}

TEST(OpsSaveBatch, SameFilesAsOneSaveAMessage) {
  constexpr int kCount = 20 * ops::kFilesPerRound + 25;  // two rounds and part of a third
  BatchArea one, many;
  std::vector<ops::NewMessage> a = Batch(kCount), b = Batch(kCount);
  std::vector<ops::SaveResult> singly;
  for (int i = 0; i < kCount; ++i) {
    a[i].replyTo = ReplyTo(i, 18);
    a[i].header.OrigMsg = a[i].replyTo;
    singly.push_back(ops::AppendMessage(kArea, a[i], one.tree.MakeEnv()));
    ASSERT_EQ(singly.back().number, 18 + i);
  }
  // Message 3 of the area is answered more often than it has slots.
  EXPECT_TRUE(std::any_of(singly.begin(), singly.end(),
                          [](const ops::SaveResult& r) { return r.link == ops::LinkResult::SlotsFull; }));
  std::vector<size_t> reported;
  ops::BatchOptions opt;
  opt.numbered = [&](size_t i, ops::NewMessage& m) {
    EXPECT_EQ(m.header.MsgNum, 18 + int(i));
    m.replyTo = ReplyTo(int(i), 18);
    m.header.OrigMsg = m.replyTo;
  };
  opt.saved = [&](size_t first, const std::vector<ops::SaveResult>& results) {
    EXPECT_EQ(first, reported.size());
    for (const ops::SaveResult& r : results) {
      const ops::SaveResult& s = singly[reported.size()];
      EXPECT_EQ(r.number, s.number);
      EXPECT_EQ(r.link, s.link) << r.number;
      EXPECT_EQ(r.markersNeutralised, s.markersNeutralised);
      EXPECT_EQ(r.lastLineEnded, s.lastLineEnded);
      EXPECT_EQ(r.endMarkReplaced, s.endMarkReplaced);
      EXPECT_EQ(r.mesHostPath, s.mesHostPath);
      reported.push_back(reported.size());
    }
  };
  const ops::BatchResult r = ops::AppendMessages(kArea, b, many.tree.MakeEnv(), opt);
  EXPECT_EQ(r.saved, size_t(kCount));
  EXPECT_EQ(r.status, ops::SaveStatus::Saved);
  EXPECT_EQ(r.rounds, 3);
  // Each text file from 00002.MES (18 to 20) to the last written once.
  EXPECT_EQ(r.filesWritten, FileNumber(18 + kCount - 1) - 1);
  EXPECT_EQ(reported.size(), size_t(kCount));
  EXPECT_TRUE(singly[0].lastLineEnded);  // the fixture's untidy end is met
  EXPECT_TRUE(singly[0].endMarkReplaced);
  EXPECT_EQ(singly[5].markersNeutralised, 1);
  EXPECT_EQ(one.Files(), many.Files());
}

TEST(OpsSaveBatch, FileThatWouldHideItsBlocksStopsTheBatchThere) {
  BatchArea area;
  const std::string mes4 = kArea + "\\GTMSGS\\00004.MES";
  area.tree.WriteBytes(mes4, StartMarker(31) + "\r\nold\r\n\x1ahidden\r\n");
  const auto before = area.Files();
  std::vector<ops::NewMessage> msgs = Batch(20);  // 18 to 37
  const ops::BatchResult r = ops::AppendMessages(kArea, msgs, area.tree.MakeEnv());
  EXPECT_EQ(r.status, ops::SaveStatus::RefusedHiddenData);
  EXPECT_EQ(r.saved, 13u);  // 18 to 30
  EXPECT_EQ(r.refusedMesHostPath, mes4);
  const auto after = area.Files();
  EXPECT_EQ(after.at("message.ctl").size(), 128u * (1 + 30));
  EXPECT_EQ(after.at("GTMSGS/00004.MES"), before.at("GTMSGS/00004.MES"));
  EXPECT_NE(after.at("GTMSGS/00003.MES").find(StartMarker(30) + "\r\nLine one of 12"), std::string::npos);
}

// A tree that keeps its names in lower case: the blocks go into the files
// as they are named, and a new file takes the host's name.
TEST(OpsSaveBatch, TextFilesAreFoundWhateverTheirLetterCase) {
  BatchArea area;
  const fs::path gtmsgs = area.tree.Native(kArea + "\\GTMSGS");
  fs::rename(gtmsgs / "00002.MES", gtmsgs / "00002.mes");
  std::vector<ops::NewMessage> msgs = Batch(5);  // 18 to 22
  ASSERT_EQ(ops::AppendMessages(kArea, msgs, area.tree.MakeEnv()).saved, 5u);
  EXPECT_FALSE(fs::exists(gtmsgs / "00002.MES"));
  EXPECT_NE(test::Slurp((gtmsgs / "00002.mes").string()).find(StartMarker(20) + "\r\nLine one of 2"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(gtmsgs / "00003.MES"));
}

// A message the board saves between two rounds takes the next number; the
// batch goes on after it, and a reply keeps the number its original got.
TEST(OpsSaveBatch, BoardMessageBetweenRoundsIsFollowed) {
  BatchArea area;
  const Env env = area.tree.MakeEnv();
  constexpr int kCount = 10 * ops::kFilesPerRound + 3;  // a round and a bit
  std::vector<ops::NewMessage> msgs = Batch(kCount);
  std::vector<int16_t> numbers(kCount);
  size_t firstRound = 0;
  ops::BatchOptions opt;
  opt.numbered = [&](size_t i, ops::NewMessage& m) {
    numbers[i] = m.header.MsgNum;
    if (i == size_t(kCount) - 1) m.replyTo = m.header.OrigMsg = numbers[0];
  };
  opt.saved = [&](size_t first, const std::vector<ops::SaveResult>& results) {
    if (first != 0) return;
    firstRound = results.size();
    area.tree.AddMessage(kArea, mkhost::MakeMsg(18 + int(firstRound), "Board", "All", "Meanwhile"), {"x"});
  };
  const ops::BatchResult r = ops::AppendMessages(kArea, msgs, env, opt);
  ASSERT_EQ(r.saved, size_t(kCount));
  ASSERT_GT(firstRound, 0u);
  ASSERT_LT(firstRound, size_t(kCount));
  EXPECT_EQ(numbers[firstRound - 1], 18 + int(firstRound) - 1);
  EXPECT_EQ(numbers[firstRound], 18 + int(firstRound) + 1);  // after the board's message
  const std::string ctl = area.tree.ReadBytes(kArea + "\\message.ctl");
  ASSERT_EQ(ctl.size(), 128u * (1 + 17 + kCount + 1));
  auto record = [&](int n) {
    return DecodeMsgHeader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ctl.data()) + 128 * n, 128)
                               .first<128>());
  };
  EXPECT_EQ(FieldText(record(18 + int(firstRound)).Sender), "Board");
  EXPECT_EQ(record(18).Reply1, numbers[kCount - 1]);
  EXPECT_EQ(record(numbers[kCount - 1]).OrigMsg, 18);
  for (int n = 1; n <= 17 + kCount + 1; ++n) ASSERT_EQ(record(n).MsgNum, n);
}

}  // namespace
}  // namespace vx
