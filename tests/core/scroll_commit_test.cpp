/*
 * Checks ScrollCommit against a table: each row gives a scroll code, the thumb position and the
 * current value, then the value to commit, or nullopt when the event commits nothing.
 */
#include "core/scroll_commit.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

struct ScrollCase {
  int code;
  int thumb;
  int value;
  std::optional<int> committed;
};

class ScrollCommitTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollCommitTest, CommitsAtOnceOrNotAtAll) {
  // The ends are 0 and 255, a line is 1 and a page 16. So 250 plus a page is 266 and commits 255,
  // and 5 less a page commits 0.
  const ScrollRange range{0, 255, 1, 16};
  const ScrollCase& c = GetParam();
  EXPECT_EQ(ScrollCommit(c.code, c.thumb, c.value, range), c.committed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollCommitTest,
    testing::Values(ScrollCase{kLineRight, 0, 128, 129}, ScrollCase{kLineLeft, 0, 128, 127},
                    ScrollCase{kPageRight, 0, 128, 144}, ScrollCase{kPageLeft, 0, 128, 112},
                    ScrollCase{kLeft, 0, 128, 0}, ScrollCase{kRight, 0, 128, 255},
                    ScrollCase{kThumbPosition, 37, 128, 37},
                    // Tracking and the end of scrolling commit nothing.
                    ScrollCase{kThumbTrack, 37, 128, std::nullopt},
                    ScrollCase{kEndScroll, 0, 128, std::nullopt},
                    // At the ends the value stays inside the range.
                    ScrollCase{kLineLeft, 0, 0, 0}, ScrollCase{kPageRight, 0, 250, 255},
                    ScrollCase{kPageLeft, 0, 5, 0}));

}  // namespace
}  // namespace vimbo
