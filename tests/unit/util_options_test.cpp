// The command-line reader every vx-util command shares: flags, values,
// numbers, positionals and the texts of each mistake; and every command
// giving the same text for the same mistake.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "util/options.h"
#include "util/util.h"
#include "util_run.h"

namespace vx::util {
namespace {

// A table with one option of every kind and two positionals.
struct Parsed {
  bool json = false, killed = false;
  std::optional<std::string> to;
  std::string file, area, extra;
  int from = -1;
  std::optional<int> keep;
};

Parsed ReadAll(const Args& args) {
  Parsed p;
  CommandLine()
      .Flag({"--json"}, p.json)
      .Flag({"-k", "--killed"}, p.killed)
      .Text("--to", p.to)
      .File({"-o", "--output"}, p.file)
      .Number("--from", -32768, 32767, "number", p.from)
      .Number("--keep", 0, 10, "count", p.keep)
      .Required("area", p.area)
      .Optional(p.extra)
      .Read(args);
  return p;
}

std::string MistakeOf(const Args& args) {
  try {
    ReadAll(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

TEST(UtilOptions, ValuesAndPositionals) {
  const Parsed p = ReadAll({"--to", "--json", "-3", "-k", "--output", "x.mbox", "--from", "-7",
                            "--keep", "10", "-"});
  EXPECT_EQ(p.to, "--json");  // the word after a value option is its value
  EXPECT_FALSE(p.json);
  EXPECT_TRUE(p.killed);      // the alias sets the same flag
  EXPECT_EQ(p.file, "x.mbox");
  EXPECT_EQ(p.from, -7);
  EXPECT_EQ(p.keep, 10);
  EXPECT_EQ(p.area, "-3");    // a dash and a digit is a number, not an option
  EXPECT_EQ(p.extra, "-");    // a lone dash is a positional

  const Parsed bare = ReadAll({"2", "--to", ""});
  EXPECT_EQ(bare.area, "2");
  EXPECT_EQ(bare.to, "");     // an empty text value is kept
  EXPECT_EQ(bare.extra, "");
  EXPECT_FALSE(bare.keep.has_value());
  EXPECT_EQ(bare.from, -1);
}

TEST(UtilOptions, Mistakes) {
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"1", "--fast"}, "unknown option '--fast'"},
      {{"1", "-x"}, "unknown option '-x'"},
      {{"1", "--to"}, "--to needs a value"},
      {{"1", "--from"}, "--from needs a number"},
      {{"1", "-o"}, "-o needs a file name"},
      {{"1", "--output", ""}, "--output needs a file name"},
      {{"1", "--from", "x2"}, "bad number for --from 'x2' (a number from -32768 to 32767)"},
      {{"1", "--keep", "11"}, "bad count for --keep '11' (a number from 0 to 10)"},
      {{"--json"}, "no area given"},
      {{"1", "2", "3"}, "unexpected argument '3'"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(MistakeOf(args), text);
  }
}

// Fault: every word was scanned for -h/--help, option values included, so
// `post GN --to all --subject -h` printed the usage and posted nothing. A
// help word asks for help only in an option's place, and there it wins over
// any mistake on the line.
TEST(UtilOptions, HelpOnlyInAnOptionsPlace) {
  struct Case {
    Args args;
    bool help;
  };
  for (const Case& c : std::vector<Case>{
           {{"1", "--to", "-h"}, false},
           {{"1", "--to", "--help"}, false},
           {{"1", "-o", "-h"}, false},
           {{"1", "--to", "x", "-h"}, true},
           {{"-h"}, true},
           {{"1", "--help"}, true},
           {{"1", "--fast", "--help"}, true},       // after a mistake
           {{"--help", "1", "2", "3"}, true},       // before one
           {{"1", "--from", "x2", "-h"}, true},     // after a bad value
           {{"1", "--keep", "-h", "--help"}, true}, // a value, then the help word
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    bool help = false;
    Parsed p;
    try {
      p = ReadAll(c.args);
    } catch (const HelpRequested&) {
      help = true;
    } catch (const UsageError&) {
    }
    EXPECT_EQ(help, c.help);
    if (!c.help && c.args[1] == "--to") {
      EXPECT_EQ(p.to, c.args[2]);
    }
    if (!c.help && c.args[1] == "-o") {
      EXPECT_EQ(p.file, "-h");
    }
  }
}

// The same through the dispatcher: the topic "-h" is posted, and a help word
// in an option's place prints the usage and posts nothing.
TEST(UtilOptions, PostWithTopicDashH) {
  test::TempDir dir;
  mkhost::HostTree tree(dir.Path());
  tree.WriteDefaultGtCnf("C:\\GT\\MSG1");
  tree.AddAreaLine("GN", "C:\\GT\\MSG1", "General");
  tree.CreateArea("C:\\GT\\MSG1", 0);
  const Env env = tree.MakeEnv();
  const test::UtilRun posted =
      test::RunUtilHere(env, {"post", "GN", "--to", "all", "--subject", "-h", "--from", "x"}, "t\n");
  EXPECT_EQ(posted.status, 0) << posted.err;
  EXPECT_EQ(posted.out, "1\n");
  const test::UtilRun help =
      test::RunUtilHere(env, {"post", "GN", "--to", "all", "--subject", "x", "--from", "x", "-h"}, "t\n");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vx-util post AREA", 0), 0u) << help.out;
  const test::UtilRun list = test::RunUtilHere(env, {"list", "GN"});
  EXPECT_EQ(list.out.substr(list.out.find("\tAll\t")), "\tAll\t-h\t0\n");
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1);
}

TEST(UtilOptions, RestTakesEveryPositional) {
  bool json = false;
  std::vector<std::string> named;
  CommandLine().Flag({"--json"}, json).Rest(named).Read({"1", "--json", "GN", "-"});
  EXPECT_TRUE(json);
  EXPECT_EQ(named, (std::vector<std::string>{"1", "GN", "-"}));
  std::vector<std::string> none;
  EXPECT_THROW(CommandLine().Rest(none).Read({"--all"}), UsageError);
}

// The command line is read before the host: every command names the same
// mistake alike, with no host at all.
TEST(UtilOptions, EveryCommandGivesTheSameText) {
  const Env none;
  for (const char* cmd : {"areas", "list", "read", "export", "check", "post", "purge"}) {
    SCOPED_TRACE(cmd);
    const test::UtilRun r = test::RunUtilHere(none, {cmd, "1", "--bogus"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("vx-util ") + cmd + ": unknown option '--bogus'");
  }
  for (const Args& args : {Args{"list", "1", "--to"}, Args{"post", "1", "--net"},
                           Args{"purge", "1", "--keep"}}) {
    SCOPED_TRACE(args[0]);
    const test::UtilRun r = test::RunUtilHere(none, args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(args.back() + " needs a number\n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vx::util
