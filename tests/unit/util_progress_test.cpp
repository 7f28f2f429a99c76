// The progress line of long vx-util commands: only on a terminal, only once
// the command has run its while, drawn over itself and blanked at the end.
#include <gtest/gtest.h>

#include <sstream>

#include "util/progress.h"

namespace vx::util {
namespace {

struct Streams {
  std::istringstream in;
  std::ostringstream out, err;
};

ProgressLine::Clock::time_point fakeNow{};
ProgressLine::Clock::time_point FakeNow() { return fakeNow; }

TEST(UtilProgress, OnATerminalOnceDueDrawnOverItselfAndBlanked) {
  Streams s;
  Io io{s.in, s.out, s.err, true};
  {
    ProgressLine p(io, "vx-util export: ", std::chrono::milliseconds(0), FakeNow);
    ASSERT_TRUE(p.Due());
    p.Draw("100 of 2000 messages");
    fakeNow += std::chrono::milliseconds(99);
    EXPECT_FALSE(p.Due()) << "redrawn within 100 ms";
    fakeNow += std::chrono::milliseconds(21);
    ASSERT_TRUE(p.Due());
    p.Draw("1 of 2");
  }
  EXPECT_EQ(s.err.str(),
            "\rvx-util export: 100 of 2000 messages"
            "\rvx-util export: 1 of 2              "
            "\r                                    \r");
  EXPECT_EQ(s.out.str(), "");
}

TEST(UtilProgress, NothingOffATerminalOrBeforeItsTime) {
  Streams notTty;
  Io pipe{notTty.in, notTty.out, notTty.err, false};
  {
    ProgressLine p(pipe, "x: ", std::chrono::milliseconds(0));
    EXPECT_FALSE(p.Due());
  }
  EXPECT_EQ(notTty.err.str(), "");
  Streams tty;
  Io term{tty.in, tty.out, tty.err, true};
  {
    ProgressLine p(term, "x: ", std::chrono::hours(1));
    EXPECT_FALSE(p.Due());
  }
  EXPECT_EQ(tty.err.str(), "");
}

}  // namespace
}  // namespace vx::util
