// The standard hostile host and the visits of every screen.
#include "area_files.h"
#include "hostile_host.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "console/keys.h"
#include "mesfiles.h"
#include "hostfiles/mestext.h"
#include "hostfiles/recordfile.h"
#include "platform/error.h"
#include "platform/file.h"

namespace vx::hostile {

namespace fs = std::filesystem;
using namespace vx::keys;

// Area 1 gets messages 1 to 25 and area 2 messages 1 to 3, all from Ann to Sam. The checks and
// visits below lean on these numbers: typed numbers such as 32767 lie outside both areas.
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
      // Messages 3 and 4 are linked in both directions, as AreaDamage demands. The test for the
      // first area matters here: area 2 also has a message 3 but no 4, so its link would point to
      // nothing.
      if (first && n == 3) h.Reply1 = 4;
      if (first && n == 4) h.OrigMsg = 3;
      std::vector<std::string> text = {"Line 1 of " + num, "Line 2 of " + num, "Line 3 of " + num};
      if (n == 6) text.push_back("\x1b[1;33;44mColour\x1b[0m plain");
      tree.AddMessage(area, h, text);
    }
    tree.AddPointer(area, mkhost::MakePointer(1001, 2));
    tree.AddPointer(area, mkhost::MakePointer(1000, 1));
    // The last values, 0 and 1, follow the order in which the two pointers above were added; keep
    // both orders alike.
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

// Neighbouring messages share a text file, so an edit made through this path can touch other
// messages too: message 26, for one, lives in 00003.MES.
fs::path HostileHost::Mes(int n) const { return Gtmsgs() / MesFileName(n); }

void HostileHost::EditRecords(const std::function<void(MsgHeader&, int)>& edit) {
  test::EditRecords(tree, "C:\\GT\\MSG1", [&](MsgHeader& h, size_t i) { edit(h, int(i)); });
}

// Changes record 0 alone. The message records keep their numbers, so after a change of base from 0
// to 100, record 1 still holds 1 where the damage checks expect 101.
void HostileHost::SetNumberBase(int16_t base) {
  test::EditRecord(tree, "C:\\GT\\MSG1", 0, [&](MsgHeader& m) { m.MsgNum = base; });
}

void HostileHost::Put(const fs::path& p, const std::string& bytes) const {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string HostileHost::Get(const fs::path& p) const {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Whatever stands at the path goes first: create_directories cannot replace a file, and an
// existing directory has to end up empty.
void HostileHost::MakeDirectory(const fs::path& p) const {
  fs::remove_all(p);
  fs::create_directories(p);
}

// The removal lets a file take the place of a directory, which could not be opened for writing.
void HostileHost::MakeFile(const fs::path& p, const std::string& bytes) const {
  fs::remove_all(p);
  Put(p, bytes);
}

// Starts from the main menu, picks area 1 and opens its messages. The keys are queued before the
// program runs, so this must come first in a script.
void OpenReader(test::TestProgram& p) { p.Key("1").Text("1").Enter().Key("1"); }

// Text ends at the first 0x1A byte, as in a DOS text file. One CR is dropped before a LF, a last
// line without LF is kept, and a final LF adds no empty line: "a\r\nb\x1A" followed by anything
// gives "a" and "b".
std::vector<std::string> HostLines(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return lines;
}

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

using test::RecordAt;

// How many blocks of message n its text file holds.
int BlockCount(const fs::path& areaDir, int n) {
  int count = 0;
  const std::string marker = StartMarker(n);
  for (const std::string& l : HostLines(ReadFile(areaDir / "GTMSGS" / MesFileName(n))))
    if (l.compare(0, marker.size(), marker) == 0) ++count;
  return count;
}

}  // namespace

// Returns one line for each fault, or an empty string for a state that a program killed halfway
// may leave. It is milder than AreaDamage: a killed message may keep one text block, and neither
// reply links nor leftover working files are looked at. With editorRan set, draftText must not be
// empty, or the text counts as lost.
std::string CrashDamage(const fs::path& areaDir, const std::string& draftText, bool editorRan) {
  std::string out;
  auto note = [&](const std::string& s) {
    // Stops adding once the report reaches 4000 characters, so a ruined area gives a readable
    // failure; the first faults are the ones kept.
    if (out.size() < 4000) out += s + "\n";
  };
  const fs::path gtmsgs = areaDir / "GTMSGS";
  // The drafts and the texts of the .MES files.
  bool inDraft = false, inMessage = false;
  std::map<int, int> blocksOf;  // message number -> blocks
  for (const auto& e : fs::directory_iterator(gtmsgs)) {
    const std::string name = e.path().filename().string();
    const std::string bytes = ReadFile(e.path());
    const int file = FileNumberOfName(name);
    if (file > 0) {
      for (const test::TextBlock& b : test::ScanMesBytes(bytes, file).blocks) {
        // Blocks are counted by the number they carry, over all text files, so doubled blocks and
        // blocks without a record both show up further down.
        ++blocksOf[b.number];
        // The search goes line by line, so a draftText that spans a line break would not be found
        // here.
        for (const std::string& l : b.lines)
          if (!draftText.empty() && l.find(draftText) != std::string::npos) inMessage = true;
      }
    } else if (name.size() == 9 && name[5] == '.' && (name[6] == 'T' || name[6] == 't')) {
      // Matches names of the form 00026.TMP: five characters, a dot and an extension of three
      // starting with T. The ten characters of mesfil.tmp do not fit.
      if (!draftText.empty() && bytes.find(draftText) != std::string::npos) inDraft = true;
    }
  }
  const std::string ctl = ReadFile(areaDir / "message.ctl");
  if (ctl.size() % MsgHeader::kSize != 0) note("message.ctl is " + std::to_string(ctl.size()) + " bytes");
  const size_t count = test::RecordCount(ctl);
  // Must come before the read of record 0, which supplies the number base.
  if (count == 0) return out + "message.ctl holds no record\n";
  const int base = RecordAt(ctl, 0).MsgNum;
  for (size_t i = 1; i < count; ++i) {
    const MsgHeader h = RecordAt(ctl, i);
    const std::string name = "message " + std::to_string(h.MsgNum);
    if (h.MsgNum != base + int(i))
      note("record " + std::to_string(i) + " holds " + std::to_string(h.MsgNum));
    // Asking count first keeps the map's [] from inserting an entry with zero blocks, which the
    // loop over blocksOf could then report as a text block without a record.
    const int blocks = blocksOf.count(h.MsgNum) ? blocksOf[h.MsgNum] : 0;
    // One block is allowed because a save writes its record marked killed before the text and
    // makes it live afterwards; an end between these steps leaves just that.
    if (h.Deleted == 1 && blocks > 1) note(name + " is killed and has " + std::to_string(blocks) + " blocks");
    if (h.Deleted != 1 && blocks != 1)
      note(name + " is live with " + std::to_string(blocks) + " text blocks");
  }
  for (const auto& [n, blocks] : blocksOf) {
    // With base 0 and 26 records the messages are 1 to 25, so a block of 26 is reported; so is one
    // numbered 0, the place of the base record.
    const long i = long(n) - base;
    if (i < 1 || i >= long(count)) note("a text block of " + std::to_string(n) + " has no record");
  }
  const std::string ptr = ReadFile(areaDir / "user_msg.ctl");
  if (ptr.size() % 16 != 0) note("user_msg.ctl is " + std::to_string(ptr.size()) + " bytes");
  if (editorRan && !inDraft && !inMessage) note("the text written in the editor is lost");
  return out;
}

// Gives the lines between the message's start marker and the next marker line, from the first such
// block only. The result is empty when the file or the block is missing.
std::vector<std::string> BlockLines(const fs::path& areaDir, int n) {
  std::vector<std::string> out;
  const std::string marker = StartMarker(n);
  bool in = false;
  for (const std::string& l : HostLines(ReadFile(areaDir / "GTMSGS" / MesFileName(n)))) {
    if (in && IsMarkerLine(l)) break;
    if (in) out.push_back(l);
    // Set after the other two tests, so that the start marker neither ends the block at once nor
    // becomes part of the text.
    if (!in && l.compare(0, marker.size(), marker) == 0) in = true;
  }
  return out;
}

// The strict check, for an area whose operations have run to their end: live messages have exactly
// one text block, killed ones none, and reply links agree in both directions. An empty string
// means no fault was found.
std::string AreaDamage(const fs::path& areaDir) {
  std::string out;
  auto note = [&](const std::string& s) {
    if (out.size() < 4000) out += s + "\n";
  };
  const std::string ctl = ReadFile(areaDir / "message.ctl");
  if (ctl.size() % MsgHeader::kSize != 0) note("message.ctl is " + std::to_string(ctl.size()) + " bytes");
  const size_t count = test::RecordCount(ctl);
  if (count == 0) return out + "message.ctl holds no record\n";
  const int base = RecordAt(ctl, 0).MsgNum;
  std::vector<MsgHeader> recs(count);
  for (size_t i = 0; i < count; ++i) recs[i] = RecordAt(ctl, i);
  // Turns a message number into its record by place, not by search. Record 0 holds the base and is
  // no message, so with base 0 and 26 records, 0 and 26 both give null.
  auto byNumber = [&](int n) -> const MsgHeader* {
    long i = long(n) - base;
    return i >= 1 && i < long(count) ? &recs[size_t(i)] : nullptr;
  };
  for (size_t i = 1; i < count; ++i) {
    const MsgHeader& h = recs[i];
    const std::string name = "message " + std::to_string(h.MsgNum);
    if (h.MsgNum != base + int(i))
      note("record " + std::to_string(i) + " holds " + std::to_string(h.MsgNum) + ", not " +
           std::to_string(base + int(i)));
    const int blocks = BlockCount(areaDir, h.MsgNum);
    if (h.Deleted != 1 && blocks != 1)
      note(name + " has " + std::to_string(blocks) + " text blocks");
    if (h.Deleted == 1 && blocks != 0) note(name + " is killed but keeps its text");
    // A zero is an unused reply slot. Any other number must name a message whose OrigMsg points
    // back here, as 4 does for 3 in the standard host.
    for (int16_t r : {h.Reply1, h.Reply2, h.Reply3}) {
      if (r == 0) continue;
      const MsgHeader* reply = byNumber(r);
      if (!reply || reply->OrigMsg != h.MsgNum)
        note(name + " lists " + std::to_string(r) + ", which is no reply to it");
    }
    if (h.OrigMsg != 0) {
      const MsgHeader* orig = byNumber(h.OrigMsg);
      if (!orig) {
        note(name + " answers " + std::to_string(h.OrigMsg) + ", which is not in the area");
      } else {
        const bool listed =
            orig->Reply1 == h.MsgNum || orig->Reply2 == h.MsgNum || orig->Reply3 == h.MsgNum;
        // A message has room for three replies, so a fourth may go unlisted, but only while all
        // three slots are taken.
        const bool full = orig->Reply1 && orig->Reply2 && orig->Reply3;
        if (!listed && !full) note(name + " is not listed by " + std::to_string(h.OrigMsg));
      }
    }
  }
  for (const char* name : {"mesfil.tmp", "tempfile.vx"})
    if (fs::exists(areaDir / "GTMSGS" / name)) note(std::string(name) + " left behind");
  return out;
}

namespace {

// Used by the read-only visits that open the reader, which in this mode stores neither a pointer
// nor a received mark.
const char* kRo = "/m /n:Ann Writer";  // maintenance mode, no message addressed to Ann
const char* kAnn = "/n:Ann Writer";
// Sam is the addressee of the host's messages, so merely reading them writes to the area; the
// visits with this tail are therefore not read-only.
const char* kSam = "/n:Sam Sysop";

// The reader's moving keys, typed numbers included.
void ReaderMoves(test::TestProgram& p) {
  p.Enter().Special(kUp).Special(kUp).Special(kDown).Special(kDown).Special(kHome);
  p.Special(kEnd).Special(kPgUp).Key("x").Text("3").Enter().Text("32767").Enter();
  p.Text("0").Enter().Text("2.5").Enter().Enter();
}

// The new-message form: addressee, topic, both flag stops, "y".
void NewMessageForm(test::TestProgram& p) {
  // Stops at the "Hdr edit; Msg edit" prompt; the caller still has to save with s or abort with a.
  p.Key("E").Text("joe user").Enter().Text("Topic").Enter().Enter().Enter().Text("y").Enter();
}

// The flag after the keys is readOnly, by which tests choose their visits, so it may be true only
// where the host's files stay unchanged. Each script must find its own way out with q. Tests also
// look up names, such as "new-message".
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
         // Two steps forward and three back against only two areas, so the keys are also pressed
         // at the ends of the list.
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
         // The host lists five files: 3 is among them, while 0 and 99 fall on either side of the
         // range.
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
         // The blank after each K answers the "Press any key" wait; without it the next key of the
         // script would be taken there.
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
         // The x tries a key that is no choice at the prompt. The save must stay a lower-case s,
         // since the full-disk test waits for exactly that key to fill the disk.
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

// Built at the first call and kept until the program ends, so callers may hold pointers to its
// entries.
const std::vector<VisitSpec>& Visits() {
  static const std::vector<VisitSpec> v = MakeVisits();
  return v;
}

// Posts count messages as a second program would, then ends the process: it never returns and
// belongs in a forked child. The status is 0 when all are posted, and 1 after an error other than
// a refused permission or after too many refusals.
void SimulatedBoard(const fs::path& areaDir, int count, unsigned seed, const std::string& addressee,
                    const std::string& date) {
  std::mt19937 rng(seed);
  const Env env;
  int failures = 0;
  for (int i = 0; i < count;) {
    try {
      // Held exclusively from reading the length to the last write, so no other program can take
      // the same number in between.
      HostFile ctl = HostFile::OpenNative((areaDir / "message.ctl").string(),
                                          Access::BinaryReadWriteExclusive);
      const int64_t records = ctl.Length() / 128;
      // With base 0 and 26 records the new message is 26, and its record goes to byte 3328, the
      // old end of the file.
      const int n = ReadMsgHeader(ctl, 0).MsgNum + int(records);
      // The text goes in before the record, so that the live record never stands without its text.
      test::AppendTextBlock((areaDir / "GTMSGS" / MesFileName(n)).string(), n,
                            {"Board text B" + std::to_string(i)}, env);
      WriteMsgHeader(ctl, records * 128,
                     mkhost::MakeMsg(n, "Board User", addressee, "B" + std::to_string(i), date));
      // Picks a record from 1 to the old count, which includes the one just appended and leaves
      // out record 0. With 26 records that is an offset from 128 to 3328.
      const int64_t at = 128 * (1 + int64_t(rng() % uint32_t(records)));
      MsgHeader h = ReadMsgHeader(ctl, at);
      h.Rcvd = 33;
      WriteMsgHeader(ctl, at, h);
      // Closed before the pause below, which gives the other program its chance at the file.
      ctl.Close();
      // Counted only after success, so a refused attempt is made again for the same message.
      ++i;
    } catch (const RuntimeError& e) {
      // Refusals add up over the whole run, not per message: 50 are borne and the 51st ends the
      // child.
      if (e.code != err::kPermission || ++failures > 50) _exit(1);
    }
    usleep(rng() % 3000);
  }
  // _exit skips the exit handlers and static destructors that the child inherited from the test
  // program.
  _exit(0);
}

}  // namespace vx::hostile
