// The operations layer's save: the block placed where every line reader
// finds it whatever the .MES file's end (no final CR LF, DOS's end mark
// byte 26), the refusal of a file with text hidden behind byte 26, the
// reply link, and the draft deleted only once the message is on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "area_files.h"
#include "harness.h"
#include "mesfiles.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "ops/kill.h"
#include "ops/save.h"
#include "ops/text.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Appends message 26 to an area whose last text file has been given different endings, then
// compares the text, the control file, the reply link and the draft with what the save reported.
// Each test, or each case in a loop, builds a fresh SaveArea, alters 00003.MES through Write, and
// saves with ops::AppendMessage or through the program's own screens. Text is checked by scanning
// the raw bytes into numbered blocks, so a block that a line reader would miss counts as absent.
const std::string kArea = "C:\\GT\\MSG1";

// 25 messages, three text files; the last one, 00003.MES, holds 21 to 25.
struct SaveArea {
  // Stopping at 25 matters: a text file takes ten messages, so number 26 still goes into
  // 00003.MES, behind the ending a test has prepared. With 30 messages the next save would start a
  // new file and the ending would not be met.
  SaveArea() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf(kArea);
    tree.AddAreaLine("1", kArea, "Save area");
    tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
    tree.CreateArea(kArea, 0);
    for (int n = 1; n <= 25; ++n)
      tree.AddMessage(kArea, mkhost::MakeMsg(n, "Ann Writer", "Joe User", "Topic"),
                      {"Text of " + std::to_string(n)});
    tree.AddPointer(kArea, mkhost::MakePointer(1001, 1));
  }
  fs::path Mes3() const { return tree.Native(kArea + "\\GTMSGS\\00003.MES"); }
  // A file that cannot be opened reads as an empty string, so a comparison with known content
  // fails rather than stops the test.
  std::string Read(const fs::path& p) const {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Replaces the whole file. Binary mode keeps CR LF and byte 26 exactly as given, and the
  // temporary stream is closed at the end of the statement, so the bytes are there for the next
  // call.
  void Write(const fs::path& p, const std::string& b) const { std::ofstream(p, std::ios::binary) << b; }
  std::string Ctl() const { return Read(tree.Native(kArea + "\\message.ctl")); }
  // The result points into the scan passed in, so callers keep that scan in a named variable for
  // as long as they use the block. A number without a block gives nullptr, which is how the tests
  // see that a message's text is gone.
  const test::TextBlock* Block(const test::TextScan& s, int n) const {
    for (const test::TextBlock& b : s.blocks)
      if (b.number == n) return &b;
    return nullptr;
  }
  // The number is left at 0 because AppendMessage assigns it and writes it back into the header. A
  // reply needs its original in both OrigMsg and replyTo; 0 in both makes a message that answers
  // nothing.
  ops::NewMessage Message(std::vector<std::string> text, int16_t replyTo = 0) const {
    ops::NewMessage m;
    m.header = mkhost::MakeMsg(0, "Sam Sysop", "Joe User", "New");
    m.header.OrigMsg = replyTo;
    m.lines = std::move(text);
    m.replyTo = replyTo;
    return m;
  }
  // Must stay declared before tree: members are built in this order, and the tree's constructor
  // uses the directory's path.
  test::TempDir dir;
  mkhost::HostTree tree;
};

TEST(OpsSave, BlockIsFoundWhateverTheEndOfTheTextFile) {
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*end)(std::string);  // the file's bytes as the case leaves them
    bool lineEnded, markReplaced;
  };
  // The two flags are independent. With the last line "Text of 25" and its CR LF, cutting two
  // bytes and adding byte 26 leaves "Text of 25" followed directly by the mark: the save has to
  // drop the mark and also end the line, so both are true. A mark after a complete line needs only
  // the first repair.
  const std::vector<Case> cases = {
      {"tidy", [](std::string b) { return b; }, false, false},
      {"no final CR LF", [](std::string b) { return b.substr(0, b.size() - 2); }, true, false},
      {"byte 26 after the last CR LF", [](std::string b) { return b + "\x1a"; }, false, true},
      {"byte 26 ending the last line", [](std::string b) { return b.substr(0, b.size() - 2) + "\x1a"; },
       true, true},
      {"a run of byte 26", [](std::string b) { return b + "\x1a\x1a\x1a"; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveArea a;
    a.Write(a.Mes3(), c.end(a.Read(a.Mes3())));
    ops::NewMessage m = a.Message({"New text"});
    const ops::SaveResult r = ops::AppendMessage(kArea, m, a.tree.MakeEnv());
    ASSERT_EQ(r.status, ops::SaveStatus::Saved);
    EXPECT_EQ(r.number, 26);
    EXPECT_EQ(m.header.MsgNum, 26);
    EXPECT_EQ(r.lastLineEnded, c.lineEnded);
    EXPECT_EQ(r.endMarkReplaced, c.markReplaced);
    const std::string bytes = a.Read(a.Mes3());
    EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the board's next append is found";
    const test::TextScan s = test::ScanMesBytes(bytes, 3);
    ASSERT_NE(a.Block(s, 25), nullptr);
    // Without the added CR LF the new block's start marker would run on from this line, spoiling
    // message 25 and hiding message 26.
    EXPECT_EQ(a.Block(s, 25)->lines, std::vector<std::string>{"Text of 25"});
    ASSERT_NE(a.Block(s, 26), nullptr);
    EXPECT_EQ(a.Block(s, 26)->lines, std::vector<std::string>{"New text"});

    // The reader shows the new message's text, and a kill of the message
    // before it keeps the new block.
    test::TestProgram p(a.tree.MakeEnv());
    p.Key("1").Text("1").Enter().Key("1").Text("26").Enter();
    p.Run("/n:Sam Sysop");
    EXPECT_TRUE(p.ScreenHas("New text")) << p.Dump();
    ASSERT_EQ(ops::KillMessage(kArea + "\\message.ctl", 25, a.tree.MakeEnv()).status,
              ops::KillStatus::Killed);
    const test::TextScan after = test::ScanMesBytes(a.Read(a.Mes3()), 3);
    EXPECT_EQ(a.Block(after, 25), nullptr);
    ASSERT_NE(a.Block(after, 26), nullptr);
    EXPECT_EQ(a.Block(after, 26)->lines, std::vector<std::string>{"New text"});
  }
}

TEST(OpsSave, TextHiddenBehindByte26RefusesTheSaveAndKeepsTheDraft) {
  SaveArea a;
  // What matters is the text after byte 26. A run of marks with nothing behind it is repaired, but
  // dropping this one would bring the hidden line into view, and appending after it would hide the
  // new block too.
  const std::string mes = a.Read(a.Mes3()) + "\x1a" + "hidden from every reader\r\n";
  a.Write(a.Mes3(), mes);
  const fs::path draft = a.tree.Native(kArea + "\\GTMSGS\\00026.TMP");
  a.Write(draft, "the draft\r\n");
  const std::string ctl = a.Ctl();
  ops::NewMessage m = a.Message({"New text"});
  // Naming the draft gives the save a file it would delete on success, so its survival below shows
  // that the refusal came first.
  m.draftHostPath = kArea + "\\GTMSGS\\00026.TMP";
  const ops::SaveResult r = ops::AppendMessage(kArea, m, a.tree.MakeEnv());
  EXPECT_EQ(r.status, ops::SaveStatus::RefusedHiddenData);
  EXPECT_EQ(a.Read(a.Mes3()), mes);
  EXPECT_EQ(a.Ctl(), ctl);
  EXPECT_EQ(a.Read(draft), "the draft\r\n");
}

// The same refusal on the save screen: its two lines stay until a key, and
// the .TMP file keeps what the editor wrote.
TEST(OpsSave, RefusalIsShownOnTheSaveScreen) {
  SaveArea a;
  const std::string mes = a.Read(a.Mes3()) + "\x1a" + "hidden\r\n";
  a.Write(a.Mes3(), mes);
  const std::string ctl = a.Ctl();
  test::TestProgram p(a.tree.MakeEnv());
  // Takes the place of the external programs. The editor is started with two arguments, a line
  // option and the path, so the count picks it out, and appending to the second acts as the user's
  // typing.
  p.runner.action = [](const Command& c) {
    if (c.args.size() == 2) std::ofstream(c.args[1], std::ios::binary | std::ios::app) << "Kept text\r\n";
  };
  p.Key("1").Text("1").Enter().Key("1");
  p.Key("E").Text("joe user").Enter().Text("Topic").Enter().Enter().Enter().Text("y").Enter();
  p.Key("s").Key(" ").Esc().Key("q");
  std::string atPause;
  // The screen has to be caught as the key arrives, because the keys after it replace the two
  // lines. Each space overwrites the last dump, so one typed earlier, as in "joe user", cannot
  // leave its screen here; the pause is the last one in the script.
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    if (k == " ") atPause = s.Dump();
  };
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_NE(atPause.find("Message not saved: 00003.MES holds text after its end mark (Ctrl-Z)"),
            std::string::npos)
      << atPause;
  EXPECT_NE(atPause.find("The message text is kept in C:\\GT\\MSG1\\GTMSGS\\00026.TMP"),
            std::string::npos)
      << atPause;
  EXPECT_EQ(a.Ctl(), ctl);
  EXPECT_EQ(a.Read(a.Mes3()), mes);
  EXPECT_NE(a.Read(a.tree.Native(kArea + "\\GTMSGS\\00026.TMP")).find("Kept text"), std::string::npos);
}

TEST(OpsSave, ReplyIntoAnUntidyFileIsLinkedAndTheDraftGoes) {
  struct Case {
    int16_t original;
    ops::LinkResult link;
  };
  // Message 22 exists and gets the link; 99 is past the last message, so no link can be made, yet
  // the message is still saved and its draft deleted.
  for (const Case& c : std::vector<Case>{{22, ops::LinkResult::Linked},
                                         {99, ops::LinkResult::OriginalNotFound}}) {
    SCOPED_TRACE(c.original);
    SaveArea a;
    a.Write(a.Mes3(), a.Read(a.Mes3()) + "\x1a");
    const fs::path draft = a.tree.Native(kArea + "\\GTMSGS\\00026.TMP");
    a.Write(draft, "the draft\r\n");
    ops::NewMessage m = a.Message(ops::SavedTextLines({"Reply text"}, "Veltrix, ver 1.02"), c.original);
    m.draftHostPath = kArea + "\\GTMSGS\\00026.TMP";
    const ops::SaveResult r = ops::AppendMessage(kArea, m, a.tree.MakeEnv());
    EXPECT_EQ(r.link, c.link);
    EXPECT_FALSE(fs::exists(draft));
    // Reply1 of message 22 takes the new number, 26, only in the linked case; a reply to 99 must
    // leave it at 0.
    EXPECT_EQ(test::RecordAt(a.Ctl(), 22).Reply1, c.link == ops::LinkResult::Linked ? 26 : 0);
    const test::TextScan scan = test::ScanMesBytes(a.Read(a.Mes3()), 3);
    const test::TextBlock* b = a.Block(scan, 26);
    ASSERT_NE(b, nullptr);
    // SavedTextLines put the border line before the text, and a blank line and the closing line
    // after it; all four must come back as the block's lines.
    EXPECT_EQ(b->lines, (std::vector<std::string>{ops::BorderLine(), "Reply text", "", "Veltrix, ver 1.02"}));
  }
}

}  // namespace
}  // namespace vx
