// Host paths: drives, backslashes, doubled separators, names without case,
// and the errors for a missing drive or directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>

#include "harness.h"
#include "testfiles.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/hostpath.h"
#include "platform/textfile.h"

namespace vx {
namespace {

using test::ErrorOf;
using test::Slurp;
using test::Spit;

namespace fs = std::filesystem;

// A drive C: holding GT/Msg1/message.ctl, two names differing only in case,
// and a plain file where a directory could be expected.
class PlatformHostPath : public ::testing::Test {
 protected:
  PlatformHostPath() : root(dir.Path().string()) {
    fs::create_directories(root + "/GT/Msg1");
    fs::create_directories(root + "/ABC");
    fs::create_directories(root + "/Abc");
    std::ofstream(root + "/GT/Msg1/message.ctl") << "x";
    std::ofstream(root + "/GT/user.ctl") << "x";
    fs::create_directories(root + "/GT/MSGS");
    std::ofstream(root + "/GT/msgs") << "a file, not the directory";
    env.Set("VX_DRIVE_C", root);
  }
  test::TempDir dir;
  std::string root;
  Env env;
};

TEST_F(PlatformHostPath, MapsDrivesSeparatorsAndCase) {
  struct Case {
    const char* host;
    std::string native;
  } cases[] = {
      {"C:\\GT\\MSG1\\MESSAGE.CTL", root + "/GT/Msg1/message.ctl"},
      {"c:\\gt\\msg1\\message.ctl", root + "/GT/Msg1/message.ctl"},
      {"C:\\\\GT\\\\\\MSG1\\message.ctl", root + "/GT/Msg1/message.ctl"},
      {"C:/GT//Msg1/", root + "/GT/Msg1"},
      {"C:\\GT\\\\user.ctl", root + "/GT/user.ctl"},  // GTPATH=C:\GT\ plus "\user.ctl"
      {"C:\\GT\\MSG1\\NEW.TMP", root + "/GT/Msg1/NEW.TMP"},  // missing last part keeps its case
      {"C:", root},
      {"C:\\", root},
      {"C:\\ABC", root + "/ABC"},  // an exact name wins
      {"C:\\Abc", root + "/Abc"},
      {"C:\\abc", root + "/ABC"},  // else the first match in sorted order
      {"C:\\GT\\..\\GT\\user.ctl", root + "/GT/user.ctl"},  // ".." settled by name
      {"C:\\GT\\.\\MSG1\\.\\message.ctl", root + "/GT/Msg1/message.ctl"},
      {"C:\\GT\\msgs\\1.MES", root + "/GT/MSGS/1.MES"},  // on the way, only a directory counts
      {"C:\\GT\\msgs", root + "/GT/msgs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapHostPath(c.host, env), c.native) << c.host;
  }
}

// ".." at the drive's root stays at the root, as in DOS: however many a path
// holds, it never leaves the directory the drive is mapped to. Paths without
// a drive are Linux paths and keep the Linux meaning of "..".
TEST_F(PlatformHostPath, DotDotNeverClimbsAboveTheDrive) {
  fs::create_directories(dir.Path() / "outside");
  std::ofstream(dir.Path() / "outside" / "x") << "outside the drive";
  env.Set("VX_DRIVE_C", root + "/GT");  // drive C: is the GT directory only
  struct Case {
    const char* host;
    std::string native;
  } cases[] = {
      {"C:\\..", root + "/GT"},
      {"C:\\..\\x", root + "/GT/x"},
      {"C:..\\user.ctl", root + "/GT/user.ctl"},
      {"C:\\MSG1\\..\\..\\user.ctl", root + "/GT/user.ctl"},
      {"c:/../Msg1/../../MSG1/message.ctl", root + "/GT/Msg1/message.ctl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapHostPath(c.host, env), c.native) << c.host;
  }
  // The file beside the drive's directory stays out of reach: the path names
  // C:\outside\x, which does not exist.
  const char* outside = "C:\\..\\..\\..\\outside\\x";
  EXPECT_EQ(HostPathAsWritten(outside, env), root + "/GT/outside/x");
  EXPECT_EQ(ErrorOf([&] { MapHostPath(outside, env); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { TextReader::Open(outside, Access::TextInputDenyWrite, env); }),
            err::kPathNotFound);
  EXPECT_EQ(MapHostPath(root + "/GT/../GT/user.ctl", env), root + "/GT/../GT/user.ctl");
}

// A name that is not on disk as written is taken in all lower, then all
// upper case, before any other entry that matches without case: a DOS tree
// stored in one case maps to that case. Only names in mixed case on disk
// take the first match in sorted order.
TEST_F(PlatformHostPath, OneCaseNamesBeforeOtherMatches) {
  fs::create_directories(root + "/lower/gtmsgs");
  std::ofstream(root + "/lower/gtmsgs/00012.mes") << "x";
  fs::create_directories(root + "/def");
  fs::create_directories(root + "/Def");
  fs::create_directories(root + "/Qrs");
  fs::create_directories(root + "/qRs");
  struct Case {
    const char* host;
    std::string native;
  } cases[] = {
      {"C:\\LOWER\\GTMSGS\\00012.MES", root + "/lower/gtmsgs/00012.mes"},
      {"C:\\Lower\\GtMsgs\\00012.Mes", root + "/lower/gtmsgs/00012.mes"},
      {"C:\\DEF", root + "/def"},  // all lower case, though "Def" sorts first
      {"C:\\dEF", root + "/def"},
      {"C:\\QRS", root + "/Qrs"},  // neither all lower nor all upper on disk: sorted order
      {"C:\\qrs", root + "/Qrs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapHostPath(c.host, env), c.native) << c.host;
  }
}

TEST_F(PlatformHostPath, PathWithoutDriveIsNative) {
  EXPECT_EQ(MapHostPath(root + "/gt/MSG1/Message.Ctl", env), root + "/GT/Msg1/message.ctl");
  EXPECT_EQ(MapHostPath(root + "\\GT\\user.ctl", env), root + "/GT/user.ctl");
  EXPECT_EQ(MapHostPath("vx-no-such-name.TMP", env), "vx-no-such-name.TMP");
  EXPECT_EQ(MapHostPath(root + "/GT/USER.CTL/", env), root + "/GT/user.ctl");
}

TEST_F(PlatformHostPath, MissingDriveOrDirectoryIs76) {
  struct Case {
    const char* host;
    int error;
  } cases[] = {
      {"D:\\GT\\user.ctl", err::kPathNotFound},           // no VX_DRIVE_D
      {"C:\\NOPE\\user.ctl", err::kPathNotFound},         // missing directory on the way
      {"C:\\GT\\NOPE\\MSG1\\x", err::kPathNotFound},
      {"C:\\GT\\user.ctl\\x", err::kPathNotFound},        // a file used as a directory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { MapHostPath(c.host, env); }), c.error) << c.host;
  }
  // A NUL would cut the name short in the system call: refused as a bad name.
  const char raw[] = "C:\\GT\\user\0ctl";
  const std::string withNul(raw, sizeof raw - 1);
  EXPECT_EQ(ErrorOf([&] { MapHostPath(withNul, env); }), err::kBadName);
  Env empty;
  empty.Set("VX_DRIVE_C", "");
  EXPECT_EQ(ErrorOf([&] { MapHostPath("C:\\GT", empty); }), err::kPathNotFound);
}

TEST_F(PlatformHostPath, OpenErrorsSplitMissingFileFromMissingDirectory) {
  EXPECT_EQ(ErrorOf([&] { TextReader::Open("C:\\GT\\gt.cnf", Access::TextInputDenyWrite, env); }),
            err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { HostFile::Open("C:\\GT\\NOPE\\message.ctl", Access::BinaryReadDenyWrite, env); }),
            err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { HostFile::Open("D:\\message.ctl", Access::BinaryReadDenyWrite, env); }),
            err::kPathNotFound);
}

// Every mode opens the file that is on disk, whether the host path names it
// exactly or in another case, and a creating mode never makes a second file
// beside one whose name differs only in case.
TEST_F(PlatformHostPath, OpensTheFileOnDiskInEitherCase) {
  const Access modes[] = {Access::BinaryReadDenyWrite, Access::TextInputDenyWrite,
                          Access::RecordReadDenyWrite, Access::BinaryReadWriteExclusive,
                          Access::BinaryWriteExclusive, Access::TextInputExclusive,
                          Access::BinaryReadCompat, Access::TextInputCompat, Access::TextAppend};
  for (Access a : modes) {
    for (const char* host : {"C:\\GT\\Msg1\\message.ctl", "C:\\GT\\MSG1\\MESSAGE.CTL"}) {
      SCOPED_TRACE(std::string(host) + " mode " + std::to_string(int(a)));
      HostFile f = HostFile::Open(host, a, env);
      EXPECT_EQ(f.NativePath(), root + "/GT/Msg1/message.ctl");
      EXPECT_EQ(f.Length(), 1);
    }
  }
  EXPECT_FALSE(fs::exists(root + "/GT/Msg1/MESSAGE.CTL"));
  EXPECT_FALSE(fs::exists(root + "/GT/MSG1"));
  EXPECT_EQ(Slurp(root + "/GT/Msg1/message.ctl"), "x");
}

// The content of the file an open of the host path finds.
std::string ContentAt(const std::string& host, const Env& env, Access a = Access::BinaryReadDenyWrite) {
  HostFile f = HostFile::Open(host, a, env);
  std::string b(size_t(f.Length()), '\0');
  f.ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(b.data()), b.size()));
  return b;
}

// A tree stored in lower case: its directories are read once and their
// names kept. A file renamed, made anew or replaced afterwards is found as a
// fresh mapping finds it; a kept map that no longer fits (one of a
// directory on the way, which opens do not check) costs a new reading, never
// the wrong file, and a creating open never makes a second file beside one
// whose name differs only in case.
TEST_F(PlatformHostPath, KeptNamesNeverGiveAFileAFreshMappingWouldNot) {
  const std::string msgs = root + "/lower/msg1/gtmsgs";
  fs::create_directories(msgs);
  Spit(msgs + "/00001.mes", "one");
  Spit(msgs + "/00002.mes", "two");
  const std::string one = "C:\\LOWER\\MSG1\\GTMSGS\\00001.MES";
  const std::string two = "C:\\LOWER\\MSG1\\GTMSGS\\00002.MES";
  EXPECT_EQ(ContentAt(one, env), "one");
  EXPECT_TRUE(env.Names().Holds(msgs));
  EXPECT_EQ(KeptHostPath(two, HostPathAsWritten(two, env), env), msgs + "/00002.mes");

  struct Step {
    const char* what;
    std::function<void()> change;
    std::string host, content;
  } steps[] = {
      {"a file renamed to another case",
       [&] { fs::rename(msgs + "/00002.mes", msgs + "/00002.Mes"); }, two, "two"},
      {"a new file", [&] { Spit(msgs + "/00003.mes", "three"); }, "C:\\LOWER\\MSG1\\GTMSGS\\00003.MES",
       "three"},
      {"a file replaced by one in upper case",
       [&] {
         fs::remove(msgs + "/00001.mes");
         Spit(msgs + "/00001.MES", "one again");
       },
       one, "one again"},
      {"a directory on the way renamed and another made in its place",
       [&] {
         fs::rename(root + "/lower/msg1", root + "/lower/old1");
         fs::create_directories(root + "/lower/Msg1/gtmsgs");
         Spit(root + "/lower/Msg1/gtmsgs/00001.mes", "new area");
       },
       one, "new area"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(ContentAt(s.host, env), s.content);
    EXPECT_EQ(MapHostPath(s.host, env), MapHostPath(s.host, Env(env.Entries())));  // as mapped afresh
  }

  // A creating open of a file removed and made again in upper case opens
  // that one and makes no lower-case twin.
  const std::string ctl = root + "/lower/Msg1";
  Spit(ctl + "/user_msg.ctl", "old");
  EXPECT_EQ(ContentAt("C:\\LOWER\\MSG1\\USER_MSG.CTL", env, Access::BinaryReadWriteExclusive), "old");
  fs::remove(ctl + "/user_msg.ctl");
  Spit(ctl + "/USER_MSG.CTL", "new");
  EXPECT_EQ(ContentAt("C:\\LOWER\\MSG1\\USER_MSG.CTL", env, Access::BinaryReadWriteExclusive), "new");
  EXPECT_FALSE(fs::exists(ctl + "/user_msg.ctl"));
}

TEST_F(PlatformHostPath, ShellCharactersAreJustNames) {
  const std::string name = "a b'c;$(touch pwned)`touch pwned2`&|*?.txt";
  fs::create_directories(root + "/GT/x;y $z");
  {
    HostFile f = HostFile::Open("C:\\GT\\X;Y $Z\\" + name, Access::BinaryWriteExclusive, env);
    const uint8_t b[] = {'!'};
    f.WriteAt(0, b);
  }
  EXPECT_TRUE(fs::exists(root + "/GT/x;y $z/" + name));
  EXPECT_EQ(fs::file_size(root + "/GT/x;y $z/" + name), 1u);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(root + "/GT/x;y $z/pwned"));
}

}  // namespace
}  // namespace vx
