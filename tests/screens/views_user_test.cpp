// The user file view: the user part, the pointer box, the key table and its
// wraps, the module's own error report.
#include <gtest/gtest.h>

#include "frame/helpers.h"
#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "views/views.h"

namespace vx::test {
namespace {

std::string AreaDir(int k) { return "C:\\GT\\MSG" + std::to_string(k); }

// users records 0 .. users-1, the last one "Sam Sysop" (hash 1001); areas
// MSG1 .. MSGn, each of ten messages; MP is MSG1.
struct UserHost {
  UserHost(int users, int areas) : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(AreaDir(1));
    for (int k = 1; k <= areas; ++k) {
      tree.AddAreaLine(std::to_string(k), AreaDir(k), "Area " + std::to_string(k));
      tree.CreateArea(AreaDir(k), 0);
      for (int n = 1; n <= 10; ++n)
        tree.AddMessage(AreaDir(k), mkhost::MakeMsg(n, "Ann", "Sam", "Topic"), {}, false);
      this->areas.push_back(AreaEntry{std::to_string(k), AreaDir(k), "Area " + std::to_string(k)});
    }
    for (int k = 0; k < users - 1; ++k)
      tree.AddUser(mkhost::MakeUser("User " + std::to_string(k), int16_t(100 + k)));
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  }
  TempDir dir;
  mkhost::HostTree tree;
  std::vector<AreaEntry> areas;
};

// Runs the view as the main menu opens it (frame first) with the keys queued.
struct UserRun {
  UserRun(UserHost& host, const std::vector<std::string>& keys) : p(host.tree.MakeEnv()) {
    for (const auto& k : keys) p.Key(k);
    p.keepSnapshots = true;
    returned = p.Call([&](Session& vx) {
      vx.UserName = "Sam Sysop";
      vx.hostPaths.GTPATH = host.tree.GtPath();
      vx.hostPaths.MP = AreaDir(1);
      vx.areas = host.areas;
      vx.scr.SetColor(0, 0);
      vx.scr.Clear();
      MENUBOX(vx, 1, 1, 77, 23, 14, 6, vx.UserName);
      UserDisplay(vx, vx.AreaCount());
    });
  }
  // The name on the Name row, up to its NUL.
  std::string Name() const { return p.Slice(3, 15, 31).substr(0, p.Slice(3, 15, 31).find('\0')); }
  TestProgram p;
  bool returned = false;
};

TEST(UserViewTest, DrawsBothColumnsOfTheStartUser) {
  UserHost host(2, 1);
  UserRun r(host, {});
  ASSERT_FALSE(r.returned);
  EXPECT_EQ(r.p.Slice(2, 4, 11), "  Deleted: ");
  EXPECT_EQ(r.p.Slice(3, 4, 20), "     Name: Sam Sysop");
  EXPECT_EQ(r.p.Slice(3, 24, 1), std::string(1, '\0'));  // the field is shown byte for byte
  EXPECT_EQ(r.p.Slice(3, 40, 14), "  Privilege: 0");
  EXPECT_EQ(r.p.Slice(4, 4, 19), "First use: 03-14-25");
  EXPECT_EQ(r.p.Slice(4, 23, 8), std::string("\0  19:42", 8));
  EXPECT_EQ(r.p.Slice(6, 4, 16), "  Credits:  100 ");
  EXPECT_EQ(r.p.Slice(9, 4, 12), "   Banned: N");
  EXPECT_EQ(r.p.Slice(11, 40, 19), "  Hash Code:  1001 ");
  EXPECT_EQ(r.p.Slice(8, 40, 13), "    Uploads: ");
  EXPECT_NE(r.p.Row(8).find("K  "), std::string::npos);
  EXPECT_NE(r.p.Row(8).find("Files"), std::string::npos);
  // The user part is drawn in the frame's colours.
  EXPECT_EQ(r.p.Fg(3, 15), 14);
  EXPECT_EQ(r.p.Bg(3, 15), 6);
}

TEST(UserViewTest, PasswordShowsOneAsteriskPerStoredCharacter) {
  UserRecord hunter = mkhost::MakeUser("Pat Secret", 1001);
  SetField(hunter.Password, "hunter");
  hunter.Password[7] = 'x';  // bytes after the NUL are not part of the password
  UserRecord blank = hunter;
  SetField(blank.Password, "abc12 ");  // six characters, the sixth a blank
  const struct {
    UserRecord user;
    const char* shown;
    const char* stored;
  } cases[] = {
      {hunter, "   Passsord: ****** ", "hunter"},
      {blank, "   Passsord: *****  ", "abc12"},  // trailing blanks are not counted
  };
  for (const auto& c : cases) {
    UserHost host(1, 1);
    host.tree.WriteBytes("C:\\GT\\user.ctl", "");
    host.tree.AddUser(c.user);
    TestProgram p(host.tree.MakeEnv());
    p.Call([&](Session& vx) {
      vx.UserName = "Pat Secret";
      vx.hostPaths.GTPATH = host.tree.GtPath();
      vx.hostPaths.MP = AreaDir(1);
      UserDisplay(vx, 0);
    });
    EXPECT_EQ(p.Slice(2, 40, 20), c.shown);
    EXPECT_FALSE(p.ScreenHas(c.stored));
  }
}

// Up and down step through the users; the wraps skip record 0.
TEST(UserViewTest, UserWrapsSkipRecordZero) {
  UserHost host(5, 1);  // Sam Sysop is record 4
  for (const std::string& up : {keys::Special(keys::kUp), std::string("h"), std::string("H")}) {
    UserRun r(host, {up, keys::Special(keys::kDown)});
    ASSERT_EQ(r.p.snapshots.size(), 2u);
    EXPECT_NE(r.p.snapshots[1].find("Name: User 1"), std::string::npos) << "after the up key";
    EXPECT_EQ(r.Name(), "Sam Sysop") << "down from record 1 wraps to the last record";
  }
  for (const std::string& down : {keys::Special(keys::kDown), std::string("p"), std::string("P")}) {
    UserRun r(host, {down});
    EXPECT_EQ(r.Name(), "User 3");
  }
}

TEST(UserViewTest, PointerBoxShowsTheUsersRecordAndTheMessageRange) {
  UserHost host(2, 1);
  UserMsgRecord ptr = mkhost::MakePointer(1001, 7);
  ptr.Banned = 'B';
  ptr.Marked2 = -3;
  host.tree.AddPointer(AreaDir(1), mkhost::MakePointer(100, 2));
  host.tree.AddPointer(AreaDir(1), ptr);
  UserRun r(host, {});
  EXPECT_EQ(r.p.con.screen.CharAt(14, 2), 201);
  EXPECT_EQ(r.p.con.screen.CharAt(23, 76), 188);
  EXPECT_NE(r.p.Row(14).find("[" + AreaDir(1) + "]"), std::string::npos);
  EXPECT_EQ(r.p.Fg(17, 4), 15);
  EXPECT_EQ(r.p.Bg(17, 4), 9);
  EXPECT_EQ(r.p.Slice(16, 40, 15), "      Banned: B");
  EXPECT_EQ(r.p.Slice(17, 4, 17), "  Prior read:  7 ");
  EXPECT_EQ(r.p.Slice(17, 40, 17), "Highest Scan:  7 ");
  EXPECT_EQ(r.p.Slice(18, 40, 17), "     Marked2: -3 ");
  EXPECT_EQ(r.p.Slice(20, 30, 34), " 10  Messages, numbered:  1 to 10 ");
}

TEST(UserViewTest, FooterInThreeColours) {
  UserHost host(2, 1);
  UserRun r(host, {});
  EXPECT_EQ(r.p.Slice(25, 2, 28), "user \x18 \x19    area \x1a \x1b    Esc ");
  EXPECT_EQ(r.p.Fg(25, 2), 14);
  EXPECT_EQ(r.p.Bg(25, 2), 6);
  EXPECT_EQ(r.p.Bg(25, 13), 1);
  EXPECT_EQ(r.p.Fg(25, 13), 15);
  EXPECT_EQ(r.p.Bg(25, 26), 0);
  EXPECT_EQ(r.p.Fg(25, 26), 7);
}

TEST(UserViewTest, UnregisteredUserIsSaid) {
  UserHost host(2, 1);
  host.tree.AddPointer(AreaDir(1), mkhost::MakePointer(100, 2));
  UserRun r(host, {});
  EXPECT_EQ(r.p.Slice(19, 10, 25), "User not registered here!");
  EXPECT_EQ(r.p.Slice(17, 4, 14), std::string(14, ' '));
}

// One rule for a user's pointer record in the reader and in the user view: a
// record is the user's only when its HashCode is stored in user_msg.ctl. For
// a user of HashCode 0, an empty file or a last record cut before its
// HashCode holds none (the reader ends with 255, the view says "User not
// registered here!"); a stored record of HashCode 0, whole or partial, is the
// user's in both, and the reader's pointer store never lengthens the file.
TEST(UserViewTest, HashCodeZeroFindsTheSameRecordInTheReaderAndTheView) {
  const std::string whole(reinterpret_cast<const char*>(Encode(mkhost::MakePointer(0, 2)).data()), 16);
  struct Case {
    const char* name;
    std::string pointers;
    bool found;
  } cases[] = {
      {"empty user_msg.ctl", "", false},
      {"a record cut before its HashCode", whole.substr(0, 8), false},
      {"a whole record of HashCode 0", whole, true},
      {"a record cut after its HashCode", whole.substr(0, 12), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool reader : {true, false}) {
      SCOPED_TRACE(reader ? "reader" : "user view");
      UserHost host(1, 1);  // its messages have no text: a shown one ends with 53
      host.tree.AddUser(mkhost::MakeUser("Zero User", 0, '0'));
      host.tree.WriteBytes(AreaDir(1) + "\\user_msg.ctl", c.pointers);
      TestProgram p(host.tree.MakeEnv());
      p.Text(reader ? "11\r1" : "2");
      p.Run("/n:Zero User");
      if (reader) {
        EXPECT_EQ(p.ScreenHas("Error# 255 GetPriorRead"), !c.found) << p.Dump();
        if (c.found) {
          EXPECT_EQ(p.Slice(4, 3, 13), "Number:     2") << p.Dump();
        }
      } else {
        EXPECT_EQ(p.Slice(19, 10, 25) == "User not registered here!", !c.found) << p.Dump();
        if (c.found) {
          EXPECT_EQ(p.Slice(17, 4, 17), "  Prior read:  2 ") << p.Dump();
        }
      }
      // The reader stored its pointer in place; nothing was added to the file.
      const std::string after = host.tree.ReadBytes(AreaDir(1) + "\\user_msg.ctl");
      EXPECT_EQ(after.size(), c.pointers.size());
      EXPECT_EQ(after, c.pointers);
    }
  }
}

// Right and left walk the areas with wraps; the box title names the area.
TEST(UserViewTest, AreaKeysWrapAroundTwelveAreas) {
  UserHost host(2, 12);
  for (const std::string& left : {keys::Special(keys::kLeft), std::string("k"), std::string("K")}) {
    UserRun r(host, {left});
    EXPECT_NE(r.p.Row(14).find("[Area 12]"), std::string::npos) << r.p.Dump();
  }
  for (const std::string& right : {keys::Special(keys::kRight), std::string("m"), std::string("M")}) {
    UserRun r(host, {keys::Special(keys::kLeft), right});
    EXPECT_NE(r.p.Row(14).find("[Area 1]"), std::string::npos) << "right from area 12";
  }
}

// The chosen area's pointer file is kept when the user changes.
TEST(UserViewTest, ChosenAreaIsKeptAcrossUserChanges) {
  UserHost host(3, 2);
  host.tree.AddPointer(AreaDir(1), mkhost::MakePointer(101, 4));
  host.tree.AddPointer(AreaDir(2), mkhost::MakePointer(101, 9));
  host.tree.AddPointer(AreaDir(2), mkhost::MakePointer(1001, 5));
  UserRun r(host, {keys::Special(keys::kLeft), keys::Special(keys::kDown)});
  EXPECT_EQ(r.Name(), "User 1");
  EXPECT_NE(r.p.Row(14).find("[Area 2]"), std::string::npos);
  EXPECT_EQ(r.p.Slice(17, 4, 17), "  Prior read:  9 ");
}

TEST(UserViewTest, LeavingKeysClearInBlack) {
  UserHost host(2, 1);
  for (const std::string& k : {keys::Special(keys::kPgDn), std::string("q"), std::string("Q"),
                               std::string("\x1b")}) {
    UserRun r(host, {k});
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.p.ended);
    EXPECT_EQ(r.p.Row(3), "");
    EXPECT_EQ(r.p.Bg(3, 10), 0);
    EXPECT_EQ(r.p.con.screen.Fg(), 0);
  }
}

TEST(UserViewTest, OtherKeysBeepTwiceAndRedrawNothing) {
  UserHost host(2, 1);
  for (const std::string& k : {std::string("\r"), std::string("x"), keys::Special(keys::kF2)}) {
    UserRun r(host, {k});
    ASSERT_EQ(r.p.snapshots.size(), 1u);
    EXPECT_EQ(r.p.backend.beeps, 2);
    EXPECT_EQ(r.p.snapshots[0], r.p.Dump());
  }
}

// With no message areas the area keys have nothing to move to.
TEST(UserViewTest, AreaKeysWithoutAreasOnlyBeep) {
  UserHost host(2, 1);
  host.areas.clear();
  UserRun r(host, {keys::Special(keys::kRight), "k"});
  ASSERT_EQ(r.p.snapshots.size(), 2u);
  EXPECT_EQ(r.p.backend.beeps, 4);
  EXPECT_EQ(r.p.snapshots[0], r.p.Dump());
}

// An area whose message.ctl is shorter than one record shows a count of 0
// instead of ending the program.
TEST(UserViewTest, ShortMessageCtlShowsNoMessages) {
  UserHost host(2, 2);
  host.tree.WriteBytes(AreaDir(2) + "\\message.ctl", std::string(50, '\0'));
  UserRun r(host, {keys::Special(keys::kLeft)});
  EXPECT_FALSE(r.p.ended);
  EXPECT_EQ(r.p.Slice(20, 30, 32), " 0  Messages, numbered:  0 to 0 ");
}

TEST(UserViewTest, FailureIsReportedByTheModule) {
  UserHost host(2, 1);
  TestProgram p(host.tree.MakeEnv());
  EXPECT_TRUE(p.Call([&](Session& vx) {
    vx.UserName = "Sam Sysop";
    vx.hostPaths.GTPATH = "C:\\NOWHERE";
    vx.hostPaths.MP = AreaDir(1);
    UserDisplay(vx, 0);
  }));
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.endCleared);
  // The blanked user part left the cursor on row 13: its line ends, then
  // the report and an empty line follow.
  EXPECT_EQ(p.Row(14), "UserDisplay 76");
  EXPECT_EQ(p.Row(15), "");
  // Under the report, the file it concerns; the cursor below that line.
  EXPECT_EQ(p.Row(16).rfind("C:\\NOWHERE\\user.ctl = ", 0), 0u) << p.Dump();
  EXPECT_GE(p.con.screen.Row(), 17);
  EXPECT_EQ(p.status, 76);
}

TEST(UserViewTest, MainMenuOpensTheViewAndComesBack) {
  UserHost host(2, 1);
  TestProgram p(host.tree.MakeEnv());
  p.Key("2").Esc().Key("u");
  EXPECT_FALSE(p.Run("/n:Sam Sysop"));
  EXPECT_NE(p.Row(1).find("[Sam Sysop]"), std::string::npos);
  EXPECT_EQ(p.Slice(3, 15, 9), "Sam Sysop");
}

}  // namespace
}  // namespace vx::test
