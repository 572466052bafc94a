#include "core/contrast.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

constexpr ColorValue Grey(int level) { return ComposeColorValue(level, level, level); }

TEST(ContrastRatio, MatchesTheGuidelinesFigures) {
  struct Case {
    ColorValue a, b;
    double ratio;
  };
  const Case cases[] = {
      {Grey(0), Grey(255), 21.0},
      {Grey(255), Grey(0), 21.0},    // the order does not matter
      {Grey(119), Grey(255), 4.48},  // #777777 on white: just too light for text
      {Grey(118), Grey(255), 4.54},  // #767676: the lightest grey that passes
      {Grey(190), Grey(239), 1.61},  // disabled text as the toolkit draws it
      {ComposeColorValue(255, 0, 0), Grey(255), 4.0},
      {ComposeColorValue(0, 0, 255), Grey(0), 2.44},
      {Grey(128), Grey(128), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
  }
}

TEST(WithContrast, ReachesTheRatioWithTheSmallestChange) {
  struct Case {
    ColorValue color, against;
    double ratio;
  };
  const Case cases[] = {
      {Grey(190), Grey(239), 4.5},                        // darker on a light box
      {Grey(100), Grey(40), 4.5},                         // lighter on a dark one
      {Grey(255), Grey(239), 4.5},                        // lighter than the box: goes dark
      {ComposeColorValue(48, 140, 198), Grey(224), 3.0},  // a focus colour on a thumb
      {Grey(128), Grey(128), 3.0},
  };
  for (const Case& c : cases) {
    const ColorValue got = WithContrast(c.color, c.against, c.ratio);
    EXPECT_GE(ContrastRatio(got, c.against), c.ratio) << std::hex << c.color;
    // A grey stays a grey; no channel moves away from the blend's end.
    if (RedOf(c.color) == GreenOf(c.color) && GreenOf(c.color) == BlueOf(c.color)) {
      EXPECT_EQ(RedOf(got), GreenOf(got));
      EXPECT_EQ(GreenOf(got), BlueOf(got));
      // The nearest such grey: one level back toward the colour fails.
      const int back = RedOf(got) < RedOf(c.against) ? RedOf(got) + 1 : RedOf(got) - 1;
      EXPECT_LT(ContrastRatio(Grey(back), c.against), c.ratio) << std::hex << c.color;
    }
  }
}

TEST(WithContrast, KeepsAColourThatHasEnough) {
  EXPECT_EQ(WithContrast(Grey(0), Grey(239), 4.5), Grey(0));
  EXPECT_EQ(WithContrast(Grey(118), Grey(255), 4.5), Grey(118));
  // Nothing between black and white has 21 against a grey: the end is given.
  EXPECT_EQ(WithContrast(Grey(100), Grey(200), 21.0), Grey(0));
}

}  // namespace
}  // namespace vimbo
