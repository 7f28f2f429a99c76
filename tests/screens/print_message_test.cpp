// Message printing (P): the printer lines byte for byte, the stored text
// unchanged, the text form a print command gets, the line that says where
// the message went, and the module's own report on a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/records.h"
#include "reader/reader.h"

namespace vx {
namespace {

const std::string kAnsiLine = "\x1b[1;31mRed\x1b[0m and \x1b[[ kept";

// Messages 11 to 13 of an area at C:\GT\MSG1 (NumberBase 10): 12 carries an
// ANSI line and is followed by 13's block; 13 is the last block of 00002.MES.
struct PrintArea {
  PrintArea() : tree(dir.Path()) {
    ParseAreaLine("GN C:\\GT\\MSG1 General chat for all callers", entry);
    tree.CreateArea(area, 10);
    tree.AddMessage(area, mkhost::MakeMsg(11, "Ann Writer", "Sam Sysop", "First"), {"Eleven"});
    tree.AddMessage(area, mkhost::MakeMsg(12, "Ann Writer", "Sam Sysop", "Second"),
                    {"Line one", kAnsiLine, "", "Last line"});
    tree.AddMessage(area, mkhost::MakeMsg(13, "Bob Reader", "Ann Writer", "Third"),
                    {"Thirteen", "End of file"});
  }
  MsgHeader Record(int i) const { return test::ReadRecord(tree, area, size_t(i)); }
  test::TempDir dir;
  mkhost::HostTree tree;
  std::string area = "C:\\GT\\MSG1";
  std::string ctl = "C:\\GT\\MSG1\\message.ctl";
  AreaEntry entry;  // the area's line of the area directory (blank-padded fields)
};

// The printer lines, each ended with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

const std::string kNul(1, '\0');

TEST(PrintMessage, Message12LineByLine) {
  PrintArea a;
  test::TestProgram p(a.tree.MakeEnv());
  MsgHeader h = a.Record(2);
  // Before the key: the line saying where the message went.
  std::string before;
  p.backend.onKey = [&](const Screen& s, const std::string&) { before = s.Dump(); };
  p.Key("x");
  ASSERT_TRUE(p.Call([&](Session& vx) { MsgPrint(vx, h, a.ctl, 12, a.entry); }));
  EXPECT_EQ(p.backend.Remaining(), 0u);
  EXPECT_NE(before.find("Printing Message# 12\nPrinted message 12 to |lpr\n"), std::string::npos)
      << before;
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(p.printer.output, Lines({"C:\\GT\\MSG1\\GTMSGS\\00002.MES  Message#  12",
                                     "",
                                     "    From: Ann Writer" + kNul,
                                     "      To: Sam Sysop" + kNul,
                                     "    Subj: Second" + kNul,
                                     "    Date: 12-20-26" + kNul,
                                     "    Time: 10:15" + kNul,
                                     "",
                                     "Line one",
                                     kAnsiLine,
                                     "",
                                     "Last line",
                                     "",
                                     ""}));
  EXPECT_EQ(p.printer.titles, std::vector<std::string>{"General chat for all callers, message 12"});
  EXPECT_EQ(p.Row(1), "Message Print routine");
  EXPECT_EQ(p.Row(2), "");
  EXPECT_EQ(p.Row(3), "Printing Message# 12");
  EXPECT_EQ(p.Row(4), "Printed message 12 to |lpr");
}

// Through a print command (the spooler's way) the same message arrives as
// plain UTF-8 lines: the NULs of the fields and the colour sequences gone,
// the PC characters converted, LF line ends, and a heading that names the
// area by its description before the text file's path; the command gets the
// job's title as "$1" (the area's description in UTF-8, host data that never
// becomes part of the command text); the screen names the command.
TEST(PrintMessage, CommandGetsPlainText) {
  PrintArea a;
  ParseAreaLine("GN C:\\GT\\MSG1 Gr\x81\xe1" "e & $(touch pwned) 'aus' K\x94ln", a.entry);
  a.tree.AddMessage(a.area, mkhost::MakeMsg(14, "J\x94rg M\x81ller", "Sam Sysop", "Gr\x81\xe1" "e"),
                    {"\xc9\xcd\xcd\xbb \x1b[1;33mK\x84se\x1b[0m", "\xc8\xcd\xcd\xbc"});
  test::TestProgram p(a.tree.MakeEnv());
  const std::string out = (a.dir.Path() / "spooled.txt").string();
  const std::string title = (a.dir.Path() / "title.txt").string();
  Env env = p.env;
  env.Set("VX_PRINTER", "|cd '" + a.dir.Path().string() + "' && cat > '" + out + "' && printf %s \"$1\" > '" +
                            title + "'");
  std::unique_ptr<Printer> printer = MakePrinter(env);
  Platform plat{p.env, p.clock, p.runner, *printer};
  Session vx(p.con, plat);
  MsgHeader h = a.Record(4);
  p.Key("x");
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx, h, a.ctl, 14, a.entry); }));
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(a.tree.ReadBytes(out),
            "Grüße & $(touch pwned) 'aus' Köln  Message#  14\n"
            "C:\\GT\\MSG1\\GTMSGS\\00002.MES\n\n"
            "    From: Jörg Müller\n      To: Sam Sysop\n    Subj: Grüße\n"
            "    Date: 12-20-26\n    Time: 10:15\n\n"
            "╔══╗ Käse\n╚══╝\n\n\n");
  EXPECT_EQ(a.tree.ReadBytes(title), "Grüße & $(touch pwned) 'aus' Köln, message 14");
  EXPECT_FALSE(std::filesystem::exists(a.dir.Path() / "pwned"));
  EXPECT_EQ(p.Row(4).substr(0, 27), "Printed message 14 to |cd '");
}

// The printer VX_PRINTER names, here a file: each print appends the same
// lines to it; a directory that cannot be written ends with the module's line.
TEST(PrintMessage, FilePrinterAppendsTheLines) {
  PrintArea a;
  test::TestProgram p(a.tree.MakeEnv());
  const std::string file = (a.dir.Path() / "printer.out").string();
  Env env = p.env;
  env.Set("VX_PRINTER", file);
  std::unique_ptr<Printer> printer = MakePrinter(env);
  Platform plat{p.env, p.clock, p.runner, *printer};
  Session vx(p.con, plat);
  MsgHeader h = a.Record(2);
  p.Key("x").Key("x").Key("x").Key("x");
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx, h, a.ctl, 12, a.entry); }));
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx, h, a.ctl, 12, a.entry); }));
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx, h, a.ctl, 12, a.entry); }));
  EXPECT_FALSE(p.ended);
  // The recording printer of the test program sees the same bytes once.
  ASSERT_TRUE(p.Call([&](Session& own) { MsgPrint(own, h, a.ctl, 12, a.entry); }));
  const std::string once = p.printer.output;
  ASSERT_TRUE(once.starts_with("C:\\GT\\MSG1\\GTMSGS\\00002.MES  Message#  12\r\n"));
  EXPECT_EQ(a.tree.ReadBytes(file), once + once + once);

  env.Set("VX_PRINTER", (a.dir.Path() / "no-such-dir" / "printer.out").string());
  std::unique_ptr<Printer> broken = MakePrinter(env);
  Platform brokenPlat{p.env, p.clock, p.runner, *broken};
  Session vx2(p.con, brokenPlat);
  ASSERT_TRUE(p.Call([&](Session&) { MsgPrint(vx2, h, a.ctl, 12, a.entry); }));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(std::regex_match(p.Row(4), std::regex("MsgPrint [0-9]+"))) << p.Dump();
}

// The last block of a file prints up to its end; Date and MsgTime go whole
// (a reply's date ends in a blank); a Sender without NUL runs on into "To".
TEST(PrintMessage, LastBlockFullSenderAndWholeDateAndTime) {
  PrintArea a;
  test::TestProgram p(a.tree.MakeEnv());
  MsgHeader h = a.Record(3);
  const std::string sender31 = "Bartholomew Quincy Featherstone";
  ASSERT_EQ(sender31.size(), 31u);
  SetField(h.Sender, sender31);
  std::copy_n("01-02-03 ", 9, h.Date.begin());
  std::copy_n("23:59X", 6, h.MsgTime.begin());
  p.Key("x");
  ASSERT_TRUE(p.Call([&](Session& vx) { MsgPrint(vx, h, a.ctl, 13, a.entry); }));
  EXPECT_EQ(p.printer.output,
            Lines({"C:\\GT\\MSG1\\GTMSGS\\00002.MES  Message#  13", "",
                   "    From: " + sender31 + "      To: Ann Writer" + kNul, "    Subj: Third" + kNul,
                   "    Date: 01-02-03 ", "    Time: 23:59X", "", "Thirteen", "End of file", "", ""}));
}

// No block with the marker: the heading and the two empty lines only.
TEST(PrintMessage, MissingBlockPrintsHeadingOnly) {
  PrintArea a;
  a.tree.AddMessage(a.area, mkhost::MakeMsg(14, "Ann Writer", "Sam Sysop", "No text"), {}, false);
  test::TestProgram p(a.tree.MakeEnv());
  MsgHeader h = a.Record(4);
  p.Key("x");
  ASSERT_TRUE(p.Call([&](Session& vx) { MsgPrint(vx, h, a.ctl, 14, a.entry); }));
  EXPECT_FALSE(p.ended);
  std::string out = p.printer.output;
  ASSERT_TRUE(out.ends_with("    Time: 10:15" + kNul + "\r\n\r\n\r\n\r\n")) << out;
  EXPECT_EQ(out.find("Eleven"), std::string::npos);
  EXPECT_EQ(out.find("Thirteen"), std::string::npos);
}

// Every fault inside the print ends the program with the module's own line.
TEST(PrintMessage, FaultsEndWithMsgPrintAndTheNumber) {
  struct Case {
    int failOpen, failWrite, number;
    const char* report;
  };
  for (Case c : {Case{25, 0, 12, "MsgPrint 25"}, Case{0, 27, 12, "MsgPrint 27"},
                 Case{0, 0, 21, "MsgPrint 53"}}) {
    SCOPED_TRACE(c.report);
    PrintArea a;
    test::TestProgram p(a.tree.MakeEnv());
    p.printer.failOpenWith = c.failOpen;
    p.printer.failWriteWith = c.failWrite;
    MsgHeader h = a.Record(2);
    ASSERT_TRUE(p.Call([&](Session& vx) { MsgPrint(vx, h, a.ctl, c.number, a.entry); }));
    EXPECT_TRUE(p.ended);
    EXPECT_FALSE(p.endCleared);
    EXPECT_EQ(p.Row(4), c.report) << p.Dump();
    EXPECT_FALSE(p.ScreenHas("Error#"));
  }
}

}  // namespace
}  // namespace vx
