// The main menu, the message area menu and the message file menu.
#include <gtest/gtest.h>
#include <pthread.h>

#include "harness.h"

namespace vx::test {
namespace {

// A host with n areas named "Area k" (k from 1), all in C:\GT\MSGk.
struct AreasHost {
  // The tree is built from dir.Path(), so dir has to stay declared before tree: members are
  // initialised in declaration order, and the directory is also removed last.
  explicit AreasHost(int n) : tree(dir.Path()) {
    tree.WriteDefaultGtCnf();
    for (int k = 1; k <= n; ++k) {
      std::string d = "C:\\GT\\MSG" + std::to_string(k);
      tree.AddAreaLine(std::to_string(k), d, "Area " + std::to_string(k));
      tree.CreateArea(d, 0);
    }
    // With n at 0 the loop above adds no area line, so the empty list is written explicitly.
    if (n == 0) tree.WriteGtmDirLines({});
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  }
  TempDir dir;
  mkhost::HostTree tree;
};

TEST(MainMenuTest, ArrowKeyKeepsThePromptAndQuitClears) {
  AreasHost host(2);
  TestProgram p(host.tree.MakeEnv());
  p.Special(keys::kUp).Text("x").Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop"));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.endCleared);
  EXPECT_EQ(p.Row(1), "");
  EXPECT_EQ(p.con.screen.Fg(), 7);
  EXPECT_EQ(p.con.screen.Bg(), 0);
}

// Five areas fill rows 8 to 12 (7 + k), so MORE falls on row 13. The cursor waits right behind the
// prompt: 15 characters from column 17 leave it at column 32.
TEST(AreaMenuTest, SevenAreasPageByFive) {
  AreasHost host(7);
  TestProgram p(host.tree.MakeEnv());
  p.Key("1");
  EXPECT_FALSE(p.Run("/n:Sam Sysop"));
  EXPECT_EQ(p.con.screen.CharAt(5, 13), 201);
  EXPECT_NE(p.Row(5).find("[Message Files]"), std::string::npos);
  EXPECT_EQ(p.Slice(7, 17, 26), "Number of directories:  7 ");
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(p.Slice(7 + k, 15, 14), "  " + std::to_string(k) + ".  " + std::to_string(k) + " Area " +
                                          std::to_string(k))
        << k;
  EXPECT_EQ(p.Slice(13, 19, 10), "MORE (#'s)");
  EXPECT_EQ(p.Slice(17, 17, 15), "Please Select: ");
  EXPECT_EQ(p.con.screen.Row(), 17);
  EXPECT_EQ(p.con.screen.Col(), 32);
}

// Runs to the area menu and types keys at its prompts; returns the program.
struct AreaMenuRun {
  // Each typed string is followed by Enter, so "" stands for Enter alone. Run's result is dropped
  // because some inputs end the program and others leave it waiting; the tests look at p.ended or
  // at the screen instead.
  AreaMenuRun(int areas, const std::vector<std::string>& typed) : host(areas), p(host.tree.MakeEnv()) {
    p.Key("1");
    for (const auto& t : typed) p.Text(t).Enter();
    p.Run("/n:Sam Sysop");
  }
  // Declared before p, whose environment comes from host.tree.
  AreasHost host;
  TestProgram p;
};

TEST(AreaMenuTest, EnterShowsTheSecondPageThenStartsAgain) {
  AreaMenuRun r(7, {""});
  EXPECT_EQ(r.p.Slice(8, 15, 14), "  6.  6 Area 6");
  EXPECT_EQ(r.p.Slice(9, 15, 14), "  7.  7 Area 7");
  EXPECT_EQ(r.p.Slice(10, 19, 10), "MORE (#'s)");
  // Row 11 held area 4 on the first page; blanks here show that the shorter page leaves nothing of
  // the longer one behind.
  EXPECT_EQ(r.p.Slice(11, 15, 14), std::string(14, ' '));
  AreaMenuRun again(7, {"", ""});
  EXPECT_EQ(again.p.Slice(8, 15, 14), "  1.  1 Area 1");
}

struct ChoiceCase {
  const char* typed;
  const char* expectedArea;  // description on the file menu, or "" for a redraw
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the struct would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class AreaChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// 2.5 and 3.5 tell the rounding apart: they give 2 and 4, while rounding halves up would give 3
// and 4. After rounding, only 1 to 7 open an area; 0, 8 and text that is no number draw the menu
// again.
TEST_P(AreaChoiceTest, TypedNumberRoundsHalvesToEven) {
  AreaMenuRun r(7, {GetParam().typed});
  if (*GetParam().expectedArea) {
    EXPECT_NE(r.p.Row(7).find("[MsgFile Menu]"), std::string::npos) << r.p.Dump();
    EXPECT_EQ(r.p.Slice(9, 22, 6), GetParam().expectedArea);
  } else {
    // Area 1 on the top row means the redraw stays on the first page; a bare Enter would have
    // moved on to area 6.
    EXPECT_EQ(r.p.Slice(8, 15, 14), "  1.  1 Area 1") << r.p.Dump();
    EXPECT_EQ(r.p.Slice(13, 19, 10), "MORE (#'s)");
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, AreaChoiceTest,
                         ::testing::Values(ChoiceCase{"2", "Area 2"}, ChoiceCase{"2.4", "Area 2"},
                                           ChoiceCase{"2.5", "Area 2"}, ChoiceCase{"3.5", "Area 4"},
                                           ChoiceCase{"7", "Area 7"}, ChoiceCase{"0", ""},
                                           ChoiceCase{"8", ""}, ChoiceCase{"abc", ""}));

TEST(AreaMenuTest, QuitAtTheFirstPageEndsAtOnce) {
  AreaMenuRun r(7, {"q"});
  EXPECT_TRUE(r.p.ended);
  EXPECT_TRUE(r.p.endCleared);
}

TEST(AreaMenuTest, PriorGoesBackToTheMainMenu) {
  AreaMenuRun r(7, {"p"});
  EXPECT_NE(r.p.Row(3).find("[Main Menu]"), std::string::npos) << r.p.Dump();
  EXPECT_EQ(r.p.Slice(5, 17, 13), "Message Files");
}

// The tag takes two columns, " 2" or "*N", so the star stands in column 20 and a single digit in
// column 21, while both descriptions start in column 23. Of the 60 characters 49 fit, in columns
// 23 to 71.
TEST(AreaMenuTest, StarTagMovesOneColumnLeftAndLongDescriptionIsCut) {
  TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.WriteDefaultGtCnf();
  tree.AddAreaLine("*N", "C:\\GT\\NET", "Net");
  tree.AddAreaLine("2", "C:\\GT\\LONG", std::string(60, 'D'));
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  TestProgram p(tree.MakeEnv());
  p.Key("1");
  p.Run("/n:Sam Sysop");
  EXPECT_EQ(p.Slice(8, 15, 12), "  1. *N Net ");
  EXPECT_EQ(p.Slice(9, 15, 8), "  2.  2 ");
  EXPECT_EQ(p.Slice(9, 23, 49), std::string(49, 'D'));
  EXPECT_EQ(p.con.screen.CharAt(9, 72), 186);  // the frame follows at once
}

TEST(AreaMenuTest, NoAreasStillReadsKeysAndQuits) {
  AreaMenuRun r(0, {"x", "", "q"});
  EXPECT_TRUE(r.p.ended);
  AreaMenuRun w(0, {});
  EXPECT_EQ(w.p.Slice(7, 17, 26), "Number of directories:  0 ");
  // With no area rows, MORE comes directly under the count.
  EXPECT_EQ(w.p.Slice(8, 19, 10), "MORE (#'s)");
  AreaMenuRun back(0, {"P"});
  EXPECT_NE(back.p.Row(3).find("[Main Menu]"), std::string::npos);
}

TEST(FileMenuTest, PlainAndMaintenanceItems) {
  AreasHost host(3);
  TestProgram plain(host.tree.MakeEnv());
  plain.Key("1").Text("2").Enter().Key("3");  // key 3 is no item outside maintenance mode
  plain.Run("/n:Sam Sysop");
  EXPECT_EQ(plain.Slice(9, 22, 6), "Area 2");
  EXPECT_EQ(plain.Slice(11, 20, 17), "1.  Read messages");
  // Row 12 is where maintenance mode puts item 2, so it must be blank here.
  EXPECT_EQ(plain.Slice(12, 20, 20), std::string(20, ' '));
  EXPECT_EQ(plain.Slice(14, 20, 16), " P  - Prior Menu");
  EXPECT_EQ(plain.Slice(15, 20, 18), " Q  - Quit Program");
  EXPECT_EQ(plain.Slice(19, 22, 15), "Please Select: ");
  EXPECT_EQ(plain.Fg(11, 20), 12);
  EXPECT_EQ(plain.Bg(11, 20), 1);

  TestProgram maint(host.tree.MakeEnv());
  maint.Key("1").Text("1").Enter();
  // With /m the extra items reach down to row 15, which moves Prior and Quit from rows 14 and 15
  // to rows 17 and 18.
  maint.Run("/m /n:Sam Sysop");
  EXPECT_EQ(maint.Slice(12, 20, 21), "2.  User_Msg.Ctl file");
  EXPECT_EQ(maint.Slice(14, 20, 31), "4.  User_Msg.IDX + User_Msg.Ctl");
  EXPECT_EQ(maint.Slice(15, 20, 20), "5.  Scan Message.CTL");
  EXPECT_EQ(maint.Slice(17, 20, 16), " P  - Prior Menu");
  EXPECT_EQ(maint.Slice(18, 20, 18), " Q  - Quit Program");
}

TEST(FileMenuTest, PriorShowsMessageAreasAndQuitEnds) {
  AreasHost host(3);
  TestProgram p(host.tree.MakeEnv());
  p.Key("1").Text("1").Enter().Key("p");
  p.Run("/n:Sam Sysop");
  // Coming back from the file menu titles the list "[Message Areas]"; entering it from the main
  // menu titles it "[Message Files]".
  EXPECT_NE(p.Row(5).find("[Message Areas]"), std::string::npos) << p.Dump();
  TestProgram q(host.tree.MakeEnv());
  q.Key("1").Text("1").Enter().Special(keys::kDown).Key("Q");
  ASSERT_TRUE(q.Run("/n:Sam Sysop"));
  EXPECT_TRUE(q.endCleared);
}

// Goes main menu -> area menu -> main menu many times on a thread with a
// small stack: a recursion per move would overflow it.
TEST(DispatcherTest, TenThousandRoundTripsKeepTheStackFlat) {
  AreasHost host(2);
  TestProgram p(host.tree.MakeEnv());
  for (int i = 0; i < 10000; ++i) p.Key("1").Text("p").Enter();
  p.Key("q");
  bool ended = false;
  // The thread function captures nothing, as pthread_create takes a plain function pointer, so the
  // program and the result flag travel through this struct.
  struct Ctx {
    TestProgram* p;
    bool* ended;
  } ctx{&p, &ended};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 512 KiB over 10,000 round trips leaves about 52 bytes for each trip of two moves, too little
  // for nested calls.
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t t;
  ASSERT_EQ(0, pthread_create(&t, &attr, [](void* a) -> void* {
    auto* c = static_cast<Ctx*>(a);
    *c->ended = c->p->Run("/n:Sam Sysop") && c->p->ended;
    return nullptr;
  }, &ctx));
  // The thread uses ctx, p and ended from this stack frame, so it must finish before ended is read
  // or the frame goes away.
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ended);
  // No key left over shows that the program went through all the round trips and did not stop
  // early.
  EXPECT_EQ(p.backend.Remaining(), 0u);
}

}  // namespace
}  // namespace vx::test
