// The host tree every hostile case starts from, and the visits of the
// program's screens that the suites run on it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "hostile_support.h"

namespace vx::hostile {

// Two areas (C:\GT\MSG1 with 25 messages over three text files, a sticky
// one, a killed one and a reply pair; C:\GT\MSG2 with 3), users Ann Writer
// (1000) and Sam Sysop (1001, privilege "0") with pointers in both areas,
// GT.CNF, files.ctl of 5 records and a nodelist. Every message is from Ann
// to Sam, so Ann's visits never write a received mark.
struct HostileHost {
  HostileHost();
  test::TempDir dir;
  mkhost::HostTree tree;
  std::filesystem::path Native(const std::string& hostPath) const { return tree.Native(hostPath); }
  std::filesystem::path Ctl() const { return Native("C:\\GT\\MSG1\\message.ctl"); }
  std::filesystem::path Gtmsgs() const { return Native("C:\\GT\\MSG1\\GTMSGS"); }
  std::filesystem::path Mes(int n) const;
  // Rewrites every message record of MSG1 (records 1..) through edit.
  void EditRecords(const std::function<void(MsgHeader&, int index)>& edit);
  // Writes NumberBase (record 0's number) of MSG1.
  void SetNumberBase(int16_t base);
  // Replaces a file's bytes.
  void Put(const std::filesystem::path& p, const std::string& bytes) const;
  std::string Get(const std::filesystem::path& p) const;
  // Replaces a file by an empty directory (or a directory by a file).
  void MakeDirectory(const std::filesystem::path& p) const;
  void MakeFile(const std::filesystem::path& p, const std::string& bytes = "x") const;
};

struct VisitSpec {
  std::string name;
  std::string tail;  // the command line
  std::function<void(test::TestProgram&)> keys;
  bool readOnly;                     // must change no host byte
  std::vector<std::string> reaches;  // seen on a healthy host
};

// The visits: main menu and area menus, the reader with its moving keys,
// area stepping, scan, print, the four maintenance views, the user file
// view and the file library (read-only, maintenance mode or a user that no
// message is addressed to), then the reader as the addressee, sticky and
// kill, a new message, a reply and an aborted entry (writing).
const std::vector<VisitSpec>& Visits();

// Keys that open area 1 in the reader from the main menu.
void OpenReader(test::TestProgram& p);

// The lines of a text file as the host reads them: up to a byte 26, each
// without its CR LF (or LF).
std::vector<std::string> HostLines(const std::string& bytes);

// What is wrong with an area: message.ctl not whole records; record i not
// holding NumberBase + i; a live message whose text block is missing or
// there more than once, a killed one whose block is still there; a reply link
// that points at no reply, a reply its original does not list while it had a
// free slot; a kill copy or strip file left behind. Empty when all is well.
std::string AreaDamage(const std::filesystem::path& areaDir);

// What a stop at any moment must never leave in an area (the area checker
// of the stop-at-every-write suite): message.ctl not whole records, record i
// not holding NumberBase + i, a live message without exactly one text block,
// a killed one with more than one block, a text
// block no record carries (another message of that number would inherit
// it), user_msg.ctl not whole records, and, once the editor wrote
// draftText, that text in neither a message nor a draft (nnnnn.TMP,
// nnnnn.Tnn). Killed records that keep their text, replies not yet linked
// and working files left behind are allowed. Empty when the area reads correctly.
std::string CrashDamage(const std::filesystem::path& areaDir, const std::string& draftText,
                        bool editorRan);

// The lines of the first text block of message n in the area ("" lines
// included); empty when it has none.
std::vector<std::string> BlockLines(const std::filesystem::path& areaDir, int n);

// The board, as the concurrency suites simulate it: appends a message (its
// text block, then its record, under the exclusive open of message.ctl, as
// the board does) with topic "Bi" and text "Board text Bi" for i from 0, and
// marks a record received, count times, with short pauses. Runs in a child;
// exits 0 when every operation got through, 1 when the board was locked out
// too often or met another failure.
[[noreturn]] void SimulatedBoard(const std::filesystem::path& areaDir, int count, unsigned seed,
                                 const std::string& addressee, const std::string& date = "12-20-26");

}  // namespace vx::hostile
