// vx-util's commands run in-process through vx::util::Main on host trees the
// builder writes: AREA by number and tag, ranges and bad numbers, the exit
// statuses, the lines and JSON keys of areas, list and read, text found as
// the reader finds it, and nothing written to the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "area_files.h"
#include "harness.h"
#include "hostfiles/mestext.h"
#include "mesfiles.h"
#include "platform/file.h"
#include "platform/plaintext.h"
#include "testfiles.h"
#include "util/area_read.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

namespace fs = std::filesystem;

using test::UtilRun;

UtilRun RunUtil(const Env& env, const Args& argv) { return test::RunUtilHere(env, argv); }

// Splits at '\n' only, so a '\r' would stay at the end of its line and show up in a comparison. A
// final line end adds no empty last element, and empty text gives an empty vector, which is what a
// list with no matches is compared with.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The first tab-separated field of every line, as numbers.
std::vector<int> FirstFields(const std::string& text) {
  std::vector<int> v;
  // Without a tab, find gives npos and substr takes the whole line. std::stoi throws on a field
  // that does not start with a number, so this suits the output of list and areas but not the
  // "Number:" lines of read.
  for (const std::string& l : Lines(text)) v.push_back(std::stoi(l.substr(0, l.find('\t'))));
  return v;
}

// The keys of a JSON object's top level, in order.
std::vector<std::string> TopKeys(const std::string& json) {
  // A small scanner, not a JSON parser: it follows bracket depth and whether the next string at
  // depth 1 is a key. For {"a":"x","r":[2,3]} the brace sets expectKey, "a" is kept and clears it,
  // "x" is passed over, the comma sets it again and "r" is kept; the comma inside the list is at
  // depth 2 and changes nothing. The result is a, r.
  std::vector<std::string> keys;
  int depth = 0;
  bool inString = false, expectKey = false;
  std::string cur;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the string. Escapes are not translated (\n would add an 'n'), which is enough for
        // comparing plain key names.
        cur += json[++i];
      } else if (c == '"') {
        inString = false;
        if (depth == 1 && expectKey) keys.push_back(cur);
        expectKey = false;
      } else {
        cur += c;
      }
      // Skips the structure checks below, so brackets and commas inside a string value do not
      // change the depth or start a key.
      continue;
    }
    if (c == '"') {
      inString = true;
      cur.clear();
    } else if (c == '{' || c == '[') {
      ++depth;
      // Assigned rather than only set: opening a list or a nested object clears the flag, so
      // strings inside "replies" or "text" are not taken for keys.
      expectKey = c == '{' && depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectKey = true;
    }
  }
  return keys;
}

// Area 1 "GN" (NumberBase 0): 1 received with reply 2, 2 sticky answering
// 1, 3 killed, 4 private, 5 no-kill; areas 2 and 3 share the tag "DU"
// (area 2 numbered from 100, area 3 a network area).
struct UtilHost {
  UtilHost() : tree(dir.Path()) {
    tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
    // The order of these lines gives the area numbers 1, 2 and 3. The third tag differs from the
    // second only in case, which makes DU ambiguous under a lookup that ignores case. The '~'
    // before the directory makes area 3 come out as type 1, and areas prints the directory without
    // it.
    tree.AddAreaLine("GN", "C:\\GT\\MSG1", "General messages");
    tree.AddAreaLine("DU", "C:\\GT\\MSG2", "Old messages");
    tree.AddAreaLine("du", "~C:\\GT\\NET", "Net mail");
    tree.CreateArea("C:\\GT\\MSG1", 0);
    for (int n = 1; n <= 5; ++n) {
      // Date, time and weekday are built from n so that each message's output differs. The last
      // argument is the stored weekday, n + 1: message 1 gives "weekday":2 in JSON, and message 4
      // holds 5, which read prints as Thursday.
      MsgHeader h = mkhost::MakeMsg(n, "Ann Writer", n == 2 ? "Ann Writer" : "Sam Sysop",
                                    "Topic " + std::to_string(n), "12-0" + std::to_string(n) + "-26",
                                    "10:1" + std::to_string(n), n + 1);
      // These fields drive the expected flags. Rcvd gives R and "received":true, and Reply1 gives
      // "replies":[2] and the "Replies: 2" line.
      if (n == 1) h.Rcvd = 33, h.Reply1 = 2;
      // MsgFlags 1 gives the flag S and "sticky":true; OrigMsg 1 is the other end of message 1's
      // reply link and gives "orig":1.
      if (n == 2) h.MsgFlags = 1, h.OrigMsg = 1;
      if (n == 3) h.Deleted = 1;
      // PermPvt tells two cases apart: 1 is listed as P and 2, set for message 5, as N. JSON gives
      // the number itself under "private".
      if (n == 4) h.PermPvt = 1;
      if (n == 5) h.PermPvt = 2;
      // The last argument is false for message 3 alone, which leaves the killed message with a
      // header record but no text. The read test counts on that for its "has no text" message.
      tree.AddMessage("C:\\GT\\MSG1", h, {"Text of " + std::to_string(n), "second line"}, n != 3);
    }
    // With a NumberBase of 100 the first message is 101. Number 100 would fall on record 0, the
    // header record, which is why reading it is refused in the command line cases.
    tree.CreateArea("C:\\GT\\MSG2", 100);
    for (int n = 101; n <= 103; ++n)
      tree.AddMessage("C:\\GT\\MSG2", mkhost::MakeMsg(n, "Bob", "All", "Old " + std::to_string(n)),
                      {"old text " + std::to_string(n)});
    tree.CreateArea("C:\\GT\\NET", 0);
    MsgHeader net = mkhost::MakeMsg(1, "Eve", "Dave", "Net");
    net.DestNet = 100, net.DestNode = 41;
    tree.AddMessage("C:\\GT\\NET", net, {"net text"});
  }
  // dir must stay declared before tree: members are built in this order, and tree is constructed
  // from dir.Path(). They are destroyed in reverse, so tree goes before the directory it was built
  // on.
  test::TempDir dir;
  mkhost::HostTree tree;
};

// One command line and what it must produce. numbers is compared for list alone, so an empty
// vector in a successful read case claims nothing, while in a successful list case it means no
// output lines.
struct CliCase {
  std::string name;
  Args args;
  int status;
  std::vector<int> numbers;  // first fields of the output lines (checked when status is 0)
  std::string errHas;        // a text standard error must hold
};

TEST(UtilCommands, CommandLines) {
  // The number cases separate two refusals. 6 and -3 parse as numbers and fail because the area
  // has no such message; abc and 99999 are rejected as numbers before that, as is 40000 for --to.
  // Message 3 appears in a list only with --killed, even when the range covers it.
  const std::vector<CliCase> cases = {
      {"ListByNumber", {"list", "1"}, 0, {1, 2, 4, 5}, ""},
      {"ListByTagAnyCase", {"list", "gN"}, 0, {1, 2, 4, 5}, ""},
      {"ListKilled", {"list", "GN", "--killed"}, 0, {1, 2, 3, 4, 5}, ""},
      {"ListRange", {"list", "1", "--from", "2", "--to", "4", "--killed"}, 0, {2, 3, 4}, ""},
      {"ListRangeAboveAll", {"list", "1", "--from", "9"}, 0, {}, ""},
      {"ListNumberBase", {"list", "2"}, 0, {101, 102, 103}, ""},
      {"ListRangeReversed", {"list", "1", "--from", "4", "--to", "2"}, 2, {}, "is above --to"},
      {"ListBadNumber", {"list", "1", "--from", "x2"}, 2, {}, "bad number for --from 'x2'"},
      {"ListNumberTooBig", {"list", "1", "--to", "40000"}, 2, {}, "bad number for --to"},
      {"ListMissingValue", {"list", "1", "--from"}, 2, {}, "--from needs a number"},
      {"ListUnknownOption", {"list", "1", "--fast"}, 2, {}, "unknown option '--fast'"},
      {"ListNoArea", {"list"}, 2, {}, "no area given"},
      {"ListTwoAreas", {"list", "1", "2"}, 2, {}, "unexpected argument '2'"},
      {"UnknownAreaNumber", {"list", "9"}, 2, {}, "no area 9"},
      {"UnknownAreaTag", {"list", "ZZ"}, 2, {}, "no area ZZ"},
      {"AmbiguousTag", {"list", "Du"}, 2, {}, "tag Du names several areas: 2, 3"},
      {"ReadOne", {"read", "1", "2"}, 0, {}, ""},
      {"ReadAmbiguousTag", {"read", "DU", "102"}, 2, {}, "several areas"},
      {"ReadHeaderRecord", {"read", "2", "100"}, 2, {}, "has no message 100 (its messages are 101 to 103)"},
      {"ReadPastTheEnd", {"read", "1", "6"}, 2, {}, "has no message 6 (its messages are 1 to 5)"},
      {"ReadNegative", {"read", "1", "-3"}, 2, {}, "has no message -3"},
      {"ReadNotANumber", {"read", "1", "abc"}, 2, {}, "bad message number 'abc'"},
      {"ReadOutOfRange", {"read", "1", "99999"}, 2, {}, "bad message number '99999'"},
      {"ReadNoNumber", {"read", "1"}, 2, {}, "no message number given"},
      {"ReadRawJson", {"read", "1", "2", "--raw", "--json"}, 2, {}, "do not go together"},
      {"AreasExtra", {"areas", "1"}, 2, {}, "unexpected argument '1'"},
      {"ExportNoArea", {"export"}, 2, {}, "no area given"},
      {"ExportNoFile", {"export", "1", "-o"}, 2, {}, "-o needs a file name"},
      {"ExportUnknownArea", {"export", "0"}, 2, {}, "no area 0"},
      {"ExportToNoDirectory", {"export", "1", "-o", "/nonexistent-vx/x.mbox"}, 76, {},
       "vx-util export: error 76: /nonexistent-vx/x.mbox: no such directory"},
      {"UnknownCommand", {"lsit", "1"}, 2, {}, "unknown command 'lsit'"},
  };
  // One host serves the whole table, so a case may not depend on changes made by an earlier one.
  // The commands leave the host as it was, which NothingIsWritten checks.
  UtilHost h;
  const Env env = h.tree.MakeEnv();
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UtilRun r = RunUtil(env, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only list is looked at here: FirstFields would throw on the header lines that read prints.
    if (c.status == 0 && c.args[0] == "list") {
      EXPECT_EQ(FirstFields(r.out), c.numbers);
      EXPECT_EQ(r.err, "");
    }
    if (!c.errHas.empty()) {
      EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
    // Status 2 stands for a mistake in the command line. The '\n' in the searched text requires
    // the usage to follow the error message on a line of its own, and standard output must stay
    // empty. A failure such as 76 is a host or file error and is not held to this.
    if (c.status == 2) {
      EXPECT_NE(r.err.find("\nusage: vx-util"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// --help and --version need no host: the usage goes to standard output.
TEST(UtilCommands, HelpAndVersion) {
  // An empty environment: help and version must be answered before any attempt to find the host,
  // since that attempt would end in error 76, as the last check shows.
  const Env none;
  const UtilRun help = RunUtil(none, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* usage : {"vx-util areas [--json]", "vx-util list AREA [--from N] [--to N] [--killed] [--json]",
                            "vx-util read AREA N [--raw] [--json]", "vx-util export AREA [-o FILE] [--killed]"})
    EXPECT_NE(help.out.find(usage), std::string::npos) << usage;
  const UtilRun one = RunUtil(none, {"export", "--help"});
  EXPECT_EQ(one.status, 0);
  // rfind with position 0 can match only at the start, so this tests that the output begins with
  // export's own usage line, not merely that it contains it.
  EXPECT_EQ(one.out.rfind("usage: vx-util export AREA [-o FILE] [--killed]\n", 0), 0u) << one.out;
  const UtilRun version = RunUtil(none, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Veltrix vx-util 1.0.2\n");
  // Without GTPATH the host cannot be found: 76, as vx reports it.
  const UtilRun noHost = RunUtil(none, {"areas"});
  EXPECT_EQ(noHost.status, 76);
  EXPECT_NE(noHost.err.find("vx-util areas: error 76"), std::string::npos) << noHost.err;
}

TEST(UtilCommands, AreasLinesAndJson) {
  UtilHost h;
  const Env env = h.tree.MakeEnv();
  const UtilRun text = RunUtil(env, {"areas"});
  EXPECT_EQ(text.status, 0) << text.err;
  // The fields are number, tag, type, directory, description, first, last, live and killed. Area 1
  // runs from 1 to 5 with four live and one killed; area 2 starts at 101 because of its
  // NumberBase.
  EXPECT_EQ(Lines(text.out), (std::vector<std::string>{
                                 "1\tGN\t5\tC:\\GT\\MSG1\tGeneral messages\t1\t5\t4\t1",
                                 "2\tDU\t5\tC:\\GT\\MSG2\tOld messages\t101\t103\t3\t0",
                                 "3\tdu\t1\tC:\\GT\\NET\tNet mail\t1\t1\t1\t0",
                             }));
  const UtilRun json = RunUtil(env, {"areas", "--json"});
  const std::vector<std::string> lines = Lines(json.out);
  // An ASSERT, because lines[2] is used below and would be out of range if an area were missing.
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& l : lines)
    EXPECT_EQ(TopKeys(l), (std::vector<std::string>{"area", "tag", "type", "directory", "description",
                                                    "first", "last", "live", "killed"}));
  // The backslashes are escaped twice, once for C++ and once for JSON: four in the source are two
  // in the output and one in the directory name.
  EXPECT_EQ(lines[2],
            "{\"area\":3,\"tag\":\"du\",\"type\":1,\"directory\":\"C:\\\\GT\\\\NET\",\"description\":"
            "\"Net mail\",\"first\":1,\"last\":1,\"live\":1,\"killed\":0}");
}

// An area whose message.ctl is gone keeps its line (figures empty or null);
// the others are listed, the failure is on standard error and in the exit
// status, and no message.ctl is created.
TEST(UtilCommands, AreasWithAnUnreadableArea) {
  UtilHost h;
  // Native turns the board's DOS path into the path of the real file under the temporary
  // directory.
  fs::remove(h.tree.Native("C:\\GT\\MSG2\\message.ctl"));
  const Env env = h.tree.MakeEnv();
  const UtilRun text = RunUtil(env, {"areas"});
  EXPECT_EQ(text.status, 53);
  // The four tabs at the end are the empty first, last, live and killed fields. Number, tag, type,
  // directory and description still appear, as they do not depend on message.ctl. at() throws if
  // the line is missing, where [] would read out of range.
  EXPECT_EQ(Lines(text.out).at(1), "2\tDU\t5\tC:\\GT\\MSG2\tOld messages\t\t\t\t");
  EXPECT_EQ(Lines(text.out).size(), 3u);
  // The message names the file both ways, by its DOS path and by the native path it was mapped to,
  // so the expected text has to be built from this run's temporary directory.
  EXPECT_NE(text.err.find("vx-util areas: area 2: error 53: C:\\GT\\MSG2\\message.ctl = " +
                          h.tree.Native("C:\\GT\\MSG2\\message.ctl").string()),
            std::string::npos)
      << text.err;
  const UtilRun json = RunUtil(env, {"areas", "--json"});
  EXPECT_NE(json.out.find("\"first\":null,\"last\":null,\"live\":null,\"killed\":null}"),
            std::string::npos);
  // Checked after areas and again after list, since an open that creates a missing file would hide
  // the error from the next command.
  EXPECT_FALSE(fs::exists(h.tree.Native("C:\\GT\\MSG2\\message.ctl")));
  // list works on this one area, so the same error ends the command, whereas areas carries on to
  // area 3.
  const UtilRun list = RunUtil(env, {"list", "2"});
  EXPECT_EQ(list.status, 53);
  EXPECT_NE(list.err.find("vx-util list: error 53"), std::string::npos) << list.err;
  EXPECT_FALSE(fs::exists(h.tree.Native("C:\\GT\\MSG2\\message.ctl")));
}

TEST(UtilCommands, ListLinesAndJson) {
  UtilHost h;
  const Env env = h.tree.MakeEnv();
  const UtilRun text = RunUtil(env, {"list", "1", "--killed"});
  // The last field is the number of the message answered, not of a reply: message 2 answers 1 and
  // shows 1, while message 1, which has reply 2, shows 0.
  EXPECT_EQ(Lines(text.out), (std::vector<std::string>{
                                 "1\tR\t12-01-26\t10:11\tAnn Writer\tSam Sysop\tTopic 1\t0",
                                 "2\tS\t12-02-26\t10:12\tAnn Writer\tAnn Writer\tTopic 2\t1",
                                 "3\tK\t12-03-26\t10:13\tAnn Writer\tSam Sysop\tTopic 3\t0",
                                 "4\tP\t12-04-26\t10:14\tAnn Writer\tSam Sysop\tTopic 4\t0",
                                 "5\tN\t12-05-26\t10:15\tAnn Writer\tSam Sysop\tTopic 5\t0",
                             }));
  const UtilRun json = RunUtil(env, {"list", "1", "--killed", "--json"});
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> keys = {"number", "killed", "sticky", "private", "received",
                                         "sender", "addressee", "topic", "date", "time",
                                         "weekday", "orig", "replies"};
  // Comparing vectors checks the order of the keys as well as their names.
  for (const std::string& l : lines) EXPECT_EQ(TopKeys(l), keys) << l;
  EXPECT_EQ(lines[0],
            "{\"number\":1,\"killed\":false,\"sticky\":false,\"private\":0,\"received\":true,"
            "\"sender\":\"Ann Writer\",\"addressee\":\"Sam Sysop\",\"topic\":\"Topic 1\",\"date\":"
            "\"12-01-26\",\"time\":\"10:11\",\"weekday\":2,\"orig\":0,\"replies\":[2]}");
  EXPECT_NE(lines[1].find("\"sticky\":true"), std::string::npos);
  EXPECT_NE(lines[1].find("\"orig\":1,\"replies\":[]"), std::string::npos);
  EXPECT_NE(lines[2].find("\"killed\":true"), std::string::npos);
  EXPECT_NE(lines[3].find("\"private\":1"), std::string::npos);
  EXPECT_NE(lines[4].find("\"private\":2"), std::string::npos);
}

TEST(UtilCommands, ReadHeaderTextRawAndJson) {
  UtilHost h;
  // Message 4's text: CP437 letters and box characters, colour sequences,
  // a doubled bracket and a control byte.
  const std::string mes = h.tree.ReadBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES");
  // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
  // and the 'e' would become part of it.
  const std::string stored =
      "\x1b[1;31mGr\x81\x9f""e\x1b[0m aus M\x81nchen\r\n\xC9\xCD\xBB \x1b[[1mx\x07y\r\n";
  std::string fixed = mes;
  // The 7 steps over the five bytes of the marker and its CR LF, to the first byte of message 4's
  // text.
  const size_t at = fixed.find(StartMarker(4) + "\r\n") + 7;
  // Replaces everything up to message 5's marker, so the old two lines are gone and the
  // neighbours' texts stay. Both markers must be present in the file the builder wrote, or the
  // positions are meaningless.
  fixed.replace(at, fixed.find(StartMarker(5)) - at, stored);
  h.tree.WriteBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES", fixed);
  const Env env = h.tree.MakeEnv();

  const UtilRun plain = RunUtil(env, {"read", "1", "4"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The plain form converts and strips: byte 0x81 becomes ü, the colour sequences disappear,
  // including the one with the doubled bracket, and so does the control byte between x and y. The
  // CR LF line ends come out as '\n'.
  EXPECT_EQ(plain.out,
            "Number:  4\nFlags:   P\nFrom:    Ann Writer\nTo:      Sam Sysop\nSubject: Topic 4\n"
            "Date:    12-04-26 10:14 Thursday\n\nGrüƒe aus München\n╔═╗ xy\n");
  const UtilRun raw = RunUtil(env, {"read", "1", "4", "--raw"});
  // The header ends at the first blank line; what follows must equal the stored bytes exactly,
  // with colour sequences, CP437 bytes and CR LF kept.
  EXPECT_EQ(raw.out.substr(raw.out.find("\n\n") + 2), stored);
  const UtilRun json = RunUtil(env, {"read", "gn", "4", "--json"});
  EXPECT_EQ(TopKeys(json.out),
            (std::vector<std::string>{"number", "killed", "sticky", "private", "received", "sender",
                                      "addressee", "topic", "date", "time", "weekday", "orig",
                                      "replies", "text"}));
  EXPECT_NE(json.out.find("\"text\":[\"Grüƒe aus München\",\"╔═╗ xy\"]}"), std::string::npos)
      << json.out;
  // The reply links, and the network address of a type 1 area.
  EXPECT_NE(RunUtil(env, {"read", "1", "1"}).out.find("Replies: 2\n"), std::string::npos);
  EXPECT_NE(RunUtil(env, {"read", "1", "2"}).out.find("Answers: 1\n"), std::string::npos);
  EXPECT_NE(RunUtil(env, {"read", "3", "1"}).out.find("Dest:    100/41\n"), std::string::npos);
  // A killed message is shown with its mark; its text is gone.
  const UtilRun killed = RunUtil(env, {"read", "1", "3"});
  // A missing text is not a failure: the header is printed, the note goes to standard error and
  // the status stays 0.
  EXPECT_EQ(killed.status, 0);
  EXPECT_NE(killed.out.find("Flags:   K\n"), std::string::npos);
  EXPECT_NE(killed.err.find("message 3 has no text"), std::string::npos) << killed.err;
  // Numbered from 100: message 102 lies in record 2.
  EXPECT_NE(RunUtil(env, {"read", "2", "102"}).out.find("\n\nold text 102\n"), std::string::npos);
}

// The record at 128 x (N - NumberBase) is the one shown, whatever number it
// holds, and its text is found by that number, as the reader does.
TEST(UtilCommands, ReadTakesTheRecordAtTheOffset) {
  UtilHost h;
  test::EditRecord(h.tree, "C:\\GT\\MSG1", 2, [](MsgHeader& m) { m.MsgNum = 5; });  // record 2 holds number 5
  // With NumberBase 0, asking for 2 reads the record at 128 x 2 = 256. That record now says 5, so
  // the output must carry number 5 and message 5's text, not "Text of 2".
  const UtilRun r = RunUtil(h.tree.MakeEnv(), {"read", "1", "2", "--json"});
  EXPECT_NE(r.out.find("{\"number\":5,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"text\":[\"Text of 5\",\"second line\"]"), std::string::npos) << r.out;
}

// The text read delivers is the text the reader's own find delivers, on
// .MES files laid out every way the host leaves them.
TEST(UtilCommands, ReadFindsTheTextAsTheReaderDoes) {
  // Each entry becomes the whole 00001.MES, and message 2 is asked for, whose marker here is
  // \x18SOM1. The layouts cover junk after a marker, the marker appearing twice, bare line feeds,
  // a Ctrl-Z before a second marker, an unfinished last line, a marker with nothing after it, and
  // no marker at all.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"StrayMarkers",
       "before\r\n\x18SOM0junk\r\none\r\n\x18SOMX\r\nnobody\r\n\x18SOM1\r\ntwo\r\n\x18SOM1\r\n"
       "again\r\n\x18SOM22\r\n\x18SOM3"},
      {"BareLineFeeds", "\x18SOM1\nA\nB\r\n\x18SOM2\nC"},
      {"CtrlZ", "\x18SOM1\r\nvisible\r\n\x1a\x18SOM1\r\nhidden\r\n"},
      {"NoLineEnd", "\x18SOM0\r\nx\r\n\x18SOM1\r\nlast line without end"},
      {"MarkerLast", "\x18SOM0\r\nx\r\n\x18SOM1"},
      {"Missing", "\x18SOM0\r\nonly message 1\r\n"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    UtilHost h;
    h.tree.WriteBytes("C:\\GT\\MSG1\\GTMSGS\\00001.MES", bytes);
    const Env env = h.tree.MakeEnv();
    std::string want = "\"text\":[";
    bool first = true;
    const std::string mes = "C:\\GT\\MSG1\\GTMSGS\\00001.MES";
    // The expected text is not written down but taken from the reader's find, so the two must
    // agree even on layouts where the right answer is open to argument.
    const bool found = test::FindTextBlock(mes, 2, env, [&](const std::string& l) {
      // The line goes through PlainTextLine because read's JSON holds the plain form. Nothing is
      // escaped for JSON here, so a new case should not have quotes or backslashes in the text it
      // expects.
      want += (first ? "\"" : ",\"") + PlainTextLine(l) + "\"";
      first = false;
    });
    // When no line was delivered this gives "text":[], which read must print too.
    want += "]";
    const UtilRun r = RunUtil(env, {"read", "1", "2", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out << "\nwanted " << want;
    // Standard error must be empty exactly when the find succeeded: a marker that was not found
    // has to be reported, though the status above is 0 either way.
    EXPECT_EQ(r.err.empty(), found) << r.err;
  }
}

// A message.ctl the board holds exclusively is tried for the lock wait (a
// tenth of a second here) and then reported as error 70, as vx reports it;
// the other areas are listed.
TEST(UtilCommands, FileHeldByTheBoard) {
  UtilHost h;
  const Env env = test::ShortLockWait(h.tree.MakeEnv());
  // Held until Close below. The commands run in this same process, so the lock has to shut out a
  // second open from within it as well.
  HostFile board = HostFile::Open("C:\\GT\\MSG1\\message.ctl", Access::BinaryReadWriteExclusive, env);
  const UtilRun list = RunUtil(env, {"list", "1"});
  EXPECT_EQ(list.status, 70);
  EXPECT_NE(list.err.find("vx-util list: error 70: C:\\GT\\MSG1\\message.ctl"), std::string::npos)
      << list.err;
  EXPECT_EQ(list.out, "");
  const UtilRun areas = RunUtil(env, {"areas"});
  EXPECT_EQ(areas.status, 70);
  // Area 1 keeps its line although its message.ctl could not be opened, while the status still
  // reports the 70.
  EXPECT_EQ(FirstFields(areas.out), (std::vector<int>{1, 2, 3}));
  // The same command must succeed once the file is released, which shows that the lock alone
  // caused the 70.
  board.Close();
  EXPECT_EQ(RunUtil(env, {"list", "1"}).status, 0);
}

// An mbox is never written where the board keeps its files: -o into the
// host, area or GTMSGS directory is refused before anything is opened.
TEST(UtilCommands, ExportRefusesTheBoardsDirectories) {
  UtilHost h;
  const Env env = h.tree.MakeEnv();
  const auto before = test::TreeSnapshot(h.dir.Path());
  for (const char* dir : {"C:\\GT", "C:\\GT\\MSG1", "C:\\GT\\MSG1\\GTMSGS"}) {
    SCOPED_TRACE(dir);
    // Two names the board uses and one that does not exist yet: the refusal depends on the
    // directory, not on whether the file is already there.
    for (const char* name : {"message.ctl", "00001.MES", "new.mbox"}) {
      const UtilRun r = RunUtil(env, {"export", "1", "-o", (h.tree.Native(dir) / name).string()});
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find("where the board keeps its files"), std::string::npos) << r.err;
    }
  }
  // Must come before the export below, which writes gn.mbox into the very directory the snapshot
  // covers. An equal snapshot shows that the refused commands neither created new.mbox nor emptied
  // an existing file.
  EXPECT_EQ(test::TreeSnapshot(h.dir.Path()), before);
  const fs::path elsewhere = h.dir.Path() / "gn.mbox";
  EXPECT_EQ(RunUtil(env, {"export", "1", "-o", elsewhere.string()}).status, 0);
  EXPECT_TRUE(fs::exists(elsewhere));
}

// Every command leaves the host's files as they were.
TEST(UtilCommands, NothingIsWritten) {
  UtilHost h;
  const auto before = test::TreeSnapshot(h.dir.Path());
  const Env env = h.tree.MakeEnv();
  // Covers the cases most likely to touch files: a killed message without text, killed messages in
  // an export, an export without -o, and the network area.
  for (const Args& a : std::vector<Args>{{"areas"}, {"list", "1", "--killed"}, {"read", "1", "2"},
                                         {"read", "1", "3", "--raw"}, {"export", "1", "--killed"},
                                         {"export", "3"}}) {
    SCOPED_TRACE(a[0]);
    // The status is checked so that a command that gave up early cannot pass merely by having done
    // nothing.
    EXPECT_EQ(RunUtil(env, a).status, 0);
  }
  EXPECT_EQ(test::TreeSnapshot(h.dir.Path()), before);
}

}  // namespace
}  // namespace vx::util
