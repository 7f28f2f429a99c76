// Message text and saving: the header capture in nnnnn.TMP, the editor
// command, the ^Z and header strips, the backup copies, the save prompt,
// and saves beside another process that appends to the same area.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "area_files.h"
#include "harness.h"
#include "hostfiles/gtmdir.h"
#include "hostfiles/mestext.h"
#include "hostfiles/records.h"
#include "platform/command.h"
#include "platform/file.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

const std::string kBorder = "\xC9" + std::string(77, '\xCD') + "\xBB";
const std::string kTags = "\r\nVeltrix, ver 1.02\r\n";

// An area of messages 1 .. last (NumberBase 0) and the reader's state; the
// editor appends editorText to the file it is given.
struct TextArea {
  explicit TextArea(std::string dirField = "C:\\GT\\MSG1", int lastNum = 41)
      : tree(dir.Path()), field(std::move(dirField)), last(lastNum) {
    areaDir = AREATYPE(field) == 5 ? field : field.substr(1);
    tree.CreateArea(areaDir, 0);
    for (int n = 1; n <= last; ++n) AddBoardMessage(n, "Ann Writer");
  }

  // A message as the board appends it: its record and its text block.
  void AddBoardMessage(int n, const std::string& sender) {
    tree.AddMessage(areaDir, mkhost::MakeMsg(n, sender, "Sam Sysop", "Topic " + std::to_string(n)),
                    {"Text of " + std::to_string(n)});
  }

  void Prepare(test::TestProgram& p) {
    p.vx.areas = {AreaEntry{"1 ", Padded(field, 20), Padded("Text test area", 57)}};
    p.vx.hostPaths.GTPATH = "C:\\GT";
    p.vx.UserName = "Sam Sysop";
    p.vx.CurrentUser = mkhost::MakeUser("Sam Sysop", 1001, '0');
    p.vx.AreaType = AREATYPE(field);
    p.runner.action = [this](const Command& c) { Edit(c.args.back()); };
  }
  void Edit(const std::string& native) {
    std::ofstream(native, std::ios::binary | std::ios::app) << editorText;
  }

  std::string Ctl() const { return areaDir + "\\message.ctl"; }
  std::string CtlBytes() const { return tree.ReadBytes(Ctl()); }
  MsgHeader Record(int i) const { return test::RecordAt(CtlBytes(), size_t(i)); }
  int RecordCount() const { return int(test::RecordCount(CtlBytes())); }
  std::string Gtmsgs(const std::string& name) const { return areaDir + "\\GTMSGS\\" + name; }
  std::string Mes(int n) const { return tree.ReadBytes(Gtmsgs(MesFileName(n))); }
  bool Exists(const std::string& name) const { return fs::exists(tree.Native(Gtmsgs(name))); }

  test::TempDir dir;
  mkhost::HostTree tree;
  std::string field, areaDir;
  int last;
  std::string editorText = "First line\r\nSecond line\r\n";
};

std::string UpToNul(const std::string& field) { return field.substr(0, field.find('\0')); }

// The block of the marker of n, marker line included.
std::string BlockOf(const std::string& mes, int n) {
  std::string marker = StartMarker(n) + "\r\n";
  size_t from = mes.find(marker);
  if (from == std::string::npos) return {};
  size_t to = mes.find("\x18SOM", from + marker.size());
  return mes.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The form filled and confirmed; the save prompt's answer follows.
void FormKeys(test::TestProgram& p) {
  p.Text("joe user").Enter().Text("Lunch").Enter().Enter().Enter().Text("y").Enter();
}

bool Enter(test::TestProgram& p, const TextArea& a) {
  return p.Call([&](Session& vx) { EnterMsg(vx, p.entry, a.Ctl(), a.last, "1"); });
}

// The screen as it stood when the key k was handed out.
struct ScreenAtKey {
  ScreenAtKey(test::TestProgram& p, std::string k) {
    p.backend.onKey = [this, k](const Screen& s, const std::string& key) {
      if (key == k) shot = s;
    };
  }
  std::string Row(int r) const {
    std::string t = shot.RowText(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  Screen shot;
};

TEST(EntryText, EditorGetsSixLinesOf79WithoutNulAndTheFileAsOneArgument) {
  for (std::string editor : {"", "myed -x"}) {
    SCOPED_TRACE(editor);
    TextArea a;
    test::TestProgram p(a.tree.MakeEnv());
    if (!editor.empty()) p.env.Set("VX_EDITOR", editor);
    a.Prepare(p);
    std::string seen, formRow5;
    p.runner.action = [&](const Command& c) {
      std::ifstream in(c.args.back(), std::ios::binary);
      seen.assign(std::istreambuf_iterator<char>(in), {});
      a.Edit(c.args.back());
    };
    p.backend.onKey = [&](const Screen& s, const std::string& k) {
      if (k == "y") formRow5 = s.RowText(5).substr(0, 79);
    };
    FormKeys(p);
    p.Key("s");
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
    ASSERT_EQ(p.runner.commands.size(), 1u) << p.Dump();
    EXPECT_EQ(p.runner.commands[0].program, editor.empty() ? "ne" : editor);
    EXPECT_EQ(p.runner.commands[0].args,
              (std::vector<std::string>{"+7", a.tree.Native(a.Gtmsgs("00042.TMP")).string()}));
    ASSERT_EQ(seen.size(), 6u * 81);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen.substr(81 * i + 79, 2), "\r\n") << i;
    // The NUL cells that end the shown fields reach the editor as blanks.
    EXPECT_EQ(seen.find('\0'), std::string::npos);
    ASSERT_NE(formRow5.find('\0'), std::string::npos);
    std::replace(formRow5.begin(), formRow5.end(), '\0', ' ');
    EXPECT_EQ(seen.substr(81, 79), formRow5);
    EXPECT_EQ(seen.substr(81, 20), "  From: Sam Sysop   ");
    EXPECT_EQ(seen.substr(0, 15), "  Number:    42");
    EXPECT_EQ(seen.substr(5 * 81, 79), kBorder);
    // The five captured rows are gone from the saved text; the border stays.
    EXPECT_EQ(BlockOf(a.Mes(42), 42), StartMarker(42) + "\r\n" + kBorder + "\r\n" + a.editorText + kTags);
  }
}

TEST(EntryText, CtrlZBecomesNulAndEachOneIsReported) {
  struct Case {
    std::string typed, saved;
    std::vector<std::string> rows;
  };
  const std::string tmp = "C:\\GT\\MSG1\\GTMSGS\\00042.TMP";
  const std::vector<Case> cases = {
      {"a\x1A" "b\r\n\x1A\r\n", std::string("a\0b\r\n\0\r\n", 8),
       {"Replaced 1 character(s)!", "Replaced 2 character(s)!", tmp, "C:\\GT\\MSG1\\GTMSGS"}},
      {"plain\r\n", "plain\r\n", {tmp, "C:\\GT\\MSG1\\GTMSGS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.size());
    TextArea a;
    a.editorText = c.typed;
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    ScreenAtKey atSave(p, "s");
    FormKeys(p);
    p.Key("s");
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
    int r = 1;
    for (const std::string& want : c.rows) EXPECT_EQ(atSave.Row(r++), want);
    EXPECT_EQ(atSave.Row(r++), "");
    EXPECT_EQ(atSave.Row(r), "Hdr edit; Msg edit; Abort; Save:");
    EXPECT_EQ(BlockOf(a.Mes(42), 42), StartMarker(42) + "\r\n" + kBorder + "\r\n" + c.saved + kTags);
  }
}

TEST(EntryText, BackupCopiesOfEveryMessageAreDeleted) {
  TextArea a;
  for (const char* name : {"00040.~MP", "00042.~MP", "00041.BAK"})
    a.tree.WriteBytes(a.Gtmsgs(name), "old copy\r\n");
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  FormKeys(p);
  p.Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_FALSE(a.Exists("00040.~MP"));
  EXPECT_FALSE(a.Exists("00042.~MP"));
  EXPECT_TRUE(a.Exists("00041.BAK"));
  EXPECT_TRUE(a.Exists("00005.MES"));
}

TEST(EntryText, NoBackupCopyIsNoErrorAndAnEditorThatDeletesTheFileSavesAnEmptyText) {
  TextArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.runner.action = [](const Command& c) { fs::remove(c.args.back()); };
  FormKeys(p);
  p.Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_FALSE(p.ended);
  EXPECT_EQ(BlockOf(a.Mes(42), 42), StartMarker(42) + "\r\n" + kTags);
  EXPECT_EQ(a.RecordCount(), 43);
}

TEST(EntryText, AnEditorThatCannotBeStartedIsNamedBeforeTheSavePrompt) {
  TextArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.runner.action = nullptr;  // nothing edits the file
  p.runner.exitStatus = 127;  // the shell found no such program
  ScreenAtKey atPrompt(p, "a");
  FormKeys(p);
  p.Key("a").Key(" ");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_EQ(atPrompt.Row(1), "Editor \"ne\" could not be started");
  bool prompt = false;
  for (int r = 2; r <= 25; ++r) prompt = prompt || atPrompt.Row(r) == "Hdr edit; Msg edit; Abort; Save:";
  EXPECT_TRUE(prompt);
}

TEST(EntryText, AnEditorThatRanSaysNothing) {
  TextArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  ScreenAtKey atPrompt(p, "a");
  FormKeys(p);
  p.Key("a").Key(" ");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(atPrompt.Row(r).find("could not be started"), std::string::npos);
}

TEST(EntryText, AbortLeavesTheTmpFileWithItsTwoTagLines) {
  TextArea a;
  const std::string ctl = a.CtlBytes(), mes = a.Mes(42);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  ScreenAtKey atPause(p, " ");
  FormKeys(p);
  p.Key("a").Key(" ");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_EQ(atPause.Row(1), "Message entry ABORTED by user!");
  EXPECT_EQ(atPause.Row(2), "Press any key to continue...");
  EXPECT_EQ(a.tree.ReadBytes(a.Gtmsgs("00042.TMP")), kBorder + "\r\n" + a.editorText + kTags);
  EXPECT_EQ(a.CtlBytes(), ctl);
  EXPECT_EQ(a.Mes(42), mes);
  EXPECT_FALSE(p.vx.ReloadArea);
}

// H and M at the save prompt come back to it with nothing lost: each edit
// runs the editor again on the text so far (without the tag lines), and the
// one save holds both edits' text under one pair of tag lines.
TEST(EntryText, HeaderAndMessageEditRunTheEditorAgainThenThePromptSaves) {
  struct Case {
    std::string name;
    std::function<void(test::TestProgram&)> keys;  // after FormKeys
    std::string line, topic;                       // the second run's "+N", the saved topic
    bool secondHasHeader;
  };
  const std::vector<Case> cases = {
      {"M", [](test::TestProgram& p) { p.Key("m"); }, "+2", "Lunch", false},
      // H: Enter keeps the addressee, a new topic, both flag stops kept, y.
      {"H", [](test::TestProgram& p) {
         p.Key("h").Enter().Text("Dinner").Enter().Enter().Enter().Text("y").Enter();
       }, "+7", "Dinner", true},
      // H then a at the form: the header as it was, no second editor run.
      {"H abandoned", [](test::TestProgram& p) {
         p.Key("h").Enter().Text("Dinner").Enter().Enter().Enter().Text("a").Enter();
       }, "", "Lunch", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextArea a;
    test::TestProgram p(a.tree.MakeEnv());
    a.Prepare(p);
    std::vector<std::string> seen;
    p.runner.action = [&](const Command& cmd) {
      std::ifstream in(cmd.args.back(), std::ios::binary);
      seen.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      a.Edit(cmd.args.back());
    };
    FormKeys(p);
    c.keys(p);
    p.Key("s");
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
    ASSERT_EQ(a.RecordCount(), 43) << p.Dump();
    EXPECT_FALSE(a.Exists("00042.TMP"));
    EXPECT_EQ(UpToNul(FieldThroughNul(a.Record(42).Topic)), c.topic);
    EXPECT_EQ(UpToNul(FieldBytes(a.Record(42).Addressee)), "Joe User");
    const int runs = c.line.empty() ? 1 : 2;
    ASSERT_EQ(p.runner.commands.size(), size_t(runs)) << p.Dump();
    std::string text = a.editorText;
    if (runs == 2) {
      EXPECT_EQ(p.runner.commands[1].args[0], c.line);
      const std::string body = kBorder + "\r\n" + a.editorText;
      if (c.secondHasHeader) {
        // The form's rows as they stand now above the text so far.
        ASSERT_EQ(seen[1].size(), 5u * 81 + body.size());
        EXPECT_EQ(seen[1].substr(0, 15), "  Number:    42");
        EXPECT_EQ(seen[1].substr(2 * 81, 20), "    To: Joe User    ");
        EXPECT_EQ(seen[1].substr(3 * 81, 16), "  Topic: Dinner ");
        EXPECT_EQ(seen[1].substr(5 * 81), body);
      } else {
        EXPECT_EQ(seen[1], body);
      }
      text += a.editorText;
    }
    EXPECT_EQ(BlockOf(a.Mes(42), 42), StartMarker(42) + "\r\n" + kBorder + "\r\n" + text + kTags);
  }
}

// H on a reply: the reply form again, then the editor and the save, which
// still links the reply to its original.
TEST(EntryText, HeaderEditOnAReplyKeepsTheReplyAndItsLink) {
  TextArea a("C:\\GT\\MSG1", 57);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.vx.CurrentHeader = a.Record(40);
  p.Enter().Enter().Enter().Enter().Text("s").Enter().Key("h");
  p.Enter().Text("New topic").Enter().Enter().Enter().Text("s").Enter().Key("s");
  ASSERT_TRUE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, 57, "1"); })) << p.Dump();
  ASSERT_EQ(a.RecordCount(), 59);
  EXPECT_EQ(UpToNul(FieldThroughNul(a.Record(58).Topic)), "New topic");
  EXPECT_EQ(a.Record(58).OrigMsg, 40);
  EXPECT_EQ(a.Record(40).Reply1, 58);
  EXPECT_EQ(p.runner.commands.size(), 2u);
  EXPECT_EQ(BlockOf(a.Mes(58), 58),
            StartMarker(58) + "\r\n" + kBorder + "\r\n" + a.editorText + a.editorText + kTags);
}

TEST(EntryText, OtherKeysAtTheSavePromptBeepThenSSaves) {
  TextArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  FormKeys(p);
  p.Key("x").Special(keys::kUp).Key("s");  // Up is NUL "H": not the H answer
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  EXPECT_EQ(p.backend.beeps, 2);
  EXPECT_EQ(a.RecordCount(), 43);
  EXPECT_FALSE(a.Exists("00042.TMP"));
}

// The board appends a message while the sysop is in the editor: the save
// takes the next free number, so record i still holds message i and each
// text sits under its own marker.
TEST(EntryText, SaveAfterAnotherProcessAppendedFirstTakesTheNextNumber) {
  TextArea a;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.runner.action = [&](const Command& c) {
    a.AddBoardMessage(42, "Board Caller");
    a.Edit(c.args.back());
  };
  FormKeys(p);
  p.Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  ASSERT_EQ(a.RecordCount(), 44);
  for (int i = 1; i <= 43; ++i) ASSERT_EQ(a.Record(i).MsgNum, i);
  EXPECT_EQ(FieldText(a.Record(42).Sender), "Board Caller");
  EXPECT_EQ(FieldText(a.Record(43).Sender), "Sam Sysop");
  const std::string mes = a.Mes(42);
  EXPECT_EQ(BlockOf(mes, 42), StartMarker(42) + "\r\nText of 42\r\n");
  EXPECT_EQ(BlockOf(mes, 43), StartMarker(43) + "\r\n" + kBorder + "\r\n" + a.editorText + kTags);
  EXPECT_EQ(Count(mes, StartMarker(42) + "\r\n"), 1u);
}

TEST(EntryText, ReplySavedAfterAnotherProcessAppendedLinksItsNewNumber) {
  TextArea a("C:\\GT\\MSG1", 57);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  p.runner.action = [&](const Command& c) {
    a.AddBoardMessage(58, "Board Caller");
    a.Edit(c.args.back());
  };
  p.vx.CurrentHeader = a.Record(40);
  p.Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
  ASSERT_TRUE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, 57, "1"); })) << p.Dump();
  ASSERT_EQ(a.RecordCount(), 60);
  EXPECT_EQ(a.Record(59).MsgNum, 59);
  EXPECT_EQ(a.Record(59).OrigMsg, 40);
  EXPECT_EQ(a.Record(40).Reply1, 59);
  EXPECT_EQ(p.Row(2), "Reply Message#: 59");
  EXPECT_NE(BlockOf(a.Mes(59), 59).find("First line"), std::string::npos);
}

// Q: the reply's draft holds the original quoted below the border, and the
// editor opens on the line after the quote.
TEST(EntryText, QuotedReplyDraftHoldsTheOriginalAndTheCursorBelowIt) {
  TextArea a("C:\\GT\\MSG1", 57);
  a.tree.AddMessage(a.areaDir, mkhost::MakeMsg(58, "Ann Writer", "Sam Sysop", "Quoted"),
                    {"First \x1b[1mbold\x1b[0m line", "", " JB> kept"});
  a.last = 58;
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  std::string seen;
  p.runner.action = [&](const Command& cmd) {
    std::ifstream in(cmd.args.back(), std::ios::binary);
    seen.assign(std::istreambuf_iterator<char>(in), {});
    a.Edit(cmd.args.back());
  };
  p.vx.CurrentHeader = a.Record(58);
  p.Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
  ASSERT_TRUE(p.Call([&](Session& vx) { ReplyMsg(vx, p.entry, 58, "1", true); })) << p.Dump();
  const std::string quote = " AW> First bold line\r\n\r\n JB> kept\r\n";
  ASSERT_EQ(p.runner.commands.size(), 1u);
  EXPECT_EQ(p.runner.commands[0].args[0], "+10");
  ASSERT_EQ(seen.size(), 6u * 81 + quote.size());
  EXPECT_EQ(seen.substr(5 * 81), kBorder + "\r\n" + quote);
  EXPECT_EQ(a.Record(59).OrigMsg, 58);
  EXPECT_EQ(a.Record(58).Reply1, 59);
  EXPECT_EQ(BlockOf(a.Mes(59), 59),
            StartMarker(59) + "\r\n" + kBorder + "\r\n" + quote + a.editorText + kTags);
}

// The board holds message.ctl while the sysop saves: the system's report,
// and neither the area's files nor the typed text are touched.
TEST(EntryText, ControlFileHeldByTheBoardEndsWithTheReportAndLosesNothing) {
  TextArea a;
  const std::string ctl = a.CtlBytes(), mes = a.Mes(42);
  test::TestProgram p(test::ShortLockWait(a.tree.MakeEnv()));
  a.Prepare(p);
  std::optional<HostFile> board;
  p.runner.action = [&](const Command& c) {
    a.Edit(c.args.back());
    board = HostFile::Open(a.Ctl(), Access::BinaryReadDenyWrite, p.env);
  };
  FormKeys(p);
  p.Key("s");
  ASSERT_TRUE(Enter(p, a));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.ScreenHas("Error# 70 SaveTheMessage")) << p.Dump();
  EXPECT_EQ(a.CtlBytes(), ctl);
  EXPECT_EQ(a.Mes(42), mes);
  EXPECT_EQ(a.tree.ReadBytes(a.Gtmsgs("00042.TMP")), kBorder + "\r\n" + a.editorText + kTags);
}

// Two programs save into one area at the same moment, many times over.
TEST(EntryText, TwoProcessesSavingAtOnceKeepEveryMessageAndTheNumbering) {
  constexpr int kSaves = 40;
  TextArea a;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid > 0) {
      kids.push_back(pid);
      continue;
    }
    close(gate[1]);
    char c;
    (void)!read(gate[0], &c, 1);  // both start when the parent closes the gate
    int failures = 0;
    for (int i = 0; i < kSaves; ++i) {
      test::TestProgram p(a.tree.MakeEnv());
      a.Prepare(p);
      p.vx.UserName = "Child " + std::to_string(k);
      const Draft draft{AreaPaths(a.areaDir), 10000 + k * 1000 + i};
      a.tree.WriteBytes(draft.Path(), "child " + std::to_string(k) + " message " + std::to_string(i) + "\r\n");
      p.entry.NewHeader = mkhost::MakeMsg(42, p.vx.UserName, "All", "Race");  // a stale number
      p.Key("s");
      if (!p.Call([&](Session& vx) { SaveTheMessage(vx, p.entry, draft); }) || p.ended) ++failures;
    }
    _exit(failures);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  ASSERT_EQ(a.RecordCount(), 1 + 41 + 2 * kSaves);
  std::set<std::string> texts;
  for (int n = 42; n < a.RecordCount(); ++n) {
    MsgHeader h = a.Record(n);
    ASSERT_EQ(h.MsgNum, n);
    const std::string mes = a.Mes(n);
    ASSERT_EQ(Count(mes, StartMarker(n) + "\r\n"), 1u) << n;
    std::string block = BlockOf(mes, n);
    std::string child = "child " + FieldText(h.Sender).substr(6) + " message ";
    size_t at = block.find(child);
    ASSERT_NE(at, std::string::npos) << n << block;  // the text belongs to the record's writer
    texts.insert(block.substr(at, block.find("\r\n", at) - at));
  }
  EXPECT_EQ(texts.size(), size_t(2 * kSaves));
}

// Moves into a directory for the scope, so a stray relative "touch" would
// land where the test looks.
struct InDirectory {
  explicit InDirectory(const fs::path& d) : saved(fs::current_path()) { fs::current_path(d); }
  ~InDirectory() { fs::current_path(saved); }
  fs::path saved;
};

const std::string kHostileDir = "C:\\a b'c';$(touch x)";

TEST(EntryText, ShellCharactersInTheAreaPathStayOneArgument) {
  TextArea a(kHostileDir);
  test::TestProgram p(a.tree.MakeEnv());
  a.Prepare(p);
  FormKeys(p);
  p.Key("s");
  ASSERT_TRUE(Enter(p, a)) << p.Dump();
  const std::string native = a.tree.Native(a.Gtmsgs("00042.TMP")).string();
  ASSERT_EQ(p.runner.commands.size(), 1u);
  EXPECT_EQ(p.runner.commands[0].program, "ne");
  EXPECT_EQ(p.runner.commands[0].args, (std::vector<std::string>{"+7", native}));
  EXPECT_NE(native.find("/a b'c';$(touch x)/GTMSGS/"), std::string::npos);
  EXPECT_NE(BlockOf(a.Mes(42), 42).find("Second line"), std::string::npos);
}

TEST(EntryText, RealShellRunsOnlyTheEditorOnAHostilePath) {
  TextArea a(kHostileDir);
  test::TempDir scratch;
  const fs::path script = scratch.Path() / "editor.sh";
  const fs::path log = scratch.Path() / "args.log";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string()
                        << "'\nprintf 'typed by the editor\\r\\n' >> \"$2\"\n";
  fs::permissions(script, fs::perms::owner_all);
  test::TestProgram p(a.tree.MakeEnv());
  p.env.Set("VX_EDITOR", script.string());
  a.Prepare(p);
  p.runner.action = [](const Command& c) { ShellRunner().Run(c); };
  FormKeys(p);
  p.Key("s");
  {
    InDirectory in(scratch.Path());
    ASSERT_TRUE(Enter(p, a)) << p.Dump();
  }
  const std::string native = a.tree.Native(a.Gtmsgs("00042.TMP")).string();
  std::ifstream in(log);
  std::string logged((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(logged, "2\n+7\n" + native + "\n");
  EXPECT_FALSE(fs::exists(scratch.Path() / "x"));
  EXPECT_FALSE(fs::exists(a.tree.Root() / "x"));
  EXPECT_NE(BlockOf(a.Mes(42), 42).find("typed by the editor\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vx
