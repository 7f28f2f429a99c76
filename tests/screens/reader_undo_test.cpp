// U in the reader: the last kill of the session taken back, or refused when
// the board has packed the area since the kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "board_pack.h"
#include "harness.h"
#include "hostfiles/records.h"
#include "reader/reader.h"
#include "reader/reader.h"

namespace vx {
namespace {

struct UndoHost {
  UndoHost() : p(h.tree.MakeEnv()) {
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
    p.vx.areas = {AreaEntry{"1 ", "C:\\GT\\MSG1          ", std::string(57, ' ')}};
  }
  std::string Ctl() const { return h.tree.ReadBytes(h.ctlFile); }
  // Each record's number and Deleted byte (the reader marks messages
  // received as it shows them, so whole records are not compared).
  std::vector<std::pair<int, int>> Numbers() const {
    const std::string bytes = Ctl();
    std::vector<std::pair<int, int>> out;
    for (size_t at = 128; at + 128 <= bytes.size(); at += 128) {
      std::array<uint8_t, MsgHeader::kSize> b{};
      std::copy_n(bytes.begin() + long(at), 128, b.begin());
      const MsgHeader m = DecodeMsgHeader(b);
      out.emplace_back(m.MsgNum, m.Deleted);
    }
    return out;
  }
  std::string Mes2() const { return h.tree.ReadBytes(h.area + "\\GTMSGS\\00002.MES"); }
  // The row 1 text as it stood when each key was handed out.
  void Watch() {
    p.backend.onKey = [this](const Screen& s, const std::string&) { rows.push_back(s.RowText(1)); };
  }
  bool Read() {
    std::string ctl = h.ctlFile, index = "1";
    return p.Call([&](Session& vx) { RDmessageCtl(vx, ctl, index); });
  }
  bool SawRow1(const std::string& text) const {
    for (const std::string& r : rows)
      if (r.rfind(text, 0) == 0) return true;
    return false;
  }
  test::SmallHost h{20, 12};
  test::TestProgram p;
  std::vector<std::string> rows;
};

TEST(ReaderUndo, UAfterAKillMakesTheMessageLiveWithItsText) {
  UndoHost u;
  const auto before = u.Numbers();
  u.Watch();
  u.p.Key("K").Key(" ").Key("U").Key(" ").Key("\x1b");
  u.Read();
  EXPECT_TRUE(u.SawRow1("Restored message 12")) << u.p.Dump();
  // The record as it was; the text block appended again at the file's end.
  EXPECT_EQ(u.Numbers(), before);
  const std::string mes = u.Mes2();
  const size_t at = mes.find("\x18SOM1\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(mes.find("\x18SOM", at + 1), std::string::npos);  // the last block
  EXPECT_NE(mes.find("12", at), std::string::npos);
  // A second U has nothing left to restore.
  UndoHost again;
  again.Watch();
  again.p.Key("U").Key(" ");
  again.Read();
  EXPECT_TRUE(again.SawRow1("No message was killed in this session")) << again.p.Dump();
}

// The board packs the area between the kill and U: record 12 now holds what
// was message 13, so nothing is restored and nothing changes.
TEST(ReaderUndo, UAfterTheBoardRenumberedTheAreaIsRefused) {
  UndoHost u;
  u.Watch();
  std::vector<std::pair<int, int>> packed;
  std::string mesPacked;
  u.p.Key("K").Key(" ");
  u.p.backend.onKey = [&](const Screen& s, const std::string& k) {
    u.rows.push_back(s.RowText(1));
    if (k == "U") {
      test::PackArea(u.h.tree.Native(u.h.area));
      packed = u.Numbers();
      mesPacked = u.Mes2();
    }
  };
  u.p.Key("U").Key(" ").Key("\x1b");
  u.Read();
  EXPECT_TRUE(u.SawRow1("Cannot restore message 12")) << u.p.Dump();
  ASSERT_EQ(packed.size(), 19u);
  EXPECT_EQ(u.Numbers(), packed);
  EXPECT_EQ(u.Mes2(), mesPacked);
}

}  // namespace
}  // namespace vx
