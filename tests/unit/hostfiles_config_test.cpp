// The environment lookup, GT.CNF lines and GTMDIR.BBS lines, with the edge
// cases the host itself produces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfiles/gtcnf.h"
#include "hostfiles/gtmdir.h"
#include "platform/env.h"
#include "platform/error.h"

namespace vx {
namespace {

// The value is all that follows the first "=", blanks included, so "GTPATH=a=b" gives "a=b". A
// name in another case, or with a blank before or after it, sets nothing.
TEST(HostfilesEnv, PrefixesAreExactAndTheLastEntryWins) {
  struct Case {
    std::vector<std::string> entries;
    // True only when both paths end up non-empty. A later empty "GTPATH=" still replaces an
    // earlier "A", which turns the result to false.
    bool ok;
    std::string gt, st;
  };
  const Case cases[] = {
      {{"GTPATH=C:\\GT", "STPATH=C:\\ST"}, true, "C:\\GT", "C:\\ST"},
      {{"gtpath=C:\\GT", "STPATH=C:\\ST"}, false, "", "C:\\ST"},
      {{"GTPATH=C:\\GT\\", "STPATH=x"}, true, "C:\\GT\\", "x"},
      {{"GTPATH=A", "STPATH=S", "GTPATH=B"}, true, "B", "S"},
      {{"GTPATH=A", "STPATH=S", "GTPATH="}, false, "", "S"},
      {{"GTPATH= C:\\GT ", "STPATH=S"}, true, " C:\\GT ", "S"},
      {{"GTPATH =C:\\GT", " STPATH=S", "GTPATHX=1"}, false, "", ""},
      {{"GTPATH=C:\\GT"}, false, "C:\\GT", ""},
      {{"GTPATH=a=b", "STPATH=S"}, true, "a=b", "S"},
      {{}, false, "", ""},
  };
  for (const Case& c : cases) {
    HostPaths p;
    EXPECT_EQ(ReadEnvPaths(Env(c.entries), p), c.ok) << c.entries.size();
    // The paths are compared after a false result too, since whichever one was found is still
    // stored: "GTPATH=C:\GT" alone fails but leaves GTPATH set.
    EXPECT_EQ(p.GTPATH, c.gt);
    EXPECT_EQ(p.STPATH, c.st);
  }
}

TEST(HostfilesGtCnf, LineTable) {
  // The value is 97 characters long, and the change from a to b sits exactly at the cut: one
  // character too many would show a b, one too few would be an a short.
  const std::string hundred = "MP=" + std::string(77, 'a') + std::string(20, 'b');
  struct Case {
    std::string line;
    std::string mp;  // MP after the line ("-" when unchanged)
  };
  // Trailing blanks go while leading blanks and tabs stay. "MP=" stores an empty value, but "MP"
  // without the "=" is no key line.
  const Case cases[] = {
      {"MP=  D:\\MSGS   ", "  D:\\MSGS"},
      {hundred, std::string(77, 'a')},
      {"mp=X", "-"},
      {"MP =X", "-"},
      {" MP=X", "-"},
      {"MP=", ""},
      {"MP", "-"},
      {"", "-"},
      {"MP=C:\\A=B", "C:\\A=B"},
      {"MP=\tx\t", "\tx\t"},
      {"MP=" + std::string(1 << 20, 'z'), std::string(77, 'z')},
  };
  for (const Case& c : cases) {
    HostPaths p;
    // The "-" tells a line that was ignored from one that stored an empty value.
    p.MP = "-";
    ApplyGtCnfLine(c.line, p);
    EXPECT_EQ(p.MP, c.mp) << c.line.substr(0, 20);
  }
}

TEST(HostfilesGtCnf, AllTenKeysAndTheLastLineWins) {
  const std::vector<std::string> lines = {
      "DP=d", "TP=t", "UP=u", "SP=s", "CP=c", "LO=l", "MP=first", "DD=dd", "SM=sm", "BB=bb",
      "; a comment", "XX=ignored", "MP=second"};
  HostPaths p;
  // All lines go into the same paths in file order; the comment and the unknown key XX must pass
  // without disturbing the others.
  for (const auto& l : lines) ApplyGtCnfLine(l, p);
  EXPECT_EQ(p.DP, "d");
  EXPECT_EQ(p.TP, "t");
  EXPECT_EQ(p.UP, "u");
  EXPECT_EQ(p.SP, "s");
  EXPECT_EQ(p.CP, "c");
  EXPECT_EQ(p.LO, "l");
  EXPECT_EQ(p.MP, "second");
  EXPECT_EQ(p.DD, "dd");
  EXPECT_EQ(p.SM, "sm");
  EXPECT_EQ(p.BB, "bb");
  EXPECT_EQ(p.GTPATH, "");
}

// Blank-padded to a width, to write expected fields readably.
std::string Pad(const std::string& s, size_t w) { return s + std::string(w - s.size(), ' '); }

TEST(HostfilesGtmDir, AreaLineTable) {
  struct Case {
    std::string line;
    std::string tag, dir, desc;
  };
  // The tag is the first two characters, but the directory starts after the first run of blanks,
  // so the 3 of "123" is lost. A tab does not separate: in "AB\tC:\X desc" the first word runs up
  // to the blank, "desc" becomes the directory, and its last letter the description.
  const Case cases[] = {
      {"12 ~C:\\BBS\\NET   Net mail for all", "12", "~C:\\BBS\\NET", "Net mail for all"},
      {"3 C:\\BBS\\GEN General", "3 ", "C:\\BBS\\GEN", "General"},
      {"123 C:\\X Desc", "12", "C:\\X", "Desc"},
      // One word: the tag's first two characters, then its last one twice.
      {"GENERAL", "GE", "L", "L"},
      // No description: the last character of the directory word.
      {"3 C:\\BBS\\GEN", "3 ", "C:\\BBS\\GEN", "N"},
      {"AB    C:\\D     Two  blanks  kept", "AB", "C:\\D", "Two  blanks  kept"},
      {"*P <C:\\GT\\PROGRAM Programmers", "*P", "<C:\\GT\\PROGRAM", "Programmers"},
      {"LG C:\\A234567890123456789012 Long dir", "LG", "C:\\A2345678901234567", "Long dir"},
      {"DS C:\\D " + std::string(60, 'x'), "DS", "C:\\D", std::string(57, 'x')},
      {"AB\tC:\\X desc", "AB", "desc", "c"},
  };
  for (const Case& c : cases) {
    AreaEntry a;
    ASSERT_TRUE(ParseAreaLine(c.line, a)) << c.line;
    // Fields come back blank-filled to 2, 20 and 57 characters. Expected texts in the table must
    // not exceed these widths, because Pad subtracts unsigned sizes.
    EXPECT_EQ(a.Tag, Pad(c.tag, 2)) << c.line;
    EXPECT_EQ(a.Directory, Pad(c.dir, 20)) << c.line;
    EXPECT_EQ(a.Description, Pad(c.desc, 57)) << c.line;
  }
}

TEST(HostfilesGtmDir, LinesThatAreNotAreas) {
  for (std::string line : {"", " 1 C:\\X Desc", "\rAB C:\\X", "  "}) {
    AreaEntry a;
    // A refused line must leave the entry as it was, so the tag is given a value to lose.
    a.Tag = "keep";
    EXPECT_FALSE(ParseAreaLine(line, a)) << "[" << line << "]";
    EXPECT_EQ(a.Tag, "keep");
  }
}

// A tag followed only by blanks leaves no position to take the description
// from: illegal function call, which RDgtmDir reports as RDgtmError: 5.
TEST(HostfilesGtmDir, TagWithoutDirectoryIsError5) {
  // The blank after the tag makes the difference: "GENERAL", with no blank at all, still parses.
  for (std::string line : {"AB ", "AB     "}) {
    AreaEntry a;
    try {
      ParseAreaLine(line, a);
      FAIL() << "[" << line << "] parsed";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, 5);
    }
  }
}

TEST(HostfilesGtmDir, AreaTypeTable) {
  struct Case {
    const char* field;
    int type;
  };
  // Only the very first character counts, so a blank before "~" already gives type 5, as does an
  // empty field.
  const Case cases[] = {{"~C:\\NET", 1}, {"^C:\\X", 2}, {"$C:\\X", 3}, {"<C:\\X", 4},
                        {" ~C:\\X", 5}, {"C:\\X", 5},  {"", 5},       {"*", 5}};
  for (const Case& c : cases) EXPECT_EQ(AREATYPE(c.field), c.type) << c.field;
}

TEST(HostfilesGtmDir, AreaDirectoryTable) {
  struct Case {
    const char* field;
    const char* file;
    const char* result;
  };
  const Case cases[] = {
      {"~C:\\BBS\\NET", "\\message.ctl", "C:\\BBS\\NET\\message.ctl"},
      {"$C:\\X", "", "C:\\X"},
      {"C:\\X", "\\user_msg.ctl", "C:\\X\\user_msg.ctl"},
      {"~~C:\\X", "", "~C:\\X"},       // one marker only
      {"", "\\message.ctl", "\\message.ctl"},
      {"", "~x", "x"},                  // the marker goes after the name is appended
      {"*C:\\X", "", "*C:\\X"},
  };
  for (const Case& c : cases) {
    AreaEntry a;
    // The field is padded as a parsed line leaves it, so the results also show that the blanks are
    // dropped before the file name is joined on.
    a.Directory = Pad(c.field, 20);
    EXPECT_EQ(AreaDirectory(a, c.file), c.result) << c.field;
  }
}

TEST(HostfilesGtmDir, RTrimRemovesOnlyTrailingBlanks) {
  EXPECT_EQ(RTrim("  a b  "), "  a b");
  EXPECT_EQ(RTrim("   "), "");
  EXPECT_EQ(RTrim("a\t"), "a\t");
  // The explicit length keeps the zero byte in the string; without it the text would end after
  // "a".
  EXPECT_EQ(RTrim(std::string("a\0 ", 3)), std::string("a\0", 2));
}

}  // namespace
}  // namespace vx
