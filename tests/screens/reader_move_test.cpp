// M in the reader: the message shown appended to another area as a new
// message (its fields kept, its reply links dropped) and killed here; the
// refusals (this area, a network area, a sticky message, a held file, an
// area that does not exist) change nothing. vx-util check finds the tree
// sound afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "hostfiles/records.h"
#include "platform/file.h"
#include "reader/reader.h"
#include "reader/reader.h"
#include "testfiles.h"
#include "util_run.h"

namespace vx {
namespace {

// Rows 1 to 3 run together, trailing blanks cut.
std::string TopRows(const Screen& s) {
  std::string r = s.RowText(1) + s.RowText(2) + s.RowText(3);
  return r.substr(0, r.find_last_not_of(' ') + 1);
}

// GN (20 messages, the pointer on 12), SY (two messages) and a network
// area NT; message 12 answers 11 and is answered by 13.
struct MoveHost {
  MoveHost() : p(Env{}) {
    h.tree.AddAreaLine("SY", "C:\\GT\\MSG2", "Sysop");
    h.tree.AddAreaLine("NT", "~C:\\GT\\NET", "Network");
    h.tree.CreateArea("C:\\GT\\MSG2", 0);
    for (int n = 1; n <= 2; ++n)
      h.tree.AddMessage("C:\\GT\\MSG2", mkhost::MakeMsg(n, "Bob Reader", "All", "Sysop talk"), {"Two"});
    h.tree.CreateArea("C:\\GT\\NET", 0);
    MsgHeader m = Record("C:\\GT\\MSG1\\message.ctl", 12);
    m.OrigMsg = 11;
    m.Reply1 = 13;
    m.PermPvt = 1;
    PutRecord("C:\\GT\\MSG1\\message.ctl", 12, m);
    env = h.tree.MakeEnv();
    p.env = env;
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
    p.vx.hostPaths.GTPATH = "C:\\GT";
    AreaEntry gn, sy, nt;
    ParseAreaLine("GN C:\\GT\\MSG1 General", gn);
    ParseAreaLine("SY C:\\GT\\MSG2 Sysop", sy);
    ParseAreaLine("NT ~C:\\GT\\NET Network", nt);
    p.vx.areas = {gn, sy, nt};
    p.backend.onKey = [this](const Screen& s, const std::string&) { rows.push_back(TopRows(s)); };
  }
  MsgHeader Record(const std::string& ctl, int i) const {
    const std::string bytes = h.tree.ReadBytes(ctl);
    std::array<uint8_t, MsgHeader::kSize> b{};
    std::copy_n(bytes.begin() + long(128 * i), 128, b.begin());
    return DecodeMsgHeader(b);
  }
  void PutRecord(const std::string& ctl, int i, const MsgHeader& m) {
    std::string bytes = h.tree.ReadBytes(ctl);
    std::array<uint8_t, MsgHeader::kSize> b{};
    EncodeMsgHeader(m, b);
    std::copy(b.begin(), b.end(), bytes.begin() + long(128 * i));
    test::Spit(h.tree.Native(ctl).string(), bytes);
  }
  bool Read() {
    std::string ctl = h.ctlFile, index = "1";
    return p.Call([&](Session& vx) { RDmessageCtl(vx, ctl, index); });
  }
  bool Said(const std::string& text) const { return std::find(rows.begin(), rows.end(), text) != rows.end(); }
  // What a refused move must leave as it was: the target areas whole, and
  // the source's text files and Deleted bytes (the reader marks 12 received).
  std::string State() const {
    std::string s = h.tree.ReadBytes("C:\\GT\\MSG2\\message.ctl") + h.tree.ReadBytes("C:\\GT\\MSG2\\GTMSGS\\00001.MES") +
                    h.tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00002.MES");
    for (int i = 1; i <= 20; ++i) s += char(Record(h.ctlFile, i).Deleted);
    return s;
  }
  test::SmallHost h{20, 12};
  Env env;
  test::TestProgram p;
  std::vector<std::string> rows;
};

TEST(ReaderMove, MMovesTheMessageAsANewOneAndKillsItHere) {
  MoveHost m;
  const MsgHeader before = m.Record(m.h.ctlFile, 12);
  m.p.Key("M").Text("sy").Enter().Key(" ").Esc();
  ASSERT_TRUE(m.Read()) << m.p.Dump();
  EXPECT_TRUE(m.Said("Moved message 12 to area SY as message 3")) << m.p.Dump();
  const MsgHeader copy = m.Record("C:\\GT\\MSG2\\message.ctl", 3);
  EXPECT_EQ(copy.MsgNum, 3);
  EXPECT_EQ(copy.Deleted, 0);
  EXPECT_EQ(FieldBytes(copy.Sender), FieldBytes(before.Sender));
  EXPECT_EQ(FieldBytes(copy.Addressee), FieldBytes(before.Addressee));
  EXPECT_EQ(FieldBytes(copy.Topic), FieldBytes(before.Topic));
  EXPECT_EQ(FieldBytes(copy.Date), FieldBytes(before.Date));
  EXPECT_EQ(FieldBytes(copy.MsgTime), FieldBytes(before.MsgTime));
  EXPECT_EQ(copy.PermPvt, 1);
  EXPECT_EQ(copy.OrigMsg, 0);
  EXPECT_EQ(copy.Reply1, 0);
  const std::string mes = m.h.tree.ReadBytes("C:\\GT\\MSG2\\GTMSGS\\00001.MES");
  // The text is the file's last block.
  const size_t marker = mes.rfind('\x18');
  ASSERT_NE(marker, std::string::npos);
  EXPECT_EQ(mes.substr(mes.find("\r\n", marker) + 2), "Line 1 of 12\r\nLine 2 of 12\r\nLine 3 of 12\r\n") << mes;
  EXPECT_EQ(m.Record(m.h.ctlFile, 12).Deleted, 1);
  EXPECT_EQ(m.h.tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00002.MES").find("Line 1 of 12\r\n"), std::string::npos);
  const test::UtilRun check = test::RunUtilHere(m.env, {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

struct RefusedCase {
  std::string name;
  std::string typed;
  std::function<void(MoveHost&)> plant;
  std::string says;
};

TEST(ReaderMove, RefusedMovesChangeNothing) {
  const std::vector<RefusedCase> cases = {
      {"ThisAreaByNumber", "1", {}, "Cannot move message 12: area GN is this area"},
      {"ThisAreaByTag", "gn", {}, "Cannot move message 12: area GN is this area"},
      {"ANetworkArea", "NT", {},
       "Cannot move message 12: area NT is of another type (a network area and a local one)"},
      {"NoSuchArea", "9", {}, "Cannot move message 12: no area 9"},
      {"Sticky", "SY",
       [](MoveHost& m) {
         MsgHeader r = m.Record(m.h.ctlFile, 12);
         r.MsgFlags = 1;
         m.PutRecord(m.h.ctlFile, 12, r);
       },
       "Cannot move message 12: it is sticky (T untacks it)"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoveHost m;
    if (c.plant) c.plant(m);
    const std::string before = m.State();
    m.p.Key("M").Text(c.typed).Enter().Key(" ").Esc();
    ASSERT_TRUE(m.Read()) << m.p.Dump();
    EXPECT_TRUE(m.Said(c.says)) << m.p.Dump();
    EXPECT_EQ(m.State(), before);
  }
}

// The board holds the target's message.ctl or its text file: the move says
// so and nothing changes in either area.
TEST(ReaderMove, AHeldFileRefusesTheMoveWithNothingChanged) {
  for (const std::string held : {"C:\\GT\\MSG2\\message.ctl", "C:\\GT\\MSG2\\GTMSGS\\00001.MES"}) {
    SCOPED_TRACE(held);
    MoveHost m;
    const std::string before = m.State();
    HostFile board = HostFile::Open(held, Access::BinaryReadWriteExclusive, m.env);
    m.p.Key("M").Text("SY").Enter().Key(" ").Esc();
    ASSERT_TRUE(m.Read()) << m.p.Dump();
    board.Close();
    bool said = false;
    for (const std::string& r : m.rows)
      said = said || (r.rfind("Cannot move message 12 (error 70)", 0) == 0 &&
                      r.find("; nothing changed") != std::string::npos);
    EXPECT_TRUE(said) << m.p.Dump();
    EXPECT_EQ(m.State(), before);
  }
}

}  // namespace
}  // namespace vx
