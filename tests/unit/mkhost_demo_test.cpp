// The demo host read back by the program's own readers: every GT.CNF key,
// every area line, every record of every file, every text block a live
// message refers to, reply links in both directions and a pointer record for
// every user in every area.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "mesfiles.h"
#include "platform/textfile.h"

namespace vx {
namespace {

// Every line of a host text file.
std::vector<std::string> Lines(const std::string& hostPath, const Env& env) {
  TextReader r = TextReader::Open(hostPath, Access::TextInputDenyWrite, env);
  std::vector<std::string> v;
  while (!r.Eof()) v.push_back(r.ReadLine());
  return v;
}

// What the read-back found, for the checks at the end.
struct Seen {
  // These counts run over the whole tree: one Seen is passed to ReadArea for area after area, so a
  // feature needs to turn up in just one of them to satisfy the checks at the end.
  int messages = 0, killed = 0, sticky = 0, privateMsgs = 0, toSysop = 0, netmail = 0;
  int ansi = 0, doubledBracket = 0, fortyLines = 0, tooLong = 0, replyLinks = 0;
  bool base100 = false;
};

// A demo tree written by WriteDemoHost and the environment that maps it.
struct Demo {
  // Inside the body, opt is the parameter, which hides the member of the same name. The
  // environment is built after the tree has been written, and Users and Areas open their C:\GT
  // paths through it.
  explicit Demo(const mkhost::DemoOptions& opt = {}) : opt(opt) {
    mkhost::WriteDemoHost(dir.Path(), opt);
    env = mkhost::HostTree(dir.Path()).MakeEnv();
  }
  // Records are 176 bytes with no header, so the user at index i starts at i * 176; ten users make
  // 1760 bytes, the last one at 1584. File order is kept, which lets the tests compare an index
  // with a found offset.
  std::vector<UserRecord> Users() const {
    HostFile f = HostFile::Open("C:\\GT\\user.ctl", Access::BinaryReadDenyWrite, env);
    EXPECT_EQ(f.Length() % 176, 0);
    std::vector<UserRecord> v;
    for (int64_t at = 0; at < f.Length(); at += 176) v.push_back(ReadUserRecord(f, at));
    return v;
  }
  // Entries keep the order of gtmdir.bbs, which callers rely on when they take the first or last
  // area. A line that fails to parse is reported but still pushed, so the later entries keep their
  // positions.
  std::vector<AreaEntry> Areas() const {
    std::vector<AreaEntry> v;
    for (const std::string& l : Lines("C:\\GT\\gtmdir.bbs", env)) {
      AreaEntry a;
      EXPECT_TRUE(ParseAreaLine(l, a)) << l;
      v.push_back(a);
    }
    return v;
  }
  mkhost::DemoOptions opt;
  test::TempDir dir;
  Env env;
};

// Reads one area completely: every record numbered by its position, the text
// of every live message found, reply links matched both ways, and the
// pointer record of every user.
void ReadArea(const Demo& d, const AreaEntry& area, const std::vector<UserRecord>& users,
              Seen& seen) {
  // A failed ASSERT returns from this function only, so the caller's loop still goes on to the
  // next area.
  const std::string ctl = AreaDirectory(area, "\\message.ctl");
  HostFile f = HostFile::Open(ctl, Access::BinaryReadDenyWrite, d.env);
  ASSERT_EQ(f.Length() % 128, 0) << ctl;
  const AreaSummary s = ReadAreaSummary(f);
  seen.base100 |= s.numberBase == 100;
  std::map<int, MsgHeader> msgs;
  // Record 0 belongs to the area itself, so messages start at offset 128. A message's number is
  // the base plus its record position: with base 100, the record at 256 must carry 102.
  for (int64_t at = 128; at < s.length; at += 128) {
    MsgHeader h = ReadMsgHeader(f, at);
    ASSERT_EQ(h.MsgNum, s.numberBase + at / 128) << ctl;
    msgs[h.MsgNum] = h;
  }
  ASSERT_FALSE(msgs.empty()) << ctl;
  // The map is ordered by number and still holds the killed messages, so its two ends are the
  // first and last records of the file whether live or not.
  EXPECT_EQ(s.first, msgs.begin()->first);
  EXPECT_EQ(s.last, msgs.rbegin()->first);
  for (const auto& [n, h] : msgs) {
    ++seen.messages;
    // Each comparison adds 0 or 1. These four counts come before the test for a killed message, so
    // killed ones are included in them.
    seen.sticky += h.MsgFlags == 1;
    seen.privateMsgs += h.PermPvt == 1;
    seen.toSysop += FieldText(h.Addressee) == d.opt.sysopName;
    seen.netmail += AREATYPE(area.Directory) == 1 && h.DestNet != 0;
    // A killed message needs no text block, and its own links are not followed. It stays in msgs,
    // so a live message may still link to it.
    if (h.Deleted == 1) {
      ++seen.killed;
      continue;
    }
    std::vector<std::string> text;
    ASSERT_TRUE(test::FindTextBlock(AreaPaths::Of(area).Mes(n), n, d.env,
                                    [&](const std::string& l) { text.push_back(l); }))
        << ctl << " message " << n;
    bool ansi = false, doubled = false;
    for (const auto& l : text) {
      ansi |= l.find("\x1b[") != std::string::npos;
      // A doubled bracket also contains the plain sequence searched for above, so such a message
      // raises both counts. The flags are per message: ten coloured lines still add one.
      doubled |= l.find("\x1b[[") != std::string::npos;
    }
    seen.ansi += ansi, seen.doubledBracket += doubled;
    seen.fortyLines += text.size() == 40;
    seen.tooLong += text.size() > 506;
    // A zero slot means no reply. The number must be found in msgs before it is indexed, because
    // operator[] would insert an empty header for a missing one.
    for (int16_t r : {h.Reply1, h.Reply2, h.Reply3}) {
      if (r == 0) continue;
      ASSERT_TRUE(msgs.count(r)) << "reply " << r << " of " << n << " is missing";
      EXPECT_EQ(msgs[r].OrigMsg, n);
      ++seen.replyLinks;
    }
    // The opposite direction: a message naming an original must occupy one of that original's
    // three reply slots. If the original is not in this area, at() throws and the test fails.
    if (h.OrigMsg != 0) {
      const MsgHeader& o = msgs.at(h.OrigMsg);
      EXPECT_TRUE(o.Reply1 == n || o.Reply2 == n || o.Reply3 == n) << n << " not linked back";
    }
  }
  HostFile p = HostFile::Open(AreaDirectory(area, "\\user_msg.ctl"), Access::BinaryReadDenyWrite, d.env);
  HostFile x = HostFile::Open(AreaDirectory(area, "\\user_msg.idx"), Access::BinaryReadDenyWrite, d.env);
  // Both files hold one record per user, 16 bytes in one and 6 in the other, with no header in
  // either.
  EXPECT_EQ(p.Length(), int64_t(users.size()) * 16);
  EXPECT_EQ(x.Length(), int64_t(users.size()) * 6);
  for (const UserRecord& u : users) {
    auto at = FindPointerRecord(p, u.HashCode);
    ASSERT_TRUE(at) << FieldText(u.Name) << " has no pointer in " << ctl;
    UserMsgRecord r = ReadUserMsgRecord(p, *at);
    EXPECT_GE(r.PriorRead, s.first);
    EXPECT_LE(r.PriorRead, s.last);
    // Dividing first turns the pointer offset into a record number, which then scales to the index
    // file: offset 32 is record 2, found at 12 in the index. The two files must therefore list
    // users in the same order.
    EXPECT_EQ(ReadUserMsgIndexRecord(x, *at / 16 * 6).Hcode, u.HashCode);
  }
}

TEST(MkhostDemo, ReadsBackCompletely) {
  Demo d;
  HostPaths paths;
  ASSERT_TRUE(ReadEnvPaths(d.env, paths));
  // The environment supplies GTPATH first, because it is needed to locate gt.cnf; the lines of
  // that file are then applied on top of the same paths.
  for (const std::string& l : Lines(paths.GTPATH + "\\gt.cnf", d.env)) ApplyGtCnfLine(l, paths);
  for (const std::string* v : {&paths.DP, &paths.TP, &paths.UP, &paths.SP, &paths.CP, &paths.LO,
                               &paths.MP, &paths.DD, &paths.SM, &paths.BB})
    EXPECT_FALSE(v->empty());

  const std::vector<AreaEntry> areas = d.Areas();
  ASSERT_EQ(areas.size(), 7u);
  EXPECT_EQ(paths.MP, AreaDirectory(areas[0]));
  std::set<int> types;
  bool starTag = false, longDescription = false;
  for (const AreaEntry& a : areas) {
    types.insert(AREATYPE(a.Directory));
    starTag |= a.Tag[0] == '*';
    longDescription |= a.Description.back() != ' ';
  }
  // Seven areas share five types, so the set comparison demands that each type occurs and that no
  // other does.
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(starTag);
  EXPECT_TRUE(longDescription);

  const std::vector<UserRecord> users = d.Users();
  ASSERT_GE(users.size(), 5u);
  std::set<int16_t> hashes;
  for (const UserRecord& u : users) hashes.insert(u.HashCode);
  // ReadArea finds a user's pointer record by hash code alone, so two users with the same code
  // would be led to the same record.
  EXPECT_EQ(hashes.size(), users.size()) << "hash codes are unique";
  HostFile uf = HostFile::Open("C:\\GT\\user.ctl", Access::BinaryReadDenyWrite, d.env);
  // The lower-case spelling must still find the sysop, whose record is the last in the file.
  EXPECT_EQ(FindUserByName(uf, "sam sysop"), int64_t(users.size() - 1) * 176);
  EXPECT_EQ(users.back().Privilege, '0');
  EXPECT_EQ(users.back().HashCode, 1001);

  Seen seen;
  for (const AreaEntry& a : areas) ReadArea(d, a, users, seen);
  EXPECT_GT(seen.messages, 30);
  EXPECT_GE(seen.killed, 1);
  EXPECT_GE(seen.sticky, 1);
  EXPECT_GE(seen.privateMsgs, 1);
  EXPECT_GE(seen.toSysop, 1);
  EXPECT_GE(seen.netmail, 1);
  EXPECT_GE(seen.ansi, 1);
  EXPECT_GE(seen.doubledBracket, 1);
  EXPECT_GE(seen.fortyLines, 1);
  EXPECT_GE(seen.tooLong, 1);
  EXPECT_GE(seen.replyLinks, 3);
  EXPECT_TRUE(seen.base100);

  HostFile files = HostFile::Open("C:\\GT\\files.ctl", Access::RecordReadDenyWrite, d.env);
  ASSERT_EQ(files.Length(), 40 * 112);
  for (int64_t at = 0; at < files.Length(); at += 112) {
    FileRecord r = ReadFileRecord(files, at);
    EXPECT_FALSE(FieldText(r.FileSpec).empty());
    EXPECT_GE(r.FileDate1, 1);
    EXPECT_LE(r.FileDate1, 12);
  }
  EXPECT_FALSE(Lines("C:\\GT\\nodelist.bbs", d.env).empty());
}

// The scale tree: 30,000 users before the sysop and an area of 32,767
// messages, the last of them in 03277.MES.
TEST(MkhostDemo, ScaleTree) {
  mkhost::DemoOptions opt;
  opt.extraUsers = 30000;
  opt.bigAreaMessages = 32767;
  opt.fileRecords = 300;
  Demo d(opt);
  HostFile uf = HostFile::Open("C:\\GT\\user.ctl", Access::BinaryReadDenyWrite, d.env);
  const int64_t users = uf.Length() / 176;
  EXPECT_GE(users, 30001);
  EXPECT_EQ(FindUserByName(uf, "Sam Sysop"), (users - 1) * 176);

  const std::vector<AreaEntry> areas = d.Areas();
  // The big area adds one to the usual seven and comes last, which is why back() picks it below.
  ASSERT_EQ(areas.size(), 8u);
  const AreaPaths big = AreaPaths::Of(areas.back());
  const std::string ctl = big.MessageCtl();
  HostFile c = HostFile::Open(ctl, Access::BinaryReadDenyWrite, d.env);
  AreaSummary s = ReadAreaSummary(c);
  EXPECT_EQ(s.first, 1);
  EXPECT_EQ(s.last, 32767);
  // A text file covers ten numbers, so 32767 falls in file (32767 - 1) / 10 + 1 = 3277.
  EXPECT_EQ(big.Mes(32767), "C:\\GT\\BIGAREA\\GTMSGS\\03277.MES");
  std::vector<std::string> text;
  EXPECT_TRUE(test::FindTextBlock(big.Mes(32767), 32767, d.env,
                                  [&](const std::string& l) { text.push_back(l); }));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], "Message 32767 of the big area.");

  HostFile p = HostFile::Open(AreaDirectory(areas.back(), "\\user_msg.ctl"),
                              Access::BinaryReadDenyWrite, d.env);
  // The sysop's pointer must sit at the same position as the sysop's user record, here scaled by
  // 16 bytes instead of 176.
  EXPECT_EQ(FindPointerRecord(p, 1001), (users - 1) * 16);
  HostFile files = HostFile::Open("C:\\GT\\files.ctl", Access::RecordReadDenyWrite, d.env);
  EXPECT_EQ(files.Length(), 300 * 112);
}

// The program itself: vx-mkhost beside this test binary writes a tree for
// the named sysop and prints the environment that maps it.
TEST(MkhostDemo, CommandWritesTheTreeAndPrintsTheEnvironment) {
  // Taking the path from the running binary keeps the test independent of the current directory.
  const auto tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vx-mkhost";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  test::TempDir dir;
  const auto out = dir.Path() / "out.txt";
  // The single quotes keep the two-word sysop name as one argument through the shell.
  const std::string cmd = "'" + tool.string() + "' '" + (dir.Path() / "host").string() +
                          "' --users 3 --files 5 --sysop 'Pat Operator' > '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  mkhost::HostTree tree(dir.Path());
  const std::string printed = tree.ReadBytes(out.string());
  EXPECT_NE(printed.find("GTPATH=C:\\GT STPATH=C:\\GT VX_DRIVE_C=" + (dir.Path() / "host").string()),
            std::string::npos)
      << printed;
  mkhost::HostTree host(dir.Path() / "host");
  Env env = host.MakeEnv();
  HostFile uf = HostFile::Open("C:\\GT\\user.ctl", Access::BinaryReadDenyWrite, env);
  // Six demo users, three extra ones and the sysop make ten records; the sysop is last, at index
  // 9.
  EXPECT_EQ(uf.Length(), (6 + 3 + 1) * 176);
  EXPECT_EQ(FindUserByName(uf, "pat operator"), 9 * 176);
  EXPECT_EQ(HostFile::Open("C:\\GT\\files.ctl", Access::RecordReadDenyWrite, env).Length(), 5 * 112);
  EXPECT_NE(std::system(("'" + tool.string() + "' 2>/dev/null").c_str()), 0) << "no DIR is refused";
  // A second run into the same tree would append every text again.
  const std::string mes = host.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES");
  // Running cmd again also truncates out.txt, so the printed environment has to be read before
  // this point.
  EXPECT_NE(std::system((cmd + " 2>/dev/null").c_str()), 0) << "an existing tree is refused";
  EXPECT_EQ(host.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES"), mes);
}

}  // namespace
}  // namespace vx
