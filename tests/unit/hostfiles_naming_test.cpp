// Message text naming: file number, slot digit, file name and marker from the
// message number, the GTMSGS directory from the control file path, and the
// kill's GetMsgSom with its range check.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "hostfiles/areapaths.h"
#include "hostfiles/mestext.h"
#include "platform/error.h"
#include "reader/reader.h"

namespace vx {
namespace {

TEST(HostfilesNaming, FileAndDigitTable) {
  struct Case {
    int n;
    const char* file;
    char digit;
  };
  const Case cases[] = {
      {1, "00001.MES", '0'},    {10, "00001.MES", '9'},   {11, "00002.MES", '0'},
      {42, "00005.MES", '1'},   {50, "00005.MES", '9'},   {51, "00006.MES", '0'},
      {100, "00010.MES", '9'},  {991, "00100.MES", '0'},  {10001, "01001.MES", '0'},
      {32767, "03277.MES", '6'},
      {0, "00001.MES", '1'},  // the system's computation for 0 (text display only)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MesFileName(c.n), c.file) << c.n;
    EXPECT_EQ(SlotDigit(c.n), c.digit) << c.n;
    EXPECT_EQ(StartMarker(c.n), std::string("\x18SOM") + c.digit) << c.n;
  }
}

// The system's digit-based computation equals (n-1) div 10 + 1 and
// (n-1) mod 10 for every message number.
TEST(HostfilesNaming, SystemComputationMatchesFormulaForEveryNumber) {
  for (int n = 1; n <= 32767; ++n) {
    ASSERT_EQ(FileNumber(n), (n - 1) / 10 + 1) << n;
    ASSERT_EQ(SlotDigit(n), char('0' + (n - 1) % 10)) << n;
  }
}

TEST(HostfilesNaming, MarkerLines) {
  EXPECT_TRUE(IsMarkerLine("\x18SOM"));
  EXPECT_TRUE(IsMarkerLine("\x18SOM7"));
  EXPECT_TRUE(IsMarkerLine("\x18SOM3 anything after the fifth"));
  EXPECT_FALSE(IsMarkerLine("\x18SO"));
  EXPECT_FALSE(IsMarkerLine("SOM1"));
  EXPECT_FALSE(IsMarkerLine("\x18som1"));
  EXPECT_FALSE(IsMarkerLine(" \x18SOM1"));
  EXPECT_FALSE(IsMarkerLine(""));
}

TEST(HostfilesNaming, AreaPathsNameEachFileFromTheDirectory) {
  const AreaPaths a("C:\\BBS\\NET");
  EXPECT_EQ(a.MessageCtl(), "C:\\BBS\\NET\\message.ctl");
  EXPECT_EQ(a.UserMsgCtl(), "C:\\BBS\\NET\\user_msg.ctl");
  EXPECT_EQ(a.UserMsgIdx(), "C:\\BBS\\NET\\user_msg.idx");
  EXPECT_EQ(a.Gtmsgs(), "C:\\BBS\\NET\\GTMSGS");
  EXPECT_EQ(a.Mes(42), "C:\\BBS\\NET\\GTMSGS\\00005.MES");
  EXPECT_EQ(a.Mes(32767), "C:\\BBS\\NET\\GTMSGS\\03277.MES");
  EXPECT_EQ(a.InGtmsgs("mesfil.tmp"), "C:\\BBS\\NET\\GTMSGS\\mesfil.tmp");
  EXPECT_EQ(a.Draft(42), "C:\\BBS\\NET\\GTMSGS\\00042.TMP");
  EXPECT_EQ(a.Draft(32786), "C:\\BBS\\NET\\GTMSGS\\32786.TMP");
  EXPECT_EQ(a.KeptDraft(42, 1), "C:\\BBS\\NET\\GTMSGS\\00042.T01");
  EXPECT_EQ(a.KeptDraft(42, 99), "C:\\BBS\\NET\\GTMSGS\\00042.T99");
}

// An area's files follow from its GTMDIR.BBS entry as the host appends a
// name to the directory field and then drops the type marker; and the area
// of a control file is the directory before its last separator ("\" or
// "/"), whatever the file's name or case.
TEST(HostfilesNaming, AreaPathsOfAnEntryAndOfAControlFile) {
  for (const char* dir : {"C:\\BBS\\NET", "~C:\\BBS\\NET", "$X", "~", "~~X", "C:\\BBS\\"}) {
    SCOPED_TRACE(dir);
    AreaEntry e;
    e.Directory = dir;
    e.Directory.resize(20, ' ');
    EXPECT_EQ(AreaPaths::Of(e).MessageCtl(), AreaDirectory(e, "\\message.ctl"));
    EXPECT_EQ(AreaPaths::Of(e).UserMsgIdx(), AreaDirectory(e, "\\user_msg.idx"));
    EXPECT_EQ(AreaPaths::OfMessageCtl(AreaPaths::Of(e).MessageCtl()).Directory(), AreaDirectory(e));
  }
  const struct {
    const char* ctl;
    const char* dir;
  } cases[] = {{"C:\\BBS\\NET\\message.ctl", "C:\\BBS\\NET"},
               {"C:\\X\\MESSAGE.CTL", "C:\\X"},
               {"/srv/bbs/msg1/message.ctl", "/srv/bbs/msg1"},
               {"C:/BBS\\MSG1/message.ctl", "C:/BBS\\MSG1"},
               {"\\message.ctl", ""},
               {"message.ctl", ""}};
  for (const auto& c : cases) EXPECT_EQ(AreaPaths::OfMessageCtl(c.ctl).Directory(), c.dir) << c.ctl;
}

TEST(HostfilesNaming, GetMsgSomInRange) {
  struct Case {
    int n;
    const char* file;
    int slot;
  };
  const Case cases[] = {{1, "00001.MES", 0}, {23, "00003.MES", 2}, {32767, "03277.MES", 6}};
  for (const Case& c : cases) {
    Screen scr;
    scr.Locate(10, 20);
    std::string file = "before";
    int slot = -1;
    EXPECT_TRUE(GetMsgSom(scr, c.n, file, slot));
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(scr.Row(), 3);
    EXPECT_EQ(scr.Col(), 1);
    EXPECT_EQ(scr.RowText(10), std::string(80, ' ')) << "nothing is printed";
  }
}

TEST(HostfilesNaming, GetMsgSomOutOfRange) {
  for (int n : {0, 32768, -1}) {
    Screen scr;
    scr.Locate(5, 1);
    std::string file = "00007.MES";
    int slot = 4;
    EXPECT_FALSE(GetMsgSom(scr, n, file, slot));
    EXPECT_EQ(file, "00007.MES") << n;
    EXPECT_EQ(slot, 4) << n;
    EXPECT_EQ(scr.RowText(5).substr(0, 28), "message number out of range ");
    EXPECT_EQ(scr.Row(), 6) << "the line is ended";
    EXPECT_EQ(scr.Col(), 1);
  }
}

}  // namespace
}  // namespace vx
