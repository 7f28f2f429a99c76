// Regression cases of the second reliability round: links planted at the
// names of working files and host files, header rows and forged markers in
// saved texts, glyphs that came back from the editor as control bytes, a
// kept draft emptied by the next entry, a file size limit ending the
// program in a save, lines of any length held whole in memory, and flags
// set on the wrong message after the board renumbered the area. Each case is
// named after the fault it caught.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "area_files.h"
#include "hostfiles/mestext.h"
#include "hostile_host.h"
#include "hostile_pty.h"
#include "ops/text.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = "Veltrix, ver 1.02";

// A file outside the host tree that a planted link points at.
struct Victim {
  explicit Victim(const fs::path& dir) : path(dir / "victim.txt") {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Now() const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  fs::path path;
  std::string bytes = "root:x:0:0:the file a link points at\n";
};

// The new-message form in the reader of area 1, the editor appending text.
void NewMessage(test::TestProgram& p, const std::string& text) {
  p.runner.action = [text](const Command& c) {
    if (c.args.size() == 2) std::ofstream(c.args[1], std::ios::binary | std::ios::app) << text;
  };
  OpenReader(p);
  p.Key("E").Text("joe user").Enter().Text("Topic").Enter().Enter().Enter().Text("y").Enter();
}

// Fault: src/reader/flags.cpp KillMsg (through src/platform/dirops.cpp
// ReplaceThroughCopy) opened the copy "mesfil.tmp" through a link planted
// at its name: the kill emptied and rewrote the link's target outside the
// host tree and renamed the link over the .MES file. Now the link is
// refused before anything changes.
TEST(HostileRegression, LinkAtTheKillCopyOverwritesItsTarget) {
  HostileHost h;
  Victim v(h.dir.Path());
  fs::create_symlink(v.path, h.Gtmsgs() / "mesfil.tmp");
  const std::string ctl = h.Get(h.Ctl()), mes = h.Get(h.Mes(12));
  test::TestProgram p(h.tree.MakeEnv());
  OpenReader(p);
  p.Text("12").Enter().Key("K").Key(" ").Esc().Key("q");
  p.Run("/n:Ann Writer");
  EXPECT_TRUE(p.ScreenHas("Error# 75 KillMsg")) << p.Dump();
  EXPECT_EQ(v.Now(), v.bytes);
  EXPECT_FALSE(fs::is_symlink(h.Mes(12)));
  EXPECT_EQ(h.Get(h.Mes(12)), mes);
  EXPECT_EQ(h.Get(h.Ctl()), ctl);
}

// Fault: a kill of a message whose .MES file is a link replaced the link by
// a plain file and left the killed text in the link's target. A host file
// that is a link is never written: the kill is refused with nothing changed.
TEST(HostileRegression, KillInALinkedTextFileLeavesTheTextInTheTarget) {
  HostileHost h;
  const fs::path target = h.dir.Path() / "elsewhere.MES";
  fs::rename(h.Mes(12), target);
  fs::create_symlink(target, h.Mes(12));
  const std::string ctl = h.Get(h.Ctl()), text = h.Get(target);
  test::TestProgram p(h.tree.MakeEnv());
  OpenReader(p);
  p.Text("12").Enter().Key("K").Key(" ").Esc().Key("q");
  p.Run("/n:Ann Writer");
  EXPECT_TRUE(p.ScreenHas("Error# 75 KillMsg")) << p.Dump();
  EXPECT_TRUE(fs::is_symlink(h.Mes(12)));
  EXPECT_EQ(h.Get(target), text);
  EXPECT_EQ(h.Get(h.Ctl()), ctl);
}

// Fault: src/entry/editor.cpp wrote the header capture into a link planted
// at nnnnn.TMP, and the strip wrote through one at tempfile.vx, each
// overwriting the link's target; a save appended to a .MES file that is a
// link. Every case ends with a report, the target unchanged, no message
// saved.
TEST(HostileRegression, LinksAtTheDraftTheStripFileAndTheTextFileOverwriteTheirTargets) {
  struct Case {
    std::string name;  // the linked name in GTMSGS
    std::string report;
  };
  for (const Case& c : std::vector<Case>{{"00026.TMP", "Error# 75 TransferHdr"},
                                         {"tempfile.vx", "StripHdr 75"},
                                         {"00003.MES", "Error# 75 SaveTheMessage"}}) {
    SCOPED_TRACE(c.name);
    HostileHost h;
    Victim v(h.dir.Path());
    const fs::path at = h.Gtmsgs() / c.name;
    if (fs::exists(at)) {
      v.bytes = h.Get(at);
      fs::remove(at);
      std::ofstream(v.path, std::ios::binary) << v.bytes;
    }
    fs::create_symlink(v.path, at);
    const std::string ctl = h.Get(h.Ctl());
    test::TestProgram p(h.tree.MakeEnv());
    NewMessage(p, "Text through a link\r\n");
    p.Key("s").Esc().Key("q");
    p.Run("/n:Ann Writer");
    EXPECT_TRUE(p.ScreenHas(c.report)) << p.Dump();
    EXPECT_EQ(v.Now(), v.bytes);
    EXPECT_TRUE(fs::is_symlink(at));
    EXPECT_EQ(h.Get(h.Ctl()), ctl);
  }
}

// Fault: src/entry/editor.cpp WriteHeaderCapture wrote each header cell as
// it is, so a topic holding LF or CR (a board user's) split the capture into
// more than five lines: the strip left header pieces in the saved text, and
// a topic holding byte 24 "SOM7" became a marker, so the reply's text was
// later shown under another message. The capture is five lines whatever the
// cells hold; the saved block is exactly the border, the text and the tags.
TEST(HostileRegression, LineEndsAndAMarkerInATopicSplitTheHeaderCapture) {
  HostileHost h;
  h.EditRecords([](MsgHeader& m, int i) {
    if (i == 10) SetField(m.Topic, std::string("Up\nDown\rX\x18SOM7 forged"));
  });
  const std::string damage = AreaDamage(h.Native("C:\\GT\\MSG1"));  // the fixture's own
  test::TestProgram p(h.tree.MakeEnv());
  p.runner.action = [](const Command& c) {
    if (c.args.size() == 2) std::ofstream(c.args[1], std::ios::binary | std::ios::app) << "Answer\r\n";
  };
  OpenReader(p);
  p.Text("10").Enter().Key("R").Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
  p.Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  const fs::path area = h.Native("C:\\GT\\MSG1");
  EXPECT_EQ(BlockLines(area, 26), (std::vector<std::string>{ops::BorderLine(), "Answer", "", kTitle}));
  EXPECT_EQ(AreaDamage(area), damage);
  for (const std::string& l : HostLines(h.Get(h.Mes(26)))) {
    if (IsMarkerLine(l)) {
      EXPECT_EQ(l.size(), 5u) << "a marker the save did not write: " << l;
    }
  }
}

// Fault: src/entry/save.cpp wrote a line the sysop typed that starts with
// byte 24 "SOM" as it is: a block of its own for every reader (the text after
// it shown under another message and deleted with that one's kill). The
// byte 24 becomes a blank, and the save screen says so until a key.
TEST(HostileRegression, TypedMarkerLineBecomesABlockOfItsOwn) {
  HostileHost h;
  const std::string damage = AreaDamage(h.Native("C:\\GT\\MSG1"));  // the fixture's own
  test::TestProgram p(h.tree.MakeEnv());
  NewMessage(p, "before\r\n\x18SOM3 after\r\n");
  std::string atPause;
  p.backend.onKey = [&](const Screen& s, const std::string&) { atPause = s.Dump(); };
  p.Key("s").Key(" ").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  const fs::path area = h.Native("C:\\GT\\MSG1");
  EXPECT_EQ(BlockLines(area, 26),
            (std::vector<std::string>{ops::BorderLine(), "before", " SOM3 after", "", kTitle}));
  EXPECT_EQ(AreaDamage(area), damage);
  EXPECT_EQ(BlockLines(area, 24).size(), 3u) << "message 24 (digit 3) keeps its own text only";
}

// Fault: the editor's UTF-8 text came back through src/platform/cp437.cpp
// Utf8ToCp437, which gave the PC glyphs their control codes: "•" BEL, "♪"
// CR, "◙" LF (the line split), "←" ESC ("←[2J" cleared the screens of the
// board's callers), "↑SOM5" a marker. Each comes back as its printable
// stand-in; ESC and TAB typed as themselves stay.
TEST(HostileRegression, EditorGlyphsComeBackAsControlBytes) {
  HostileHost h;
  test::TestProgram p(h.tree.MakeEnv());
  p.env.Set("LANG", "C.UTF-8");
  NewMessage(p, "\u2022 \u266a \u25d9 \u2190[2J\r\n\u2191SOM5\r\n\x1b[1mbold\x1b[0m\tTab\r\n");
  p.Key("s").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  const fs::path area = h.Native("C:\\GT\\MSG1");
  EXPECT_EQ(BlockLines(area, 26),
            (std::vector<std::string>{ops::BorderLine(), "o d # <[2J", "^SOM5",
                                      "\x1b[1mbold\x1b[0m\tTab", "", kTitle}));
}

// Fault: src/entry/editor.cpp emptied the nnnnn.TMP that a failed save had
// kept (the board held message.ctl, a full disk) when the next entry in the
// area got the same number: the text was gone without a word. It is kept
// under nnnnn.T01, and the screen says where.
TEST(HostileRegression, KeptDraftIsEmptiedByTheNextEntry) {
  HostileHost h;
  h.Put(h.Gtmsgs() / "00026.TMP", "the text of a save that failed\r\n");
  h.Put(h.Gtmsgs() / "00026.T01", "an even older one\r\n");
  test::TestProgram p(h.tree.MakeEnv());
  NewMessage(p, "New text\r\n");
  std::string atSave;
  p.backend.onKey = [&](const Screen& s, const std::string& k) {
    if (k == "s") atSave = s.Dump();
  };
  p.Key("s").Esc().Key("q");
  ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
  EXPECT_EQ(h.Get(h.Gtmsgs() / "00026.T02"), "the text of a save that failed\r\n");
  EXPECT_EQ(h.Get(h.Gtmsgs() / "00026.T01"), "an even older one\r\n");
  EXPECT_NE(atSave.find("An earlier unsaved text is kept in C:\\GT\\MSG1\\GTMSGS\\00026.T02"),
            std::string::npos)
      << atSave;
  EXPECT_EQ(BlockLines(h.Native("C:\\GT\\MSG1"), 26),
            (std::vector<std::string>{ops::BorderLine(), "New text", "", kTitle}));
}

// Fault: a write past a file size limit raised SIGXFSZ, which ended vx in the
// middle of a save (status 153, the terminal left raw); the hostile suite's
// children ignored the signal themselves, which hid it. The real vx under a
// limit now reports the full disk and leaves the area as it was.
TEST(HostileRegression, FileSizeLimitEndsTheProgramInTheMiddleOfASave) {
  const std::string vx = BuildDir() + "/vx";
  if (!fs::exists(vx)) GTEST_SKIP() << "no vx program beside the tests: " << vx;
  HostileHost h;
  const std::string ctl = h.Get(h.Ctl());
  PtyProgram p(vx, {"/n:Ann", "Writer"},
               {"GTPATH=C:\\GT", "STPATH=C:\\GT", "VX_DRIVE_C=" + h.dir.Path().string(),
                "TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + h.dir.Path().string(),
                "PATH=/usr/bin:/bin", "VX_EDITOR=true"});
  ASSERT_TRUE(p.WaitFor("Main Menu")) << p.Output();
  // The limit: message.ctl may not grow by a record.
  const rlimit lim{rlim_t(ctl.size() + 64), rlim_t(ctl.size() + 64)};
  ASSERT_EQ(prlimit(p.Pid(), RLIMIT_FSIZE, &lim, nullptr), 0);
  for (const char* k : {"1", "1\r", "1", "E", "joe user\r", "Topic\r", "\r", "\r", "y\r"}) {
    p.Type(k);
    p.Settle(80);
  }
  ASSERT_TRUE(p.WaitFor("Hdr edit; Msg edit")) << p.Output();
  p.Type("s");
  const int status = p.WaitExit();
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_NE(p.Output().find("Error# 61 SaveTheMessage"), std::string::npos);
  EXPECT_EQ(h.Get(h.Ctl()), ctl);
  EXPECT_TRUE(fs::exists(h.Gtmsgs() / "00026.TMP"));
}

// Fault: src/platform/textfile.cpp ReadLine kept each line whole, so a .MES
// file starting with a run of gigabytes without a line end (a sparse file,
// a few KB on disk) took that much memory to show messages 1 to 10, and
// the kill's copy held it too. The display keeps the first 128 characters
// and the kill streams the line, and the print's search for its marker reads
// only the first characters of a line: the peak memory of a child that
// shows and prints message 1 and kills message 2 grows by far less than the
// line's length.
TEST(HostileRegression, LongLineIsHeldWholeInMemory) {
  HostileHost h;
  const off_t run = off_t(64) << 20;  // 64 MiB of NUL bytes without a line end
  const std::string rest = h.Get(h.Mes(1));
  {
    std::ofstream(h.Mes(1), std::ios::binary | std::ios::trunc);
    fs::resize_file(h.Mes(1), uintmax_t(run));
    std::ofstream f(h.Mes(1), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(run);
    f << "\r\n" << rest;
  }
  const Env env = h.tree.MakeEnv();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The peak is measured from here: what the child inherited from the
    // test process is not the program's.
    std::ofstream("/proc/self/clear_refs") << "5";
    auto statusKib = [](const std::string& key) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
      return -1L;
    };
    const long startKib = statusKib("VmRSS:");
    test::TestProgram p(env);
    OpenReader(p);
    // Message 1 shown and printed (its marker lies past the long line), then
    // message 2 killed.
    p.Text("1").Enter().Key("P").Key(" ").Text("2").Enter().Key("K").Key(" ").Esc().Key("q");
    const bool ok = p.Run("/n:Sam Sysop") && !p.ScreenHas("Error") &&
                    p.printer.output.find("Line 3 of 1\r\n") != std::string::npos;
    const std::string growth = std::to_string(statusKib("VmHWM:") - startKib);
    (void)!write(fds[1], growth.data(), growth.size());
    _exit(ok ? 0 : 2);
  }
  close(fds[1]);
  char buf[128] = {};
  const ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(got, 0);
  const long growthKib = std::strtol(buf, nullptr, 10);
  std::printf("peak RSS grew by %ld KiB for a line of %lld MiB\n", growthKib, (long long)(run >> 20));
  EXPECT_LT(growthKib, 32L * 1024) << "the peak grew by " << growthKib << " KiB";
  EXPECT_TRUE(BlockLines(h.Native("C:\\GT\\MSG1"), 2).empty()) << "message 2 is killed";
  EXPECT_EQ(BlockLines(h.Native("C:\\GT\\MSG1"), 3).size(), 3u);
  const size_t from = rest.find(StartMarker(2)), to = rest.find(StartMarker(3));
  EXPECT_EQ(fs::file_size(h.Mes(1)), uintmax_t(run) + 2 + rest.size() - (to - from))
      << "the long line and the other blocks stay";
}

// Board purge of messages 1 to 3 while the reader shows message `shown`:
// NumberBase 3, the file three records shorter, every later message moved
// three records down.
void PurgeFirstThree(HostileHost& h) {
  const std::string b = h.Get(h.Ctl());
  MsgHeader header = test::RecordAt(b, 0);
  header.MsgNum = 3;  // NumberBase
  h.Put(h.Ctl(), test::WithRecord(b.substr(0, MsgHeader::kSize) + b.substr(4 * MsgHeader::kSize), 0, header));
}

MsgHeader RecordOf(HostileHost& h, int n) {
  const std::string b = h.Get(h.Ctl());
  for (size_t i = 1; i < test::RecordCount(b); ++i) {
    const MsgHeader m = test::RecordAt(b, i);
    if (m.MsgNum == n) return m;
  }
  return MsgHeader{};
}

// Fault: src/reader/flags.cpp Sticky re-read the record at the offset the
// reader had read message 6 from; after the board purged messages 1 to 3
// that record held message 9, whose flag T then set while 6 stayed as it
// was. The record is checked to hold the message shown and followed to its
// new place; the reply link likewise goes to the original by its number.
TEST(HostileRegression, StickyAfterTheBoardRenumberedTogglesAnotherMessage) {
  {
    HostileHost h;
    test::TestProgram p(h.tree.MakeEnv());
    OpenReader(p);
    p.Text("6").Enter().Key("T").Esc().Key("q");
    p.backend.onKey = [&](const Screen&, const std::string& k) {
      if (k == "T") PurgeFirstThree(h);
    };
    ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
    EXPECT_EQ(RecordOf(h, 6).MsgFlags, 1);
    EXPECT_EQ(RecordOf(h, 9).MsgFlags, 0);
  }
  {
    HostileHost h;
    test::TestProgram p(h.tree.MakeEnv());
    p.runner.action = [&](const Command& c) {
      if (c.args.size() == 2) std::ofstream(c.args[1], std::ios::app) << "Reply text\r\n";
    };
    OpenReader(p);
    p.Text("6").Enter().Key("R").Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
    p.Esc().Key("q");
    p.backend.onKey = [&](const Screen& s, const std::string& k) {
      if (k == "s" && s.Dump().find("Hdr edit; Msg edit") != std::string::npos) PurgeFirstThree(h);
    };
    ASSERT_TRUE(p.Run("/n:Sam Sysop")) << p.Dump();
    EXPECT_EQ(RecordOf(h, 6).Reply1, 26);
    EXPECT_EQ(RecordOf(h, 9).Reply1, 0);
    EXPECT_EQ(RecordOf(h, 26).OrigMsg, 6);
  }
}

}  // namespace
}  // namespace vx::hostile
