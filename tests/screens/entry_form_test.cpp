// Message entry forms: the new-message form (EnterMsg, HeaderEnter and its
// field editors, the nodelist) and the reply form (ReplyMsg), with the saves
// they lead to.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "area_files.h"
#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"

namespace vx {
namespace {

// The resize pads a short string with blanks and cuts a longer one, so the result is exactly width
// characters in either case.
std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// An area holding messages base+1 .. last (two text lines each) under the
// header record given, and the state the reader leaves for entry.
struct EntryArea {
  // Messages take the numbers base+1 to last, and the header record sits in front of them. With
  // the defaults that is 41 messages and 42 records, so the next message is number 42 and lands at
  // record index 42. Tests with a base of 0 rely on number and index being equal.
  explicit EntryArea(std::string dirField = "C:\\GT\\MSG1", int16_t base = 0, int lastNum = 41,
                     MsgHeader header = {})
      : tree(dir.Path()), field(std::move(dirField)), last(lastNum) {
    // An area of type 5 has a plain directory in its field. Other fields carry one leading
    // character, as in "~C:\GT\NET", which has to come off before the rest can serve as a path.
    areaDir = AREATYPE(field) == 5 ? field : field.substr(1);
    // The area has to exist before messages are added to it. The header passed here becomes record
    // 0, which a new message takes as its template.
    tree.CreateArea(areaDir, base, header);
    for (int n = base + 1; n <= last; ++n)
      tree.AddMessage(areaDir, mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Topic " + std::to_string(n)),
                      {"Text of " + std::to_string(n), "More of " + std::to_string(n)});
  }

  // The program state of a sysop (or another user) in the reader of this area;
  // the editor appends editorLines to the file it is given.
  void Prepare(test::TestProgram& p, char privilege = '0') {
    // The table entry holds blank-padded fields, 20 characters for the directory and 57 for the
    // title, and the directory keeps its type prefix here. AreaType below is derived from the same
    // unpadded field, so the two agree.
    p.vx.areas = {AreaEntry{"1 ", Padded(field, 20), Padded("Entry test area", 57)}};
    p.vx.hostPaths.GTPATH = "C:\\GT";
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, privilege);
    p.vx.AreaType = AREATYPE(field);
    // The action holds a pointer to this area, so the area must outlive the runs of p. A test that
    // installs its own action has to do so after Prepare, which overwrites it, and should pass the
    // editor's commands on to this one.
    p.runner.action = [this](const Command& c) {
      if (c.args.empty() || c.args.front() != "+7") return;
      // The editor is recognised by "+7" as its first argument, and its last argument is the file
      // to edit. Opening with app keeps the heading the program has already written and puts the
      // lines after it, as a user typing at the end would.
      std::ofstream out(c.args.back(), std::ios::binary | std::ios::app);
      for (const std::string& l : editorLines) out << l << "\r\n";
    };
  }

  std::string Ctl() const { return areaDir + "\\message.ctl"; }
  std::string CtlBytes() const { return tree.ReadBytes(Ctl()); }
  // The index counts records, not message numbers: 0 is the header record and message n is at n
  // minus the area's base. With base 30, message 42 is record 12.
  MsgHeader Record(int i) const { return test::RecordAt(CtlBytes(), size_t(i)); }
  int RecordCount() const { return int(test::RecordCount(CtlBytes())); }
  // The path depends on the message number, since one .MES file holds a run of messages. Message
  // 42 shares its file with 41, so the bytes returned can contain other messages; BlockOf picks
  // out one.
  std::string Mes(int n) const { return tree.ReadBytes(areaDir + "\\GTMSGS\\" + MesFileName(n)); }
  bool TmpExists(const std::string& name) const {
    return std::filesystem::exists(tree.Native(areaDir + "\\GTMSGS\\" + name));
  }

  // The declaration order matters: tree is built from dir.Path(), so dir must be constructed
  // first, and it is destroyed last.
  test::TempDir dir;
  mkhost::HostTree tree;
  std::string field, areaDir;
  int last;
  std::vector<std::string> editorLines = {"First line", "Second line"};
};

// The block of the marker of n in a .MES file's bytes, marker line included.
std::string BlockOf(const std::string& mes, int n) {
  // The line end is part of the search text, so the marker matches only as a complete line.
  std::string marker = StartMarker(n) + "\r\n";
  size_t from = mes.find(marker);
  if (from == std::string::npos) return {};
  // The search for the next marker begins behind this one, or it would find the same marker and
  // give an empty block. The last message in a file has no successor, and its block then runs to
  // the end of the file.
  size_t to = mes.find("\x18SOM", from + marker.size());
  return mes.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

const std::string kBorder = "\xC9" + std::string(77, '\xCD') + "\xBB";

// The saved block of a message written with the editor's two default lines.
std::string SavedBlock(int n) {
  // The block is the marker, a 79-character border, the text, a blank line and the signature. The
  // two text lines repeat the defaults of editorLines, so a test that changes those cannot compare
  // with this.
  return StartMarker(n) + "\r\n" + kBorder + "\r\nFirst line\r\nSecond line\r\n\r\nVeltrix, ver 1.02\r\n";
}

// Keys for the form: addressee, topic, both flag stops left with Enter, "y".
void FormKeys(test::TestProgram& p, const std::string& addressee = "joe user",
              const std::string& topic = "Lunch") {
  // The keys end at the confirmation. A test that wants the message stored adds "s" for the save
  // prompt that follows the editor.
  p.Text(addressee).Enter().Text(topic).Enter().Enter().Enter().Text("y").Enter();
}

// The result is false when the form is still waiting for a key after the scripted ones are used
// up, which lets a test stop at a chosen field and look at the screen. It is true when the entry
// finished, and also when the program ended itself, so p.ended tells those two apart.
bool Enter(test::TestProgram& p, const EntryArea& a) {
  return p.Call([&](Session& vx) { EnterMsg(vx, p.entry, a.Ctl(), a.last, "1"); });
}

// ---- new messages ----------------------------------------------------------

TEST(EntryNew, NumberFollowsTheLastMessageWhateverTheNumberBase) {
  // Both areas end at message 41 but hold 41 and 11 messages. A number derived from the record
  // count would come out right for base 0 and wrong for base 30.
  for (int16_t base : {0, 30}) {
    SCOPED_TRACE(base);
    EntryArea a("C:\\GT\\MSG1", base, 41);
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    FormKeys(p);
    p.Key("s");
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
    EXPECT_FALSE(p.ended) << p.Dump();
    // The sum is the header record, the 41 - base old messages and the new one: 43 records for
    // base 0 and 13 for base 30.
    ASSERT_EQ(a.RecordCount(), 41 - base + 2);
    EXPECT_EQ(a.Record(a.RecordCount() - 1).MsgNum, 42);
    EXPECT_EQ(BlockOf(a.Mes(42), 42), SavedBlock(42));
    // The message is prepared in a temporary file named after its number, and that file must be
    // gone once its text is in the .MES file.
    EXPECT_FALSE(a.TmpExists("00042.TMP"));
    EXPECT_TRUE(p.vx.ReloadArea);
    EXPECT_EQ(p.vx.ModName, "SaveTheMessage");
  }
}

// The template gets a distinct value in fields the form doesn't ask for, so a field that is
// cleared, swapped or shifted during the save shows up in the comparison.
TEST(EntryNew, RecordCarriesTheHeaderRecordFieldsByteForByte) {
  MsgHeader tpl{};
  tpl.OrigMsg = 7;
  tpl.Rcvd = 33;
  tpl.Reply1 = 3, tpl.Reply2 = 4, tpl.Reply3 = 5;
  tpl.Filler = 9;
  tpl.DestNet = 2, tpl.DestNode = 6;
  SetField(tpl.Addressee, "Template To");
  EntryArea a("C:\\GT\\MSG1", 0, 41, tpl);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  // Right at the privacy stop (Private), Right at the sticky stop (Sticky).
  p.Text("joe user").Enter().Text("Lunch").Enter();
  p.Special(keys::kRight).Enter().Special(keys::kRight).Enter().Text("y").Enter().Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();

  // Starting from the template and changing only what the form sets makes the comparison cover the
  // untouched fields too, such as the reply slots, OrigMsg and the destination.
  MsgHeader want = tpl;
  want.MsgNum = 42;
  SetField(want.Sender, "Sam Sysop");
  SetField(want.Addressee, "Joe User");
  SetFieldNulPadded(want.Topic, "Lunch");
  SetField(want.Date, "12-23-26");
  SetField(want.MsgTime, "10:30");
  want.Weekday = 4;  // the test clock's Wednesday
  want.PermPvt = 1;
  want.MsgFlags = 1;
  // Records are 128 bytes long, and with base 0 message 42 starts at byte 42 * 128.
  const std::string got = a.CtlBytes().substr(42 * 128, 128);
  auto enc = Encode(want);
  EXPECT_EQ(got, std::string(enc.begin(), enc.end()));
  // A few offsets spelled out, independent of the codec.
  EXPECT_EQ(got.substr(1, 2), std::string("\x2A\x00", 2));
  // The topic field has 31 bytes: five letters, 25 NULs up to the 30 characters that can be typed,
  // and a blank in the last place.
  EXPECT_EQ(got.substr(65, 31), "Lunch" + std::string(25, '\0') + " ");
  EXPECT_EQ(got.substr(96, 9), std::string("12-23-26\0", 9));
  // The template's Rcvd value 33 is the character code of '!'.
  EXPECT_EQ(got[119], '!');
  // The last eight bytes are four 16-bit numbers, low byte first: the reply slots 3, 4 and 5, then
  // OrigMsg 7.
  EXPECT_EQ(got.substr(120, 8), std::string("\x03\x00\x04\x00\x05\x00\x07\x00", 8));
}

TEST(EntryNew, FormShowsItsFieldsWhereTheyBelong) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  ASSERT_FALSE(Enter(p, a));  // waits at the addressee
  EXPECT_EQ(p.Row(4), "  Number:    42");
  // The explicit length keeps the NUL in the expected text; a plain literal would stop in front of
  // it. The screen shows the stored field, NUL included.
  EXPECT_EQ(p.Slice(5, 3, 16), std::string("From: Sam Sysop\0", 16));
  EXPECT_EQ(p.Slice(5, 40, 29), std::string("12-23-26\0 10:30\0    Wednesday", 29));
  EXPECT_EQ(p.Slice(6, 3, 6), "  To: ");
  EXPECT_EQ(p.Slice(6, 9, 30), std::string(30, '_'));
  EXPECT_EQ(p.Slice(7, 3, 37), "Topic: " + std::string(30, '_'));
  // The privacy label starts at column 40 and the sticky label at column 50, so a slice of 16
  // covers the first and the beginning of the second.
  EXPECT_EQ(p.Slice(7, 40, 16), "(None)    [UnStu");
  EXPECT_EQ(p.con.screen.Row(), 6);
  EXPECT_EQ(p.con.screen.Col(), 9);
  EXPECT_TRUE(p.con.screen.CursorVisible());
  EXPECT_EQ(p.con.screen.Shape(), (CursorShape{6, 7}));
}

TEST(EntryNew, EnterAsFirstTopicKeyKeepsTheUnderlines) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.Text("joe user").Enter().Enter().Enter().Enter().Text("y").Enter().Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  // The field opens with 30 underlines as its visible entry space. When Enter comes before other
  // keys they are taken as the topic itself, followed by a NUL.
  EXPECT_EQ(FieldBytes(a.Record(42).Topic), std::string(30, '_') + std::string(1, '\0'));
}

TEST(EntryNew, LongTopicIsCutToThirtyCharacters) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.Text("joe user").Enter().Text(std::string(40, 'T')).Enter();
  ASSERT_FALSE(Enter(p, a));  // at the privacy stop
  // The field has one byte more than the 30 characters it accepts, and that byte stays blank; the
  // ten surplus letters must not spill into it.
  EXPECT_EQ(FieldBytes(p.entry.NewHeader.Topic), std::string(30, 'T') + " ");
  EXPECT_EQ(p.Slice(7, 10, 31), std::string(30, 'T') + " ");
}

TEST(EntryNew, PrivacyStopCyclesWithRightArrow) {
  // The starting value reaches the form through the area's header record. Right steps 0, 1, 2 and
  // back to 0, where the label differs from the "(None)" of a fresh form. A value outside that
  // range, such as 5, is shown as a number and Right leaves it alone.
  struct Case {
    uint8_t start;
    int rights;
    uint8_t want;
    std::string label;
  };
  const std::vector<Case> cases = {
      {0, 1, 1, "(Private)"}, {0, 2, 2, "(No-Kill)"}, {0, 3, 0, "(  None )"}, {5, 1, 5, "( 5 )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MsgHeader tpl{};
    tpl.PermPvt = c.start;
    EntryArea a("C:\\GT\\MSG1", 0, 41, tpl);
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    p.Text("joe user").Enter().Enter();
    for (int i = 0; i < c.rights; ++i) p.Special(keys::kRight);
    ASSERT_FALSE(Enter(p, a));
    EXPECT_EQ(p.entry.NewHeader.PermPvt, c.want);
    EXPECT_EQ(p.Slice(7, 40, int(c.label.size())), c.label);
  }
}

TEST(EntryNew, StickyStopTogglesAndPlainKeyReturnsToPrivacy) {
  EntryArea a;
  {
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    p.Text("joe user").Enter().Enter().Enter().Special(keys::kRight);
    ASSERT_FALSE(Enter(p, a));  // still at the sticky stop
    EXPECT_EQ(p.entry.NewHeader.MsgFlags, 1);
    EXPECT_EQ(p.Slice(7, 50, 10), "[ Sticky ]");
    EXPECT_EQ(p.con.screen.Col(), 50);
  }
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.Text("joe user").Enter().Enter().Enter();
  // Right (Sticky), Up stays at the sticky stop, Right (Un-Stuck), "x" back
  // to the privacy stop, Right (Private), then Enter and Enter leave.
  p.Special(keys::kRight).Special(keys::kUp).Special(keys::kRight).Key("x");
  p.Special(keys::kRight).Enter().Enter();
  ASSERT_FALSE(Enter(p, a));  // at the confirmation
  EXPECT_EQ(p.entry.NewHeader.MsgFlags, 0);
  EXPECT_EQ(p.Slice(7, 50, 10), "[Un-Stuck]");
  EXPECT_EQ(p.entry.NewHeader.PermPvt, 1);
  EXPECT_EQ(p.Slice(7, 40, 9), "(Private)");
  EXPECT_EQ(p.Row(10), "Is this correct? (y/n/a):");
}

TEST(EntryNew, UserWithoutPrivilegeZeroGetsNoStickyStop) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p, '1');
  // Besides the topic's Enter, one more is enough to leave the flags here. For privilege '0' the
  // same keys would stop at the sticky flag and not reach the confirmation.
  p.Text("joe user").Enter().Enter().Enter();  // Enter at privacy ends the flags
  ASSERT_FALSE(Enter(p, a));
  EXPECT_EQ(p.Slice(7, 50, 10), std::string(10, ' '));
  EXPECT_EQ(p.Row(10), "Is this correct? (y/n/a):");
}

TEST(EntryNew, ConfirmationBeepsOnOtherAnswersAndNReentersEveryField) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.Text("ann first").Enter().Text("First topic").Enter().Enter().Enter();
  p.Text("q").Enter().Text("n").Enter();
  // The second pass types a new addressee but only presses Enter at the topic. The record must
  // then combine the second name with the first topic.
  p.Text("bob second").Enter().Enter().Enter().Enter().Text("y").Enter().Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_EQ(p.backend.beeps, 1);
  MsgHeader h = a.Record(42);
  EXPECT_EQ(FieldText(h.Addressee), "Bob Second");
  EXPECT_EQ(FieldText(h.Topic), "First topic");  // Enter kept the first pass's topic
  EXPECT_EQ(a.RecordCount(), 43);
}

TEST(EntryNew, AbortAtConfirmationWritesNothing) {
  EntryArea a;
  const std::string ctl = a.CtlBytes(), mes = a.Mes(41);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.Text("joe user").Enter().Text("Lunch").Enter().Enter().Enter().Text("a").Enter();
  // An abort is a normal return: the call completes without ending the program. The control file
  // and message file must match the copies taken before, and the editor must not have been
  // started.
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(a.CtlBytes(), ctl);
  EXPECT_EQ(a.Mes(41), mes);
  EXPECT_FALSE(a.TmpExists("00042.TMP"));
  EXPECT_TRUE(p.runner.commands.empty());
  EXPECT_FALSE(p.con.screen.CursorVisible());
  EXPECT_FALSE(p.vx.ReloadArea);
}

TEST(EntryNew, ControlFileOfAnotherAreaEndsWithTheFourLines) {
  EntryArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  // The call bypasses Enter because it needs a control file path that doesn't belong to the
  // current area.
  ASSERT_TRUE(p.Call([&](Session& vx) { EnterMsg(vx, p.entry, "C:\\OTHER\\message.ctl", 41, "1"); }));
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.endCleared);
  // The values are printed in zones of 14 columns. The 20-character path runs into the second
  // zone, so the number starts at column 29 and the area directory at column 43.
  EXPECT_EQ(p.Row(1), Padded("C:\\OTHER\\message.ctl", 28) + Padded(" 41 ", 14) + "C:\\GT\\MSG1");
  EXPECT_EQ(p.Row(2), "Fil$ does not match GtmDir");
  EXPECT_EQ(p.Row(3), "C:\\GT\\MSG1");
  EXPECT_EQ(p.Row(4), "C:\\OTHER");
  EXPECT_EQ(a.RecordCount(), 42);
}

TEST(EntryNew, NetworkAreaAsksForTheDestinationAndShowsTheNodelist) {
  EntryArea a("~C:\\GT\\NET");
  a.tree.WriteNodelist({"Zone 1 nodelist"});
  test::TestProgram p(a.tree.MakeEnv());
  p.env.Set("VX_LISTER", "mylister");
  a.Prepare(p);
  std::vector<std::string> afterLister;
  // The editor action set by Prepare is kept so that the replacement can hand on commands that
  // aren't for the lister.
  auto editor = p.runner.action;
  p.runner.action = [&](const Command& c) {
    if (c.program != "mylister") return editor(c);
    // Filling the screen with '#' proves that the form is redrawn after the lister returns, since
    // text left over from before would have been overwritten.
    for (int r = 1; r <= 25; ++r) {  // the lister has had the whole screen
      p.con.screen.Locate(r, 1);
      p.con.screen.Print(std::string(80, '#'));
    }
  };
  // After the addressee a network area first asks about the nodelist; "y" starts the lister, and
  // net and node follow. The entry then stops at the topic.
  p.Text("joe user").Enter().Text("y").Text("3").Enter().Text("45").Enter();
  ASSERT_FALSE(Enter(p, a));  // at the topic
  ASSERT_EQ(p.runner.commands.size(), 1u);
  EXPECT_EQ(p.runner.commands[0].program, "mylister");
  EXPECT_EQ(p.runner.commands[0].args,
            std::vector<std::string>{a.tree.Native("C:\\GT\\nodelist.bbs").string()});
  EXPECT_EQ(p.Row(4), "  Number:    42");
  EXPECT_EQ(p.Slice(6, 9, 8), "Joe User");
  // Net and node are shown with at least three digits, so 3 and 45 appear as 003/045.
  EXPECT_EQ(p.Slice(6, 40, 20), "Dest: 003/045       ");
  EXPECT_EQ(p.Row(11), "");  // below row 10 the lister's drawing is gone
}

TEST(EntryNew, NetworkDestinationIsSavedAndReenteredAfterN) {
  EntryArea a("~C:\\GT\\NET");
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  Screen atSecondConfirm;
  int ys = 0;
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    // The handler sees the screen as a key is read. No "y" is typed before the second
    // confirmation, because the first one is answered "n", so the first "y" catches the form with
    // the re-entered destination.
    if (k == "y" && ++ys == 1) atSecondConfirm = s;
  };
  p.Text("joe user").Enter().Key("N").Text("3").Enter().Text("45").Enter();
  p.Enter().Enter().Enter().Text("n").Enter();
  p.Text("joe user").Enter().Key("\r").Text("1000").Enter().Text("7").Enter();
  p.Enter().Enter().Enter().Text("y").Enter().Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  // A net of 1000 doesn't fit the three-digit picture and is printed whole with a leading '%', as
  // BASIC's PRINT USING does. The offset 39 counts from zero and is screen column 40.
  EXPECT_EQ(atSecondConfirm.RowText(6).substr(39, 15), "Dest: %1000/007");
  // "N" and a bare Enter both decline the nodelist, so the editor is the one command run.
  EXPECT_TRUE(p.runner.commands.size() == 1 && p.runner.commands[0].args.front() == "+7");
  EXPECT_EQ(a.Record(42).DestNet, 1000);
  EXPECT_EQ(a.Record(42).DestNode, 7);
  EXPECT_FALSE(a.TmpExists("00042.TMP"));
}

// ---- replies ---------------------------------------------------------------

// Message 40 of a 57-message area as the reader shows it, with given slots.
struct ReplyArea : EntryArea {
  // The base class has written the 57 messages by the time record 40 is edited. Its index equals
  // its number because the base is 0.
  ReplyArea(int16_t r1, int16_t r2, int16_t r3, uint8_t pvt = 0) : EntryArea("C:\\GT\\MSG1", 0, 57) {
    test::EditRecord(tree, areaDir, 40, [&](MsgHeader& h) {
      h.Reply1 = r1, h.Reply2 = r2, h.Reply3 = r3, h.PermPvt = pvt;
    });
  }
};

bool Reply(test::TestProgram& p, const EntryArea& a, int orig) {
  // ReplyMsg takes the original from CurrentHeader, which the reader would have filled. Loading it
  // from the control file keeps slots and privacy as the test stored them.
  p.vx.CurrentHeader = a.Record(orig);
  return p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, a.last, "1"); });
}

// Enter keeps addressee and topic, both flag stops, "s" at the edit prompt.
void ReplyKeys(test::TestProgram& p) { p.Enter().Enter().Enter().Enter().Text("s").Enter(); }

TEST(EntryReply, ReplyBecomesLastPlusOneAndLinksTheFirstFreeSlot) {
  // A slot of 0 is free, and the reply's number goes into the first such slot. With 41 in the
  // first, 58 goes into the second; with three in use the original stays as it is and the reply is
  // saved all the same.
  struct Case {
    int16_t r1, r2, r3;
    std::array<int16_t, 3> want;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, {58, 0, 0}},
                                         {41, 0, 0, {41, 58, 0}},
                                         {41, 42, 43, {41, 42, 43}}}) {
    // The trace packs the slots into one number, so 41, 42 and 43 read as 414243.
    SCOPED_TRACE(c.r1 * 10000 + c.r2 * 100 + c.r3);
    ReplyArea a(c.r1, c.r2, c.r3);
    const std::string before = a.CtlBytes();
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    ReplyKeys(p);
    p.Key("s");
    ASSERT_TRUE(Reply(p, a, 40)) << p.Dump();
    ASSERT_EQ(a.RecordCount(), 59);
    MsgHeader orig = a.Record(40);
    EXPECT_EQ((std::array<int16_t, 3>{orig.Reply1, orig.Reply2, orig.Reply3}), c.want);
    // Apart from record 40's slots, the records before the reply are unchanged.
    std::string after = a.CtlBytes();
    EXPECT_EQ(after.substr(0, 40 * 128), before.substr(0, 40 * 128));
    // Records 41 to 57 are the 17 messages between the original and the reply. Linking rewrites a
    // record in the middle of the file, so its neighbours on both sides are compared.
    EXPECT_EQ(after.substr(41 * 128, 17 * 128), before.substr(41 * 128, 17 * 128));
    EXPECT_EQ(p.Row(1), " Orig Message#: 40");
    EXPECT_EQ(p.Row(2), "Reply Message#: 58");
    EXPECT_FALSE(p.entry.ReplyMode);
    EXPECT_EQ(BlockOf(a.Mes(58), 58), SavedBlock(58));
  }
}

TEST(EntryReply, ReplyRecordIsBuiltFromTheOriginal) {
  ReplyArea a(0, 0, 0, 1);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  ReplyKeys(p);
  p.Key("s");
  ASSERT_TRUE(Reply(p, a, 40)) << p.Dump();
  MsgHeader orig = a.Record(40), h = a.Record(58);
  // The expected record starts empty, not from the original, so a field of the original that leaks
  // into the reply beyond those set below fails the comparison.
  MsgHeader want{};
  want.MsgNum = 58;
  SetField(want.Sender, "Sam Sysop");
  // Enter keeps the name through its NUL, capitalised, and adds a NUL.
  SetField(want.Addressee, std::string("Ann Writer\0", 11));
  want.Topic = orig.Topic;
  // In a reply the date's ninth byte is a blank, where a new message has a NUL.
  SetField(want.Date, "12-23-26 ");
  SetField(want.MsgTime, "10:30");
  want.Weekday = 4;
  // The private flag comes from the original, as the keys pass both flag stops without changing
  // them.
  want.PermPvt = 1;
  want.OrigMsg = 40;
  EXPECT_EQ(h, want);
  EXPECT_EQ(a.CtlBytes()[58 * 128 + 104], ' ');  // the date's ninth byte
}

TEST(EntryReply, FormShowsHeadingAndFieldsFromColumnTen) {
  EntryArea a("C:\\GT\\MSG1", 0, 57);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  MsgHeader orig = mkhost::MakeMsg(42, "Zev Eda", "Sam Sysop", "Lunch");
  p.vx.CurrentHeader = orig;
  ASSERT_FALSE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, 57, "1"); }));
  EXPECT_EQ(p.Row(1), "Reply to message sub-program  Entry test area");
  EXPECT_EQ(p.Row(3), "Orig Msg#  42 This Msg#  58 AreaType! =  5");
  EXPECT_EQ(p.Slice(4, 1, 15), "  Number:    58");
  EXPECT_EQ(p.Slice(5, 3, 37), " From: Sam Sysop" + std::string(1, '\0') + std::string(20, ' '));
  EXPECT_EQ(p.Slice(5, 40, 25), std::string("12-23-26   10:30\0  Wednes", 25));
  EXPECT_EQ(p.Slice(6, 3, 15), std::string("   To: Zev Eda\0", 15));
  EXPECT_EQ(p.Slice(7, 3, 13), std::string("Topic: Lunch\0", 13));
  EXPECT_EQ(p.Slice(7, 40, 16), "(None)    [UnStu");
  EXPECT_EQ(p.Row(8), "  Also see: { 0 } { 0 } { 0 } Original Msg# 42");
  EXPECT_EQ(p.Row(10), "    Edit field  OR  press enter to accept");
  EXPECT_EQ(p.con.screen.Row(), 6);
  // The reply form's fields start at column 10, one further right than in the new-message form.
  EXPECT_EQ(p.con.screen.Col(), 10);
}

TEST(EntryReply, ReplyModeIsOnWhileTheFormWaits) {
  EntryArea a("C:\\GT\\MSG1", 0, 57);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  std::vector<bool> modes;
  // The mode is sampled as a key is read, while the form is still active. Two scripted keys give
  // two samples, and checking after the call could not show this.
  p.backend.onKey = [&](const Screen&, const std::string&) { modes.push_back(p.entry.ReplyMode); };
  p.Enter().Enter();
  p.vx.CurrentHeader = a.Record(40);
  EXPECT_FALSE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, 57, "1"); }));  // waits at the privacy stop
  EXPECT_EQ(modes, (std::vector<bool>{true, true}));
  EXPECT_FALSE(p.entry.ReplyMode);  // and off again once the entry is left
}

TEST(EntryReply, EditAgainThenSaveUsesTheLastEnteredFields) {
  ReplyArea a(0, 0, 0);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  // "e" at the edit prompt goes through the fields again. Enter at the topic must then keep "New
  // topic" from the first pass, not bring back the original's.
  p.Enter().Text("New topic").Enter().Enter().Enter().Text("e").Enter();
  p.Text("bob other").Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
  ASSERT_TRUE(Reply(p, a, 40)) << p.Dump();
  MsgHeader h = a.Record(58);
  EXPECT_EQ(FieldText(h.Addressee), "Bob Other");
  EXPECT_EQ(FieldText(h.Topic), "New topic");
}

TEST(EntryReply, ReplyModeIsOffOnEveryWayOut) {
  for (std::string answer : {"x", "a"}) {
    SCOPED_TRACE(answer);
    ReplyArea a(0, 0, 0);
    const std::string before = a.CtlBytes();
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    p.Enter().Enter().Enter().Enter().Text(answer).Enter();
    ASSERT_TRUE(Reply(p, a, 40));
    EXPECT_FALSE(p.entry.ReplyMode);
    EXPECT_EQ(a.CtlBytes(), before);
    EXPECT_FALSE(p.con.screen.CursorVisible());
    // A following new message is entered on NewHeader.
    p.Text("joe user").Enter().Text("Fresh").Enter().Enter().Enter().Text("y").Enter().Key("s");
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
    EXPECT_EQ(FieldText(a.Record(58).Topic), "Fresh");
    // OrigMsg would be 40 if the reply's header were still in use, so 0 shows that the new message
    // was built on its own header.
    EXPECT_EQ(a.Record(58).OrigMsg, 0);
  }
  {  // abort at the save prompt
    ReplyArea a(0, 0, 0);
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    ReplyKeys(p);
    p.Key("a").Key(" ");
    ASSERT_TRUE(Reply(p, a, 40));
    EXPECT_FALSE(p.entry.ReplyMode);
    EXPECT_EQ(a.RecordCount(), 58);
  }
  {  // a failure inside the form reaches the error handler with ReplyMode off
    ReplyArea a(0, 0, 0);
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    // Only the text directory is removed. The control file lies above it, so the original can
    // still be read and the failure comes later, inside the form. Error 76 is BASIC's "Path not
    // found".
    std::filesystem::remove_all(a.tree.Native(a.areaDir + "\\GTMSGS"));
    ReplyKeys(p);
    ASSERT_TRUE(Reply(p, a, 40));
    EXPECT_TRUE(p.ended);
    EXPECT_FALSE(p.entry.ReplyMode);
    EXPECT_TRUE(p.ScreenHas("Error# 76 TransferHdr")) << p.Dump();
  }
}

TEST(EntryReply, OriginalMissingFromTheFileStillSavesTheReply) {
  ReplyArea a(0, 0, 0);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  // Message 99 has no record in the area, so the header is set by hand and ReplyMsg is called
  // directly; the Reply helper would read the header from the file.
  p.vx.CurrentHeader = mkhost::MakeMsg(99, "Gone Away", "Sam Sysop", "Vanished");
  ReplyKeys(p);
  p.Key("s").Key(" ");
  // The line stays on the screen until a key is pressed: the screen as the
  // last key is read.
  std::string atLastKey;
  // Each key read replaces the stored screen, so what remains is the one shown when the last key
  // was taken.
  p.backend.onKey = [&](const Screen& s, const std::string&) { atLastKey = s.Dump(); };
  const std::string before = a.CtlBytes();
  ASSERT_TRUE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, a.last, "1"); })) << p.Dump();
  ASSERT_EQ(a.RecordCount(), 59);
  EXPECT_EQ(a.Record(58).OrigMsg, 99);
  // With no original to link, the reply may only be appended, and the old part of the file stays
  // the same byte for byte.
  EXPECT_EQ(a.CtlBytes().substr(0, before.size()), before);
  EXPECT_NE(atLastKey.find("Message# 99 not found: reply saved, not linked"), std::string::npos)
      << atLastKey;
  EXPECT_NE(atLastKey.find("Press any key to continue..."), std::string::npos) << atLastKey;
}

TEST(EntryReply, ReferenceLineNamesTheOriginalsTextFile) {
  struct Case {
    int n;
    std::string want;
  };
  // A .MES file holds ten messages and the marker digit counts from 0 within it. Message 10 is the
  // tenth of file 1, hence SOM9; message 11 opens file 2 with SOM0; message 42 is the second of
  // file 5, hence SOM1.
  for (const Case& c : std::vector<Case>{{10, "Re: (C:\\BBS\\NET\\GTMSGS\\00001.MES)  SOM9"},
                                         {11, "Re: (C:\\BBS\\NET\\GTMSGS\\00002.MES)  SOM0"},
                                         {42, "Re: (C:\\BBS\\NET\\GTMSGS\\00005.MES)  SOM1"}}) {
    EntryArea a;
    test::TestProgram p(a.tree.MakeEnv());
    p.vx.CurrentHeader.MsgNum = int16_t(c.n);
    ASSERT_TRUE(p.Call([](Session& vx) { ReplyRefLine(vx, AreaPaths("C:\\BBS\\NET")); }));
    EXPECT_EQ(p.Slice(4, 20, int(c.want.size())), c.want);
    // The first 19 columns stay untouched because the form shows the new message's number there,
    // on the same row.
    EXPECT_EQ(p.Slice(4, 1, 19), std::string(19, ' '));
  }
}

TEST(EntryReply, EditorSeesTheReferenceLineAsLineOne) {
  ReplyArea a(0, 0, 0);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  std::string seen;
  auto editor = p.runner.action;
  p.runner.action = [&](const Command& c) {
    std::ifstream in(c.args.back(), std::ios::binary);
    // The file is read before the editor action runs, so seen holds only what the program itself
    // wrote.
    seen.assign(std::istreambuf_iterator<char>(in), {});
    editor(c);
  };
  ReplyKeys(p);
  p.Key("s");
  ASSERT_TRUE(Reply(p, a, 40)) << p.Dump();
  ASSERT_GE(seen.size(), 81u);
  const std::string line1 = "  Number:    58    Re: (C:\\GT\\MSG1\\GTMSGS\\00004.MES)  SOM9";
  EXPECT_EQ(seen.substr(0, line1.size()), line1);
  EXPECT_EQ(seen.substr(79, 2), "\r\n");
  // The form's rows are written as 79 characters and a line end, 81 bytes in all. Line one is
  // screen row 4, so the fifth line, at 81 * 4, is row 8.
  EXPECT_EQ(seen.substr(81 * 4, 3), "  A");  // row 8, "Also see: "
}

// ---- keys that are no text in a header field ------------------------------

// Esc, an arrow or a control character as the first key of a header field is
// passed over: the field stores only what is typed after it, in new messages
// and replies alike, and no byte below 32 reaches the record.
TEST(EntryHeaderKeys, SpecialAndControlKeysAreNoTextInAHeaderField) {
  const std::pair<const char*, std::string> firstKeys[] = {
      {"Esc", "\x1b"}, {"Up", keys::Special(keys::kUp)}, {"Left", keys::Special(keys::kLeft)},
      {"Ctrl-A", "\x01"}};
  enum Field { NewTo, NewTopic, NewNet, NewNode, ReplyTo, ReplyTopic };
  const std::pair<const char*, Field> fields[] = {{"new To:", NewTo},      {"new Topic:", NewTopic},
                                                  {"new Net", NewNet},     {"new Node", NewNode},
                                                  {"reply To:", ReplyTo}, {"reply Topic:", ReplyTopic}};
  for (const auto& [keyName, key] : firstKeys) {
    for (const auto& [fieldName, field] : fields) {
      SCOPED_TRACE(std::string(keyName) + " as the first key of " + fieldName);
      const bool net = field == NewNet || field == NewNode;
      const bool reply = field == ReplyTo || field == ReplyTopic;
      EntryArea a(net ? "~C:\\GT\\NET" : "C:\\GT\\MSG1", 0, 41);
      test::TestProgram p(a.tree.MakeEnv());
      a.Prepare(p);
      // The extra key is pressed only in front of the field under test, and the other fields are
      // typed normally, so a failure points to one field and one key.
      auto typed = [&](Field f, const std::string& text) {
        if (field == f) p.Key(key);
        p.Text(text).Enter();
      };
      if (reply) {
        typed(ReplyTo, "bob");
        typed(ReplyTopic, "Lunch");
        p.Enter().Enter().Text("s").Enter().Key("s");
        ASSERT_TRUE(Reply(p, a, 40)) << p.Dump();
      } else {
        typed(NewTo, "bob");
        if (net) {
          // "n" declines the nodelist, a question that comes between the addressee and the net
          // number.
          p.Text("n");
          typed(NewNet, "3");
          typed(NewNode, "45");
        }
        typed(NewTopic, "Lunch");
        p.Enter().Enter().Text("y").Enter().Key("s");
        ASSERT_TRUE(Enter(p, a)) << p.Dump();
      }
      ASSERT_EQ(a.RecordCount(), 43) << p.Dump();
      const MsgHeader h = a.Record(42);
      // The comparison runs through the NUL, so a stray byte before or after the typed letters
      // would show.
      EXPECT_EQ(FieldThroughNul(h.Addressee), std::string("Bob\0", 4));
      EXPECT_EQ(FieldThroughNul(h.Topic), std::string("Lunch\0", 6));
      if (net) {
        EXPECT_EQ(h.DestNet, 3);
        EXPECT_EQ(h.DestNode, 45);
      }
      const std::string bytes = a.CtlBytes().substr(42 * 128, 128);
      // Both fields are 31 bytes long, and the check stops at the first NUL because the bytes from
      // there on aren't text.
      for (size_t at : {size_t(34), size_t(65)})  // the addressee and the topic
        for (size_t i = 0; i < 31 && bytes[at + i] != '\0'; ++i)
          EXPECT_GE(uint8_t(bytes[at + i]), 32u) << "byte " << at + i;
    }
  }
}

}  // namespace
}  // namespace vx
