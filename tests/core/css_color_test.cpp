/*
 * Holds the CSS colour helpers to tables of written forms, colour codes, custom property names and
 * contrast figures. Writing and reading are mostly tested apart, against fixed text; HSL goes
 * round instead, as HslText writes a colour, ReadHsl parses it by a formula of its own and the
 * channels must match exactly. The contrast tests check the verdicts of JudgeContrast beside the
 * text that RatioText makes of the same ratio, so that a figure shown agrees with its verdict.
 */
#include "core/css_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace vimbo {
namespace {

TEST(CssColor, WritesEachForm) {
  struct Case {
    Rgb color;
    const char* form;
    const char* text;
  };
  // The orange by hand: the largest channel is 255 and the smallest 0, so lightness is 50% and
  // saturation 100%, and the hue is 60 × 136 / 255 = 32 degrees. Grey 128 is 50.196%, and one
  // decimal is enough, as 0.502 × 255 = 128.01 rounds back to 128.
  const Case cases[] = {
      {{255, 136, 0}, "hex", "#ff8800"},
      {{255, 136, 0}, "short", "#f80"},
      {{255, 136, 1}, "short", "#ff8801"},  // 01 does not double: the long form
      {{0, 0, 0}, "short", "#000"},
      {{255, 136, 0}, "bare", "ff8800"},
      {{255, 136, 0}, "rgb", "rgb(255 136 0)"},
      {{255, 136, 0}, "rgb-legacy", "rgb(255, 136, 0)"},
      {{255, 136, 0}, "hsl", "hsl(32 100% 50%)"},
      {{128, 128, 128}, "hsl", "hsl(0 0% 50.2%)"},  // 50% is 127.5: a tie, read either way
      {{255, 255, 255}, "hsl", "hsl(0 0% 100%)"},
      {{255, 136, 0}, "var=brand", "--brand: #ff8800;"},
      {{10, 128, 128}, "var=-accent_2", "---accent_2: #0a8080;"},
  };
  for (const Case& c : cases) EXPECT_EQ(CssColor(c.form, c.color), c.text) << c.form;
}

TEST(CssColor, ReadsColourCodes) {
  struct Case {
    const char* text;
    std::optional<Rgb> color;
  };
  // A short code doubles each digit, so #0a8 means 00, aa, 88, which is 0, 170, 136. The "#" may
  // be left out, but five or seven digits, a second "#" or a leading blank are refused, not
  // repaired.
  const Case cases[] = {
      {"#0a8080", Rgb{10, 128, 128}},
      {"#0A8080", Rgb{10, 128, 128}},
      {"0a8080", Rgb{10, 128, 128}},
      {"#0a8", Rgb{0, 170, 136}},
      {"fff", Rgb{255, 255, 255}},
      {"#0a808", std::nullopt},
      {"#0a80800", std::nullopt},
      {"#0g8080", std::nullopt},
      {"##0a808", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {" 0a8080", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColorCode(c.text), c.color) << c.text;
}

TEST(CssColor, KnowsTheNamesOfCustomProperties) {
  for (const char* name : {"brand", "Brand-2", "_x", "-x", "--x", "a_b-c", "\xE8\x89\xB2"}) {
    EXPECT_TRUE(IsCssIdentifier(name)) << name;
    EXPECT_TRUE(IsCssForm(std::string("var=") + name)) << name;
  }
  // A colon, semicolon, brace or line break in a name would break the declaration that the var
  // form writes around it, as in "--brand: #ff8800;". A digit may not lead, not even after a
  // single hyphen.
  for (const char* name : {"", "2x", "-2x", "-", "a b", "a:b", "a;", "a}", "a\"", "a\n"}) {
    EXPECT_FALSE(IsCssIdentifier(name)) << name;
    EXPECT_FALSE(IsCssForm(std::string("var=") + name)) << name;
  }
  EXPECT_FALSE(IsCssForm("HEX"));
  EXPECT_FALSE(IsCssForm("var"));
}

// The conversion as style sheets publish it, written the other classic way
// (hue to channel), so that the two check each other.
double HueToChannel(double p, double q, double t) {
  // ReadHsl passes the hue plus or minus a third, so t can leave the range 0 to 1 by at most a
  // third, and a single step brings it back.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  // The channel climbs from p to q, stays there and falls back. For orange, h = 32 / 360 = 0.089,
  // p = 0 and q = 1: red has t = 0.422 and gets q, 255; green gets 6 × 0.089 = 0.533, or 136; blue
  // wraps round to 0.756 and gets p, 0.
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Rgb ReadHsl(const std::string& text) {
  double h = 0, s = 0, l = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "hsl(%lf %lf%% %lf%%)", &h, &s, &l), 3) << text;
  h /= 360, s /= 100, l /= 100;
  // Without saturation p and q would both equal l, so the hue cannot matter.
  if (s == 0) {
    const int v = static_cast<int>(std::lround(l * 255));
    return {v, v, v};
  }
  // q is the largest channel and p the smallest; their mean is l.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const auto channel = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return {channel(HueToChannel(p, q, h + 1.0 / 3)), channel(HueToChannel(p, q, h)),
          channel(HueToChannel(p, q, h - 1.0 / 3))};
}

// The most decimals of any number in text.
int Decimals(const std::string& text) {
  // run is -1 outside a fraction and otherwise counts the digits since the point, so "50.2%" gives
  // 1 and "32" gives 0.
  int most = 0, run = -1;
  for (const char c : text) {
    if (c == '.') {
      run = 0;
    } else if (run >= 0 && c >= '0' && c <= '9') {
      most = std::max(most, ++run);
    } else {
      run = -1;
    }
  }
  return most;
}

TEST(CssColor, HslReadsBackAsTheSameColour) {
  // Every colour on a lattice through the whole cube, the greys and the
  // corners among them.
  int longest = 0;
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 11) {
        const Rgb color{r, g, b};
        const std::string text = HslText(color);
        // An assertion, so that a wrong formula stops at the first bad colour instead of reporting
        // thousands.
        ASSERT_EQ(ReadHsl(text), color) << text;
        longest = std::max(longest, Decimals(text));
      }
    }
  }
  // A thousandth of a percent or a degree tells every 8-bit colour apart;
  // more would be noise.
  EXPECT_LE(longest, 3);
}

TEST(CssColor, ContrastVerdictsAndTheirFigures) {
  struct Case {
    Rgb fg, bg;
    const char* shown;
    bool aaNormal, aaLarge, aaaNormal, aaaLarge;
  };
  // The published figures of the guidelines' own examples and tools.
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, "21.00", true, true, true, true},
      {{255, 255, 255}, {0, 0, 0}, "21.00", true, true, true, true},
      {{119, 119, 119}, {255, 255, 255}, "4.48", false, true, false, false},  // #777777
      {{118, 118, 118}, {255, 255, 255}, "4.54", true, true, false, true},    // #767676
      {{89, 89, 89}, {255, 255, 255}, "7.00", true, true, true, true},        // #595959
      {{0, 0, 255}, {255, 255, 255}, "8.59", true, true, true, true},
      {{255, 0, 0}, {255, 255, 255}, "4.00", false, true, false, false},
      {{128, 128, 128}, {128, 128, 128}, "1.00", false, false, false, false},
      // Just under a level: the figure stays under it too.
      {{22, 132, 132}, {255, 255, 255}, "4.49", false, true, false, false},  // 4.4989
      {{0, 166, 166}, {255, 255, 255}, "2.99", false, false, false, false},  // 2.9978
      {{23, 99, 99}, {255, 255, 255}, "6.99", true, true, false, true},      // 6.9969
  };
  // The levels are 4.5 and 3 for AA, 7 and 4.5 for AAA, normal text before large. Red on white is
  // really 3.998 and may be shown as 4.00, since 4 is no level.
  for (const Case& c : cases) {
    const ContrastVerdict verdict = JudgeContrast(c.fg, c.bg);
    const std::string what = CssColor("hex", c.fg) + " on " + CssColor("hex", c.bg);
    EXPECT_EQ(RatioText(verdict.ratio), c.shown) << what;
    EXPECT_EQ(verdict.aaNormal, c.aaNormal) << what;
    EXPECT_EQ(verdict.aaLarge, c.aaLarge) << what;
    EXPECT_EQ(verdict.aaaNormal, c.aaaNormal) << what;
    EXPECT_EQ(verdict.aaaLarge, c.aaaLarge) << what;
  }
}

TEST(CssColor, RatioFiguresRoundButNeverOntoAMissedLevel) {
  struct Case {
    double ratio;
    const char* shown;
  };
  // 4.4951 would round to 4.50 and seem to pass, so it is cut to 4.49; 4.4776 rounds up to 4.48
  // because no level lies between.
  const Case cases[] = {{4.4776, "4.48"},  {4.4949, "4.49"}, {4.4951, "4.49"}, {4.5, "4.50"},
                        {2.996, "2.99"},   {3.0, "3.00"},    {6.9951, "6.99"}, {7.0049, "7.00"},
                        {12.345, "12.35"}, {1.0, "1.00"},    {20.999, "21.00"}};
  for (const Case& c : cases) EXPECT_EQ(RatioText(c.ratio), c.shown) << c.ratio;
}

}  // namespace
}  // namespace vimbo
