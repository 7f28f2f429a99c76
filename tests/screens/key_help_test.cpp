// F1 on every screen that reads single keys: the screen's keys in a framed
// overlay, any key closes it, and the screen is exactly as before (every
// cell with its colours, the cursor) with no host file touched and the key
// after it acting as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder.h"
#include "console/keys.h"
#include "console/screen.h"
#include "harness.h"
#include "testfiles.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Every file of the host tree and its bytes.
std::map<std::string, std::string> HostBytes(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = Slurp(e.path().string());
  return out;
}

// The first difference between two screens, or "" when they are the same.
std::string Difference(const Screen& a, const Screen& b) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c)
      if (!(a.At(r, c) == b.At(r, c))) {
        return "cell " + std::to_string(r) + "," + std::to_string(c) + " differs";
      }
  if (a.Row() != b.Row() || a.Col() != b.Col()) return "cursor moved";
  if (a.CursorVisible() != b.CursorVisible()) return "cursor visibility changed";
  if (a.Fg() != b.Fg() || a.Bg() != b.Bg()) return "current colours changed";
  if (a.WrapPending() != b.WrapPending()) return "pending wrap changed";
  return "";
}

struct Case {
  std::string name;
  std::string tail;                 // command line
  std::vector<std::string> reach;   // keys to the screen
  std::string marker;               // text the screen shows
  std::string title;                // the overlay's title
  std::string line;                 // one of its key lines
  std::vector<std::string> after;   // the key after the overlay, and the way out
  std::string afterMarker;          // text shown once that key acted
};

const std::string kUp = keys::Special(keys::kUp);

std::vector<Case> Cases() {
  const std::vector<std::string> reader = {"1", "1", "\r", "1"};
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  return {
      {"MainMenu", "/n:Sam Sysop", {}, "Please select:", "Main Menu keys",
       "1 or M   Message Files: the message area menu", {"1"}, "Number of directories:"},
      {"AreaMenu", "/n:Sam Sysop", {"1"}, "MORE (#'s)", "Message Areas keys",
       "P Enter        Back to the main menu", {"1", "\r"}, "Read messages"},
      {"FileMenu", "/n:Sam Sysop", {"1", "1", "\r"}, "Read messages", "MsgFile Menu keys",
       "1   Read messages: the reader", {"1"}, "T)ack"},
      {"Reader", "/n:Sam Sysop", reader, "T)ack", "Reader keys",
       "K            Kill the message (a sticky one is refused)", {kUp}, "End of Msg#  2 of 15"},
      {"ReaderNumber", "/n:Sam Sysop", plus(reader, {"1"}), "msg#: 1", "Reader keys",
       "Esc          Store the pointer, back to the message file menu", {"2", "\r"},
       "End of Msg#  12 of 15"},
      {"ScanStart", "/n:Sam Sysop", plus(reader, {"S"}), "Start Msg#", "Header Scan keys",
       "N              Back to the reader, as does stepping past", {"1", "\r"}, "Scan Parameters"},
      {"Scan", "/n:Sam Sysop", plus(reader, {"S", "1", "\r"}), "Scan Parameters",
       "Header Scan keys", "Up             The next record", {kUp}, "Number:     2"},
      {"MessageCtlView", "/m /n:Sam Sysop", {"1", "1", "\r", "5"}, "msg#:", "Message.CTL view keys",
       "Home         Record 0", {kUp}, "Msg#:  1"},
      {"UserMsgCtlView", "/m /n:Sam Sysop", {"1", "1", "\r", "2"}, "Viewing:", "Pointer view keys",
       "Esc or Q     Back to the message file menu", {"q"}, "Read messages"},
      {"UserMsgIdxView", "/m /n:Sam Sysop", {"1", "1", "\r", "3"}, "HashDel", "Pointer view keys",
       "Down         The previous record", {"\x1b"}, "Read messages"},
      {"BothPointerFiles", "/m /n:Sam Sysop", {"1", "1", "\r", "4"}, "USER_MSG.IDX",
       "Pointer records keys", "Any key      Back to the message file menu", {"x"}, "Read messages"},
      {"UserView", "/n:Sam Sysop", {"2"}, "Hash Code:", "User File keys",
       "Right or M      The next area", {"q"}, "Please select:"},
      {"FileLibrary", "/n:Sam Sysop", {"3"}, "File#", "File Library keys",
       "Q            Back to the main menu", {"q"}, "Please select:"},
  };
}

// One screen: reach it, F1, any key, the key after.
void CheckKeyHelp(const Case& c) {
  TempDir dir;
  mkhost::WriteDemoHost(dir.Path());
  TestProgram p(mkhost::HostTree(dir.Path()).MakeEnv());
  const std::string f1 = keys::Special(keys::kF1);
  for (const std::string& k : c.reach) p.Key(k);
  p.Key(f1).Key("x");
  for (const std::string& k : c.after) p.Key(k);

  // The screens at the hand-out of F1, of the key that closes the overlay
  // and of the key after it; the host's files at the first and the last.
  std::vector<Screen> seen;
  std::map<std::string, std::string> filesAtF1, filesAfter;
  size_t handed = 0;
  const size_t f1At = c.reach.size();
  p.backend.onKey = [&](const Screen& s, const std::string&) {
    if (handed >= f1At && handed <= f1At + 2) seen.push_back(s);
    if (handed == f1At) filesAtF1 = HostBytes(dir.Path());
    if (handed == f1At + 2) filesAfter = HostBytes(dir.Path());
    ++handed;
  };
  p.Run(c.tail);
  ASSERT_EQ(seen.size(), 3u) << p.Dump();
  const Screen &before = seen[0], &overlay = seen[1], &after = seen[2];

  EXPECT_NE(before.Dump().find(c.marker), std::string::npos) << before.Dump();
  const std::string shown = overlay.Dump();
  EXPECT_NE(shown.find("[" + c.title + "]"), std::string::npos) << shown;
  EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
  EXPECT_NE(shown.find("Any key returns to the screen"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u2554"), std::string::npos) << "no frame:\n" << shown;
  EXPECT_FALSE(overlay.CursorVisible());
  EXPECT_EQ(Difference(before, after), "") << "before:\n" << before.Dump() << "after:\n" << after.Dump();
  EXPECT_TRUE(filesAtF1 == filesAfter) << "a host file changed while the overlay was shown";
  // The key after the overlay acts as it always does.
  EXPECT_TRUE(p.ScreenHas(c.afterMarker)) << p.Dump();
  EXPECT_FALSE(p.ScreenHas("Error#")) << p.Dump();
}

TEST(KeyHelp, F1OnEveryScreenShowsItsKeysAndLeavesTheScreenAsItWas) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CheckKeyHelp(c);
  }
}

// Where no table is named (the entry form), F1 is a key like any other and
// no overlay appears.
TEST(KeyHelp, NoOverlayWhereTheScreenNamesNoKeys) {
  TempDir dir;
  mkhost::WriteDemoHost(dir.Path());
  TestProgram p(mkhost::HostTree(dir.Path()).MakeEnv());
  p.keepSnapshots = true;
  for (const char* k : {"1", "1", "\r", "1", "E"}) p.Key(k);
  p.Key(keys::Special(keys::kF1)).Key("x");
  p.Run("/n:Sam Sysop");
  for (const std::string& s : p.snapshots) EXPECT_EQ(s.find("Any key returns to the screen"), std::string::npos) << s;
  EXPECT_FALSE(p.ScreenHas("Any key returns to the screen")) << p.Dump();
}

}  // namespace
}  // namespace vx::test
