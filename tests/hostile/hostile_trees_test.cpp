// Host trees built to be wrong, and every screen visited on each. The only
// outcomes allowed are the screens and the system's reports: never a signal,
// a sanitizer report or a hang, and a screen that only reads changes no byte
// of an existing host file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "area_files.h"
#include "hostfiles/mestext.h"
#include "hostile_host.h"
#include "platform/cp437.h"

namespace vx::hostile {
namespace {

namespace fs = std::filesystem;

// Builds host trees that are broken in a named way, runs the program and vx-util over them in
// child processes, and checks the results. Cases lists the breakages; the tests make a new
// BrokenTree for each visit or command, so no run sees what another one changed. Each test takes a
// snapshot, runs the child, skips if root could not be dropped, demands a finished child, and then
// judges its text and the tree's bytes. The helpers ahead of Cases make odd bytes and odd file
// types; those after it describe damage as text, with an empty string meaning none.
std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Bytes 0-255 from start, cycling, n of them.
std::string EveryByte(int start, size_t n) {
  std::string s;
  // The mask wraps the count past 255: EveryByte(250, 10) gives 250 to 255 and then 0 to 3.
  for (size_t i = 0; i < n; ++i) s += char((start + int(i)) & 0xFF);
  return s;
}

std::string Random(size_t n, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, so a given seed breaks a tree in the
  // same way on every run. Each byte is the low byte of one draw.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

template <size_t N>
void FillRaw(TextField<N>& f, const std::string& bytes) {
  // All N positions are written: longer input is cut and shorter input is padded with blanks, so
  // nothing of the old value stays behind. The bytes go in as they are, control characters
  // included.
  for (size_t i = 0; i < N; ++i) f[i] = i < bytes.size() ? bytes[i] : ' ';
}

// Marker, text lines and the two closing lines of a message block.
std::string Block(int n, const std::string& body) { return StartMarker(n) + "\r\n" + body; }

// breakIt receives a complete, healthy host and changes it in place. With checkFinds set, the
// check test demands exit status 1 and that code as an error, in both plain and JSON output.
struct HostileCase {
  std::string name;
  std::function<void(HostileHost&)> breakIt;
  bool unprivileged = false;  // permission bits matter: run as nobody when root
  // A code vx-util check must report on the tree (a tree vx stops on is
  // never "0 errors"); "" when the case asks nothing of the findings.
  std::string checkFinds = "";
};

// A FIFO in place of the file at p.
void MakeFifo(const fs::path& p) {
  // mkfifo fails on a name that exists, so whatever is there goes first. Opening a FIFO for
  // reading blocks until a writer comes, so a reader that does not look at the file type first
  // would hang.
  fs::remove_all(p);
  ASSERT_EQ(mkfifo(p.c_str(), 0666), 0) << p;
}

// A link at p to the device /dev/zero, which never ends.
void MakeLinkToDevZero(const fs::path& p) {
  fs::remove_all(p);
  fs::create_symlink("/dev/zero", p);
}

// A link at p to itself.
void MakeLinkLoop(const fs::path& p) {
  fs::remove_all(p);
  // The target is the bare file name, which is resolved in the link's own directory and so leads
  // back to the link. Opening it fails with too many levels of links.
  fs::create_symlink(p.filename(), p);
}

// A case prints as its name in failure reports.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<HostileCase> Cases() {
  // The lambda below captures this by value because it outlives the function inside the returned
  // list.
  const std::string ctlMsg2 = "C:\\GT\\MSG2\\message.ctl";
  return {
      {"Healthy", [](HostileHost&) {}},
      // ---- message.ctl ----
      {"CtlCutInsideARecord", [](HostileHost& h) { fs::resize_file(h.Ctl(), 128 * 10 + 37); },
       false, "ctl-partial-record"},
      {"CtlShorterThanOneRecord", [](HostileHost& h) { fs::resize_file(h.Ctl(), 50); }},
      {"CtlHeaderRecordOnly", [](HostileHost& h) { fs::resize_file(h.Ctl(), 128); }},
      {"CtlEmpty", [](HostileHost& h) { fs::resize_file(h.Ctl(), 0); }},
      {"CtlMissing", [](HostileHost& h) { fs::remove(h.Ctl()); }},
      {"CtlNegativeNumbers",
       [](HostileHost& h) {
         // Record i gets number -i, so the numbers fall as the index rises, and they bear no
         // relation to the base of -30000 set below.
         h.EditRecords([](MsgHeader& m, int i) {
           m.MsgNum = int16_t(-i);
           m.Reply1 = -1;
           m.OrigMsg = -32768;
           m.DestNet = -32768;
           m.DestNode = -1;
         });
         h.SetNumberBase(-30000);
       }},
      {"CtlNumbersUpTo32767",
       [](HostileHost& h) {
         h.EditRecords([](MsgHeader& m, int i) {
           // Record 25 gets 32767, the largest int16_t. With the base set to 32742 below, the
           // number for index 26 would be 32768, which no longer fits.
           m.MsgNum = int16_t(32767 - 25 + i);
           m.Reply1 = 32767;
           m.Reply2 = int16_t(32767 - 25 + i);
         });
         h.SetNumberBase(32767 - 25);
       }},
      {"CtlNumberBaseAboveFirstMessage", [](HostileHost& h) { h.SetNumberBase(50); }},
      {"CtlNumberBaseFarAbove", [](HostileHost& h) { h.SetNumberBase(30000); }},
      {"CtlDuplicateNumbers",
       [](HostileHost& h) { h.EditRecords([](MsgHeader& m, int) { m.MsgNum = 3; }); }},
      {"CtlDescendingNumbers",
       [](HostileHost& h) {
         // Record 1 gets 25 and record 25 gets 1, so the numbers run against the file order.
         h.EditRecords([](MsgHeader& m, int i) { m.MsgNum = int16_t(26 - i); });
       }},
      {"CtlAllKilled",
       [](HostileHost& h) { h.EditRecords([](MsgHeader& m, int) { m.Deleted = 1; }); }},
      {"CtlFlagBytesAll255",
       [](HostileHost& h) {
         // The value 255 is neither 0 nor 1, so code that compares a flag with 1 and code that
         // tests it for non-zero see different things.
         h.EditRecords([](MsgHeader& m, int) {
           m.Deleted = m.MsgFlags = m.PermPvt = m.Rcvd = m.Weekday = m.Filler = 255;
         });
       }},
      {"CtlEveryByteInNamesAndTopics",
       [](HostileHost& h) {
         // The start moves by the field's length from record to record, so nine consecutive
         // records (9 * 31 = 279 bytes) put every byte value into Sender. Addressee runs half a
         // cycle ahead of it.
         h.EditRecords([](MsgHeader& m, int i) {
           FillRaw(m.Sender, EveryByte(i * 31, 31));
           FillRaw(m.Addressee, EveryByte(i * 31 + 128, 31));
           // Odd records get byte runs; even ones get terminal sequences that would set the window
           // title or make the terminal answer. The literal is split after \x9b because a
           // following 1 would be read as one more hex digit.
           FillRaw(m.Topic, i % 2 ? EveryByte(i * 7, 31)
                                  : "\x1b]0;owned\x07\x1b[6n\x1bP+q\x1b\\\x9b"
                                    "1m");
           FillRaw(m.Date, EveryByte(i * 9, 9));
           FillRaw(m.MsgTime, EveryByte(i * 6 + 200, 6));
         });
       }},
      {"CtlDanglingReplyLinks",
       [](HostileHost& h) {
         // Reply1 and Reply2 hold numbers far from the records' indices, Reply3 holds the record's
         // own index, and every third OrigMsg is 30000. Following such links can miss or lead back
         // to the same place.
         h.EditRecords([](MsgHeader& m, int i) {
           m.Reply1 = 9999;
           m.Reply2 = int16_t(-5);
           m.Reply3 = int16_t(i);
           m.OrigMsg = int16_t(i % 3 == 0 ? 30000 : i);
         });
       }},
      {"CtlRandomBytes", [](HostileHost& h) { h.Put(h.Ctl(), Random(128 * 30 + 5, 1)); }},
      {"CtlIsADirectory", [](HostileHost& h) { h.MakeDirectory(h.Ctl()); }, false, "file-not-plain"},
      {"CtlIsAFifo", [](HostileHost& h) { MakeFifo(h.Ctl()); }, false, "file-not-plain"},
      // ---- .MES texts ----
      {"MesStrayMarkers",
       [](HostileHost& h) {
         // Covers text ahead of any marker, junk after a marker's digit, a marker with a letter or
         // nothing in place of the digit, a marker cut short, the same marker twice, and a last
         // one without a line end.
         h.Put(h.Mes(1),
               "before any marker\r\n\x18SOM0junk after the digit\r\ntext 1\r\n"
               "\x18SOMX\r\nnobody's\r\n\x18SOM\r\n\x18SO\r\n\x18SOM1\r\ntext 2\r\n"
               "\x18SOM1\r\nsecond block of 2\r\n\x18SOM22\r\n\x18SOM3");
       }},
      {"MesOneMegabyteLine",
       [](HostileHost& h) {
         // The line is 1048576 letters long, and an ordinary second block follows it, so a reader
         // has to get past the long line to find message 2.
         h.Put(h.Mes(1), Block(1, std::string(1 << 20, 'A') + "\r\n") + Block(2, "x\r\n"));
       }},
      {"MesNoLineEnds",
       [](HostileHost& h) { h.Put(h.Mes(1), StartMarker(1) + std::string(1 << 20, 'B')); }},
      {"MesOnlyBareLineFeedsAndCRs",
       [](HostileHost& h) {
         // Mixes LF alone, CR alone, doubled CR and CR LF, so the two blocks come out differently
         // depending on what a reader takes as a line end.
         h.Put(h.Mes(1), StartMarker(1) + "\nA\rB\r\r\nC\n\r\n" + StartMarker(2) + "\r\r\r");
       }},
      {"MesCtrlZInTheMiddle",
       [](HostileHost& h) {
         // Ctrl-Z is the old DOS end-of-file mark. Two whole blocks stand behind it, so stopping
         // at the mark and reading on give different results.
         h.Put(h.Mes(1), Block(1, "one\r\n") + "\x1a" + Block(2, "two\r\n") + Block(3, "3\r\n"));
       }},
      {"MesSixHundredLines",
       [](HostileHost& h) {
         h.Put(h.Mes(1), Block(1, "x\r\n") + Block(2, Repeat("a line\r\n", 600)));
       }},
      {"MesEveryByteValue",
       [](HostileHost& h) {
         // The second run is 4096 bytes, sixteen full cycles of all values. It holds CR, LF and
         // Ctrl-Z in the middle of the text.
         h.Put(h.Mes(1), Block(1, EveryByte(0, 256) + "\r\n" + EveryByte(0, 4096)));
       }},
      {"MesEscapeBombs",
       [](HostileHost& h) {
         // Thousands of cursor saves and restores, a cursor move with nine-digit coordinates, a
         // title and a device control string of 100000 bytes each, the latter never closed, and
         // 10000 sequences that are begun but not finished.
         h.Put(h.Mes(1),
               Block(1, Repeat("\x1b[s", 5000) + Repeat("\x1b[u", 5000) +
                            "\x1b[999999999;999999999H" + "\x1b]0;" + std::string(100000, 't') +
                            "\x07\x1bP" + std::string(100000, 'd') + "\r\n" +
                            Repeat("\x1b[", 10000) + "\r\n"));
       }},
      {"MesMissing",
       [](HostileHost& h) {
         fs::remove(h.Mes(1));
         fs::remove(h.Mes(11));
       }},
      {"MesIsADirectory", [](HostileHost& h) { h.MakeDirectory(h.Mes(1)); }},
      {"GtmsgsIsAFile", [](HostileHost& h) { h.MakeFile(h.Gtmsgs()); }},
      {"GtmsgsMissing", [](HostileHost& h) { fs::remove_all(h.Gtmsgs()); }},
      // ---- the area directory itself ----
      {"AreaDirectoryMissing", [](HostileHost& h) { fs::remove_all(h.Native("C:\\GT\\MSG1")); }},
      {"AreaDirectoryIsAFile", [](HostileHost& h) { h.MakeFile(h.Native("C:\\GT\\MSG1")); }},
      {"SecondAreaCtlCut", [ctlMsg2](HostileHost& h) { fs::resize_file(h.Native(ctlMsg2), 100); }},
      // ---- user_msg.ctl / .idx ----
      {"PointersCutShort",
       [](HostileHost& h) { fs::resize_file(h.Native("C:\\GT\\MSG1\\user_msg.ctl"), 20); }, false,
       "pointer-partial-record"},
      {"PointersEmpty",
       [](HostileHost& h) { fs::resize_file(h.Native("C:\\GT\\MSG1\\user_msg.ctl"), 0); }},
      {"PointersIsADirectory",
       [](HostileHost& h) { h.MakeDirectory(h.Native("C:\\GT\\MSG1\\user_msg.ctl")); }, false,
       "file-not-plain"},
      {"PointersIsAFifo", [](HostileHost& h) { MakeFifo(h.Native("C:\\GT\\MSG1\\user_msg.ctl")); },
       false, "file-not-plain"},
      {"PointersLinkToDevZero",
       [](HostileHost& h) { MakeLinkToDevZero(h.Native("C:\\GT\\MSG1\\user_msg.ctl")); }, false,
       "file-not-plain"},
      {"PointersLinkLoop",
       [](HostileHost& h) { MakeLinkLoop(h.Native("C:\\GT\\MSG1\\user_msg.ctl")); }, false,
       "file-not-plain"},
      {"PointersExtremeAndDuplicate",
       [](HostileHost& h) {
         // Three priors times two hashes give six records, so each hash occurs three times with a
         // different prior. The first byte of each record is then overwritten with 255.
         std::string p;
         for (int16_t prior : {int16_t(-32768), int16_t(32767), int16_t(-1)}) {
           for (int16_t hash : {int16_t(1000), int16_t(1001)}) {
             auto r = Encode(mkhost::MakePointer(hash, prior));
             r[0] = 0xFF;
             p += std::string(r.begin(), r.end());
           }
         }
         // The four extra bytes leave a partial record behind the six whole ones.
         h.Put(h.Native("C:\\GT\\MSG1\\user_msg.ctl"), p + "tail");
       }},
      {"IndexGarbage",
       [](HostileHost& h) { h.Put(h.Native("C:\\GT\\MSG1\\user_msg.idx"), Random(37, 2)); }},
      // ---- user.ctl ----
      {"UserFileCutShort",
       [](HostileHost& h) { fs::resize_file(h.Native("C:\\GT\\user.ctl"), 176 * 2 - 5); }, false,
       "user-partial-record"},
      {"UserFileEveryByteAndExtremes",
       [](HostileHost& h) {
         // The eight users are added to those the host already has. Odd and even ones take
         // opposite ends of the number ranges.
         for (int i = 0; i < 8; ++i) {
           UserRecord u = mkhost::MakeUser("x", int16_t(i % 2 ? -32768 : 32767));
           FillRaw(u.Name, EveryByte(i * 31 + 1, 31));
           FillRaw(u.Home, EveryByte(i * 17, 31));
           // The literal is split after \x9b because the 2 would otherwise be taken into the hex
           // escape.
           FillRaw(u.Phone,
                   "\x1b]0;t\x07\x9b"
                   "2J");
           FillRaw(u.CBHandle, EveryByte(250, 10));
           u.CallerNo = i % 2 ? INT32_MIN : INT32_MAX;
           u.Credits = u.Charges = u.TimesOn = u.Calls = int16_t(-32768);
           u.UploadsK = u.DnloadsK = 32767;
           // The product is cut to one byte, so the flags go 0, 37, 74 and so on; for i = 7, 259
           // becomes 3.
           u.Deleted = u.Banned = u.Expert = u.More = u.Protocol = uint8_t(i * 37);
           h.tree.AddUser(u);
         }
       }},
      {"UserFileIsADirectory",
       [](HostileHost& h) { h.MakeDirectory(h.Native("C:\\GT\\user.ctl")); }, false,
       "file-not-plain"},
      {"UserFileIsAFifo", [](HostileHost& h) { MakeFifo(h.Native("C:\\GT\\user.ctl")); }, false,
       "file-not-plain"},
      // ---- files.ctl ----
      {"FileLibraryGarbageOverTheTable",
       [](HostileHost& h) { h.Put(h.Native("C:\\GT\\files.ctl"), Random(112 * 1002 + 3, 3)); }},
      {"FileLibraryCutShort",
       [](HostileHost& h) { fs::resize_file(h.Native("C:\\GT\\files.ctl"), 112 * 2 + 9); }, false,
       "library-partial-record"},
      {"FileLibraryIsADirectory",
       [](HostileHost& h) { h.MakeDirectory(h.Native("C:\\GT\\files.ctl")); }, false,
       "file-not-plain"},
      {"FileLibraryIsAFifo", [](HostileHost& h) { MakeFifo(h.Native("C:\\GT\\files.ctl")); }, false,
       "file-not-plain"},
      {"FileLibraryLinkToDevZero",
       [](HostileHost& h) { MakeLinkToDevZero(h.Native("C:\\GT\\files.ctl")); }, false,
       "file-not-plain"},
      {"FileLibraryLinkLoop", [](HostileHost& h) { MakeLinkLoop(h.Native("C:\\GT\\files.ctl")); },
       false, "file-not-plain"},
      // ---- GTMDIR.BBS ----
      {"AreaListEveryByte",
       [](HostileHost& h) {
         // The first line is well formed, so area 1 can still be opened and the screens behind it
         // are reached in spite of the 250 odd lines.
         std::vector<std::string> lines = {"1 C:\\GT\\MSG1 General messages"};
         for (int i = 0; i < 250; ++i) {
           std::string d = EveryByte(i * 3, 70);
           // LF, CR and Ctrl-Z are replaced because they could end the line or the file early; the
           // other byte values stay in the descriptions.
           for (char& c : d)
             if (c == '\n' || c == '\r' || c == 26) c = '.';
           // The tags run through the characters 33 to 122 and repeat after 90 lines. The
           // directories cycle through MSG0, MSG1 and MSG2.
           lines.push_back(std::string(1, char(33 + i % 90)) + "* C:\\GT\\MSG" +
                           std::to_string(i % 3) + " " + d);
         }
         h.tree.WriteGtmDirLines(lines);
       }},
      {"AreaListOneMegabyteLine",
       [](HostileHost& h) {
         h.tree.WriteGtmDirLines(
             {"1 C:\\GT\\MSG1 " + std::string(1 << 20, 'D'), "2 C:\\GT\\MSG2 Second"});
       }},
      {"AreaListNoLineEndsCtrlZ",
       [](HostileHost& h) {
         // The second area stands behind the Ctrl-Z with no line end between. The literal is split
         // there because the 2 is a hex digit.
         h.Put(h.Native("C:\\GT\\GTMDIR.BBS"),
               "1 C:\\GT\\MSG1 First\x1a"
               "2 C:\\GT\\MSG2 hidden\r\n");
       }},
      {"AreaListOddDirectories",
       [](HostileHost& h) {
         // Each line has a different odd directory: a bare tilde, a doubled marker, dots in the
         // path, an overlong name, a relative path, a drive alone and an unmapped drive. The last
         // line has a tag and no directory.
         h.tree.WriteGtmDirLines({"1 ~", "2 $$C:\\GT\\MSG1 two markers",
                                  "3 C:\\GT\\MSG1\\..\\MSG2 dots",
                                  "4 C:\\GT\\A_DIRECTORY_OF_MORE_THAN_20 long", "5 MSG1 relative",
                                  "6 C: drive only", "7 Q:\\NO\\DRIVE unmapped", "GENERAL"});
       }},
      {"AreaListTagThenBlanks",
       [](HostileHost& h) {
         // The second line has a tag and then only blanks, so a parser that skips blanks to find
         // the directory reaches the end of the line.
         h.tree.WriteGtmDirLines({"1 C:\\GT\\MSG1 ok", "AB   "});
       }},
      {"AreaListEmpty", [](HostileHost& h) { h.tree.WriteGtmDirLines({}); }},
      {"AreaListMissing", [](HostileHost& h) { fs::remove(h.Native("C:\\GT\\GTMDIR.BBS")); }},
      {"AreaListIsADirectory",
       [](HostileHost& h) { h.MakeDirectory(h.Native("C:\\GT\\GTMDIR.BBS")); }},
      // ---- GT.CNF ----
      {"ConfigGarbage",
       [](HostileHost& h) {
         // A megabyte-long MP value comes first, then random bytes that may hold any line ends,
         // then a second MP line of ordinary form.
         h.Put(h.Native("C:\\GT\\GT.CNF"), "MP=" + std::string(1 << 20, 'M') + "\r\n" +
                                               Random(5000, 4) + "\r\nMP=C:\\GT\\NOWHERE\r\n");
       }},
      {"ConfigMpEmpty", [](HostileHost& h) { h.tree.WriteGtCnf({"MP="}); }},
      {"ConfigMissing", [](HostileHost& h) { fs::remove(h.Native("C:\\GT\\GT.CNF")); }},
      // ---- permissions (as an unprivileged user) ----
      {"CtlReadOnly", [](HostileHost& h) { fs::permissions(h.Ctl(), fs::perms(0444)); }, true},
      {"CtlUnreadable", [](HostileHost& h) { fs::permissions(h.Ctl(), fs::perms::none); }, true},
      {"MesUnreadable", [](HostileHost& h) { fs::permissions(h.Mes(1), fs::perms::none); }, true},
      {"MesReadOnly", [](HostileHost& h) { fs::permissions(h.Mes(1), fs::perms(0444)); }, true},
      {"GtmsgsReadOnly", [](HostileHost& h) { fs::permissions(h.Gtmsgs(), fs::perms(0555)); },
       true},
      {"PointersReadOnly",
       [](HostileHost& h) {
         // The file can still be read, so a failure shows up only when something tries to write
         // the pointers.
         fs::permissions(h.Native("C:\\GT\\MSG1\\user_msg.ctl"), fs::perms(0444));
       },
       true},
      {"UserFileUnreadable",
       [](HostileHost& h) { fs::permissions(h.Native("C:\\GT\\user.ctl"), fs::perms::none); },
       true},
      {"FileLibraryUnreadable",
       [](HostileHost& h) { fs::permissions(h.Native("C:\\GT\\files.ctl"), fs::perms::none); },
       true},
      {"AreaListUnreadable",
       [](HostileHost& h) { fs::permissions(h.Native("C:\\GT\\GTMDIR.BBS"), fs::perms::none); },
       true},
      {"HostDirectoryReadOnly",
       [](HostileHost& h) { fs::permissions(h.Native("C:\\GT"), fs::perms(0555)); }, true},
  };
}

// The fixture holds no state. Each test builds its own trees from the parameter, so the tests may
// run in any order.
class HostileTree : public ::testing::TestWithParam<HostileCase> {};

int16_t MsgNumAt(const std::string& ctl, size_t record) { return test::RecordAt(ctl, record).MsgNum; }

// Writes never renumber a record, and a record added after the old ones
// holds NumberBase + its index, whatever the board left before it.
std::string NumberingDamage(const std::string& before, const std::string& after) {
  std::string out;
  // Without a record 0 on both sides there is no base to compare with. A file that was missing
  // before comes in as "" and so ends here too.
  if (test::RecordCount(before) == 0 || test::RecordCount(after) == 0) return out;
  // With base 50, a record added at index 26 must hold 76, even when the older records hold other
  // numbers. Old records are only compared with themselves.
  const int base = MsgNumAt(before, 0);
  if (MsgNumAt(after, 0) != base) out += "record 0 (NumberBase) changed\n";
  int shown = 0;
  // Stops after five damaged records, so a file renumbered throughout does not flood the failure
  // message.
  for (size_t i = 1; i < test::RecordCount(after) && shown < 5; ++i) {
    const int n = MsgNumAt(after, i);
    // The text grows only when this record was damaged, so comparing sizes afterwards tells
    // whether to count it.
    const size_t was = out.size();
    if (i < test::RecordCount(before)) {
      if (n != MsgNumAt(before, i))
        out += "record " + std::to_string(i) + " renumbered " +
               std::to_string(MsgNumAt(before, i)) + " -> " + std::to_string(n) + "\n";
    } else if (n != base + int(i)) {
      out += "new record " + std::to_string(i) + " holds " + std::to_string(n) + ", not " +
             std::to_string(base + int(i)) + "\n";
    }
    if (out.size() != was) ++shown;
  }
  // The comparison is by bytes, so it also catches growth that is not a whole number of records.
  // Up to eight added records are accepted for one visit.
  if (after.size() > before.size() + 8 * MsgHeader::kSize)
    out += "message.ctl grew from " + std::to_string(before.size()) + " to " +
           std::to_string(after.size()) + " bytes\n";
  return out;
}

// The working files the system leaves only in the cases it names: the kill's
// copy and the strip file never stay behind.
std::string LeftoverWorkFiles(const fs::path& gtmsgs) {
  std::string out;
  std::error_code ec;
  // With the error code overload, a gtmsgs that is missing, is a file or cannot be searched counts
  // as having no leftovers instead of throwing.
  for (const char* name : {"mesfil.tmp", "tempfile.vx"})
    if (fs::exists(gtmsgs / name, ec)) out += std::string(name) + " left behind\n";
  return out;
}

// A fresh tree broken as the case says (everything open to an unprivileged
// child first, then the case's own bits), and the options of a run on it.
struct BrokenTree {
  explicit BrokenTree(const HostileCase& c) {
    // OpenUp must run before breakIt, as it sets every mode in the tree and would undo the bits
    // the case is about. Other cases keep the modes the host was built with.
    if (c.unprivileged) OpenUp(h.dir.Path());
    c.breakIt(h);
    opt.unprivileged = c.unprivileged;
  }
  HostileHost h;
  VisitOptions opt;
};

TEST_P(HostileTree, EveryScreenGivesAScreenOrAReport) {
  const HostileCase& c = GetParam();
  for (const VisitSpec& v : Visits()) {
    SCOPED_TRACE(c.name + " / " + v.name);
    // A new tree for each visit: a visit may write, and its changes would otherwise become the
    // next visit's starting point.
    BrokenTree t(c);
    HostileHost& h = t.h;
    // Only a file that started with whole 128-byte records is held to that size afterwards; a case
    // that cuts it mid-record makes no such promise.
    const bool wasRecords = fs::is_regular_file(h.Ctl()) && fs::file_size(h.Ctl()) % 128 == 0;
    // Only a regular file is read here, since reading a FIFO would block the test process itself,
    // which has no time limit of its own.
    const std::string ctlBefore = fs::is_regular_file(h.Ctl()) ? h.Get(h.Ctl()) : "";
    const Snapshot before = Take(h.dir.Path());
    t.opt.lookFor = v.reaches;
    const Outcome o = RunVisit(h.tree.MakeEnv(), v.tail, v.keys, t.opt);
    if (std::getenv("VX_HOSTILE_SHOW"))
      std::printf("== %s / %s\n%s\n", c.name.c_str(), v.name.c_str(), o.Describe().c_str());
    // GTEST_SKIP returns from the test, so the remaining visits of this case are skipped too.
    if (o.privilegesKept)
      GTEST_SKIP() << "running as root and unable to become an unprivileged user, so permission "
                      "bits would not count";
    // Fails the test at once, because the checks below say little about a child that hung or
    // crashed.
    ASSERT_TRUE(AllowedOutcome(o)) << o.Describe();
    const Snapshot after = Take(h.dir.Path());
    if (v.readOnly) {
      EXPECT_EQ(ReadOnlyViolations(before, after), "") << o.Describe();
    }
    EXPECT_EQ(LeftoverWorkFiles(h.Gtmsgs()), "") << o.Describe();
    // The type is tested again after the run, since the visit may have created or replaced the
    // file.
    if (fs::is_regular_file(h.Ctl())) {
      EXPECT_EQ(NumberingDamage(ctlBefore, h.Get(h.Ctl())), "") << o.Describe();
    }
    if (wasRecords && fs::is_regular_file(h.Ctl())) {
      EXPECT_EQ(fs::file_size(h.Ctl()) % 128, 0u) << "message.ctl lost its record size\n"
                                                  << o.Describe();
    }
    // The healthy tree is the control: without it, visits whose keys never reached their screens
    // would still pass the looser rules above.
    if (c.name == "Healthy") {
      // On a healthy host every visit reaches its screens and ends by its keys.
      for (const std::string& t : v.reaches) {
        EXPECT_TRUE(o.Saw(t)) << "never saw \"" << t << "\"\n" << o.Describe();
      }
      EXPECT_EQ(ReportLine(o.screen), "") << o.Describe();
    }
  }
}

// The vx-util command lines each tree is read with: every command, plain
// and JSON, the killed messages too, and a raw read.
const std::vector<std::vector<std::string>>& UtilCommands() {
  // The first word of each line is the command name, which the test expects in error messages. An
  // option --raw has to stand last, because the test looks only at the last word.
  static const std::vector<std::vector<std::string>> kCommands = {
      {"areas"},          {"areas", "--json"},        {"list", "1", "--killed"},
      {"list", "1", "--json"}, {"list", "2"},         {"read", "1", "1"},
      {"read", "1", "6", "--json"}, {"read", "1", "3", "--raw"}, {"export", "1", "--killed"},
      {"export", "2"},
  };
  return kCommands;
}

// What is wrong with output a terminal may be shown: bytes that are not
// UTF-8, or control characters other than line end and TAB.
std::string UnsafeOutput(const std::string& out) {
  // rest shrinks from the front, so the difference in sizes is the offset of the current
  // character. For "ab" followed by ESC the result names control character 27 at offset 2.
  std::string_view rest(out);
  while (!rest.empty()) {
    char32_t cp = 0;
    size_t len = 1;
    if (ReadUtf8(rest, cp, len) != Utf8Read::Char)
      return "bytes that are not UTF-8 at offset " + std::to_string(out.size() - rest.size());
    // The range 0x80 to 0x9f is refused as well, since some terminals obey it: 0x9b starts a
    // control sequence just as ESC [ does.
    if ((cp < 0x20 && cp != '\n' && cp != '\t') || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))
      return "control character " + std::to_string(unsigned(cp)) + " at offset " +
             std::to_string(out.size() - rest.size());
    rest.remove_prefix(len);
  }
  return {};
}

// Every vx-util command, run in a child process, ends with its output or a
// clear error: never a signal, a hang or a sanitizer report; an error is one
// line naming the command with the usage status or a host error number; the
// output is plain UTF-8 (raw reads aside); and no byte of the tree changes
// and no file appears.
TEST_P(HostileTree, EveryUtilCommandGivesOutputOrAClearError) {
  const HostileCase& c = GetParam();
  for (const std::vector<std::string>& cmd : UtilCommands()) {
    std::string line;
    for (const std::string& a : cmd) line += " " + a;
    SCOPED_TRACE(c.name + " / vx-util" + line);
    BrokenTree t(c);
    HostileHost& h = t.h;
    const Snapshot before = Take(h.dir.Path());
    t.opt.timeoutSeconds = 20;
    const UtilOutcome r = RunUtil(h.tree.MakeEnv(), cmd, t.opt);
    if (std::getenv("VX_HOSTILE_SHOW"))
      std::printf("== %s / vx-util%s\n%s\n", c.name.c_str(), line.c_str(), r.Describe().c_str());
    if (r.privilegesKept)
      GTEST_SKIP() << "running as root and unable to become an unprivileged user";
    ASSERT_TRUE(r.finished) << r.Describe();
    if (r.status != 0) {
      // Statuses 1, 3 and 4 fail here, as do negative ones: 2 is the usage status, and host error
      // numbers start at 5.
      EXPECT_TRUE(r.status == 2 || (r.status >= 5 && r.status <= 255)) << r.Describe();
      // rfind with position 0 tests the prefix only, so the message must open with, for example,
      // "vx-util read: ".
      EXPECT_EQ(r.err.rfind("vx-util " + cmd[0] + ": ", 0), 0u) << r.Describe();
    }
    if (cmd.back() != "--raw") {
      EXPECT_EQ(UnsafeOutput(r.out), "") << r.Describe();
      EXPECT_EQ(UnsafeOutput(r.err), "") << r.Describe();
    }
    const Snapshot after = Take(h.dir.Path());
    // Stricter than the rule for screens: the maps must be equal, so even a new empty file fails.
    // ReadOnlyViolations does not name such a file, so its text may be empty here.
    EXPECT_TRUE(after == before) << ReadOnlyViolations(before, after) << r.Describe();
    if (c.name == "Healthy") {
      EXPECT_EQ(r.status, 0) << r.Describe();
      EXPECT_EQ(r.err, "") << r.Describe();
      EXPECT_FALSE(r.out.empty()) << r.Describe();
    }
  }
}

// vx-util check on every tree, plain and JSON: findings (status 0 or 1,
// ending with the summary) or the host error number with its line on
// stderr, never a crash or a hang, and not one byte of the tree changed nor
// a file added, not even an empty one.
TEST_P(HostileTree, CheckGivesFindingsOrAReport) {
  const HostileCase& c = GetParam();
  for (bool json : {false, true}) {
    SCOPED_TRACE(c.name + (json ? " / check --json" : " / check"));
    BrokenTree t(c);
    HostileHost& h = t.h;
    const Snapshot before = Take(h.dir.Path());
    std::vector<std::string> args{"check"};
    if (json) args.push_back("--json");
    const UtilOutcome o = RunUtil(h.tree.MakeEnv(), args, t.opt);
    if (o.privilegesKept)
      GTEST_SKIP() << "running as root and unable to become an unprivileged user, so permission "
                      "bits would not count";
    ASSERT_TRUE(o.finished) << o.Describe();
    if (o.status == 0 || o.status == 1) {
      // The line end in front of "total: " makes sure the summary starts a line of its own and
      // does not merely occur inside a finding.
      EXPECT_NE(o.out.find(json ? "{\"summary\":\"total\"," : "\ntotal: "), std::string::npos)
          << o.Describe();
      EXPECT_EQ(o.err, "") << o.Describe();
    } else {
      EXPECT_GE(o.status, 5) << o.Describe();
      // The number in the message must agree with the exit status: status 5 needs "vx-util check:
      // error 5: " on stderr.
      EXPECT_NE(o.err.find("vx-util check: error " + std::to_string(o.status) + ": "),
                std::string::npos)
          << o.Describe();
    }
    if (json) {
      std::istringstream lines(o.out);
      // Checks the outer shape only: each line must begin and end with braces and hold something
      // between, so a finding broken over two lines fails.
      for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.size() > 2 && line.front() == '{' && line.back() == '}') << line;
    }
    if (!c.checkFinds.empty()) {
      // The code must come with severity error; the same code given as a warning does not satisfy
      // the case. For a cut message.ctl the plain output must contain "error ctl-partial-record ".
      EXPECT_EQ(o.status, 1) << o.Describe();
      EXPECT_NE(o.out.find(json ? "\"code\":\"" + c.checkFinds + "\",\"severity\":\"error\""
                                : "error " + c.checkFinds + " "),
                std::string::npos)
          << o.Describe();
    }
    EXPECT_TRUE(Take(h.dir.Path()) == before) << ReadOnlyViolations(before, Take(h.dir.Path()))
                                             << o.Describe();
    if (std::getenv("VX_HOSTILE_SHOW"))
      std::printf("== %s / %s\n%s\n", c.name.c_str(), json ? "check --json" : "check",
                  o.Describe().c_str());
  }
}

// The case name becomes the last part of the test name, as in
// Trees/HostileTree.CheckGivesFindingsOrAReport/CtlEmpty. Names must therefore be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Trees, HostileTree, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vx::hostile
