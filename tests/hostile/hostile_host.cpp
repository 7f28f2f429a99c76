// The standard hostile host and the visits of every screen.
#include "hostile_host.h"

#include <array>
#include <fstream>
#include <iterator>

#include "console/keys.h"
#include "hostfiles/mestext.h"

namespace vx::hostile {

namespace fs = std::filesystem;
using namespace vx::keys;

HostileHost::HostileHost() : tree(dir.Path()) {
  tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
  tree.AddAreaLine("1", "C:\\GT\\MSG1", "General messages");
  tree.AddAreaLine("2", "C:\\GT\\MSG2", "Second area");
  tree.AddUser(mkhost::MakeUser("Ann Writer", 1000));
  tree.AddUser(mkhost::MakeUser("Sam Sysop", 1001, '0'));
  for (const char* area : {"C:\\GT\\MSG1", "C:\\GT\\MSG2"}) {
    const bool first = std::string(area).back() == '1';
    tree.CreateArea(area, 0);
    const int count = first ? 25 : 3;
    for (int n = 1; n <= count; ++n) {
      std::string num = std::to_string(n);
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", "Sam Sysop", "Message " + num);
      if (first && n == 5) h.MsgFlags = 1;
      if (first && n == 7) h.Deleted = 1;
      if (first && n == 3) h.Reply1 = 4;
      if (first && n == 4) h.OrigMsg = 3;
      std::vector<std::string> text = {"Line 1 of " + num, "Line 2 of " + num, "Line 3 of " + num};
      if (n == 6) text.push_back("\x1b[1;33;44mColour\x1b[0m plain");
      tree.AddMessage(area, h, text);
    }
    tree.AddPointer(area, mkhost::MakePointer(1001, 2));
    tree.AddPointer(area, mkhost::MakePointer(1000, 1));
    tree.AddIndex(area, UserMsgIndexRecord{0, 0, 1001, 0});
    tree.AddIndex(area, UserMsgIndexRecord{0, 0, 1000, 1});
  }
  for (int n = 1; n <= 5; ++n) {
    FileRecord r;
    SetField(r.FileSpec, "FILE" + std::to_string(n) + ".ZIP");
    SetField(r.FilePath, "C:\\FILES");
    r.FileSize = 1000 * n;
    r.FileDate1 = 3;
    r.FileDate2 = 7;
    r.FileYear = 1994;
    tree.AddFile(r);
  }
  tree.WriteNodelist({"Zone 1", "Net 100"});
}

fs::path HostileHost::Mes(int n) const { return Gtmsgs() / MesFileName(n); }

void HostileHost::EditRecords(const std::function<void(MsgHeader&, int)>& edit) {
  std::string bytes = Get(Ctl());
  for (size_t at = 128, i = 1; at + 128 <= bytes.size(); at += 128, ++i) {
    std::array<uint8_t, MsgHeader::kSize> b{};
    std::copy_n(bytes.begin() + long(at), 128, b.begin());
    MsgHeader h = DecodeMsgHeader(b);
    edit(h, int(i));
    auto out = Encode(h);
    std::copy(out.begin(), out.end(), bytes.begin() + long(at));
  }
  Put(Ctl(), bytes);
}

void HostileHost::Put(const fs::path& p, const std::string& bytes) const {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string HostileHost::Get(const fs::path& p) const {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void HostileHost::MakeDirectory(const fs::path& p) const {
  fs::remove_all(p);
  fs::create_directories(p);
}

void HostileHost::MakeFile(const fs::path& p, const std::string& bytes) const {
  fs::remove_all(p);
  Put(p, bytes);
}

void OpenReader(test::TestProgram& p) { p.Key("1").Text("1").Enter().Key("1"); }

namespace {

const char* kRo = "/m /n:Ann Writer";  // maintenance mode, no message addressed to Ann
const char* kAnn = "/n:Ann Writer";
const char* kSam = "/n:Sam Sysop";

// The reader's moving keys, typed numbers included.
void ReaderMoves(test::TestProgram& p) {
  p.Enter().Special(kUp).Special(kUp).Special(kDown).Special(kDown).Special(kHome);
  p.Special(kEnd).Special(kPgUp).Key("x").Text("3").Enter().Text("32767").Enter();
  p.Text("0").Enter().Text("2.5").Enter().Enter();
}

// The new-message form: addressee, topic, both flag stops, "y".
void NewMessageForm(test::TestProgram& p) {
  p.Key("E").Text("joe user").Enter().Text("Topic").Enter().Enter().Enter().Text("y").Enter();
}

std::vector<VisitSpec> MakeVisits() {
  return {
      {"menus",
       kRo,
       [](test::TestProgram& p) {
         p.Key("x").Special(kUp).Key("1").Enter().Text("abc").Enter().Text("1").Enter();
         p.Key("9").Special(kDown).Key("p").Text("p").Enter().Key("q");
       },
       true,
       {"Please select:", "Number of directories:", "Read messages"}},
      {"reader",
       kRo,
       [](test::TestProgram& p) {
         OpenReader(p);
         ReaderMoves(p);
         p.Esc().Key("q");
       },
       true,
       {"T)ack S)can"}},
      {"area-stepping",
       kRo,
       [](test::TestProgram& p) {
         OpenReader(p);
         p.Key("+").Special(kEnd).Key("+").Key("-").Key("-").Key("-").Enter().Esc().Key("q");
       },
       true,
       {"Second area"}},
      {"scan",
       kRo,
       [](test::TestProgram& p) {
         OpenReader(p);
         p.Key("S").Text("abc").Enter().Text("1").Enter();
         p.Special(kUp).Special(kUp).Special(kUp).Special(kDown).Special(kDown).Special(kDown);
         p.Special(kLeft).Key("x").Key("n");
         p.Key("s").Text("32000").Enter().Special(kUp).Key("n").Esc().Key("q");
       },
       true,
       {"Start Msg#"}},
      {"print",
       kRo,
       [](test::TestProgram& p) {
         OpenReader(p);
         p.Key("P").Special(kUp).Key("p").Special(kEnd).Key("P").Esc().Key("q");
       },
       true,
       {"T)ack S)can"}},
      {"maintenance-views",
       kRo,
       [](test::TestProgram& p) {
         p.Key("1").Text("1").Enter();
         p.Key("2").Enter().Special(kUp).Special(kDown).Special(kEnd).Special(kHome).Key("x").Key(
             "q");
         p.Key("3").Enter().Special(kUp).Special(kDown).Special(kEnd).Esc();
         p.Key("4").Key("x");
         p.Key("5").Special(kUp).Special(kUp).Special(kDown).Special(kHome).Special(kEnd);
         p.Special(kLeft).Text("3").Enter().Text("-5").Enter().Key("z").Esc();
         p.Key("q");
       },
       true,
       {"Viewing:", "HashDel:", "USER_MSG.IDX", "msg#:"}},
      {"user-view",
       kAnn,
       [](test::TestProgram& p) {
         p.Key("2").Special(kUp).Special(kDown).Special(kRight).Special(kRight).Special(kLeft);
         p.Special(kLeft).Special(kLeft).Key("x").Special(kDown).Esc().Key("q");
       },
       true,
       {"Hash Code:"}},
      {"file-library",
       kAnn,
       [](test::TestProgram& p) {
         p.Key("3").Special(kUp).Special(kDown).Special(kHome).Special(kEnd);
         p.Text("3").Enter().Text("0").Enter().Text("99").Enter().Esc().Key("q").Key("q");
       },
       true,
       {"File#"}},
      {"reader-addressee",
       kSam,
       [](test::TestProgram& p) {
         OpenReader(p);
         ReaderMoves(p);
         p.Esc().Key("q");
       },
       false,
       {"T)ack S)can"}},
      {"sticky-and-kill",
       kSam,
       [](test::TestProgram& p) {
         OpenReader(p);
         p.Key("T").Key("T").Special(kUp).Key("T").Special(kHome).Key("K").Key(" ");
         p.Special(kEnd).Key("K").Key(" ").Key("K").Key(" ").Text("5").Enter().Key("k").Key(" ");
         p.Esc().Key("q");
       },
       false,
       {"Press any key"}},
      {"new-message",
       kSam,
       [](test::TestProgram& p) {
         OpenReader(p);
         NewMessageForm(p);
         p.Key("x").Key("s").Esc().Key("q");
       },
       false,
       {"Hdr edit; Msg edit"}},
      {"reply-and-abort",
       kSam,
       [](test::TestProgram& p) {
         OpenReader(p);
         p.Key("R").Enter().Enter().Enter().Enter().Text("s").Enter().Key("s");
         NewMessageForm(p);
         p.Key("a").Key(" ").Esc().Key("q");
       },
       false,
       {"Hdr edit; Msg edit", "Message entry ABORTED"}},
  };
}

}  // namespace

const std::vector<VisitSpec>& Visits() {
  static const std::vector<VisitSpec> v = MakeVisits();
  return v;
}

}  // namespace vx::hostile
