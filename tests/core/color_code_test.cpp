#include "core/color_code.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

// The code text and the composed value as the copy chain forms them: value
// box text, two hexadecimal digits each, and the value read back from them.
TEST(ColorCode, TableOfColours) {
  struct Case {
    int red, green, blue;
    Text code;
    ColorValue value;
  };
  const Case cases[] = {
      {128, 128, 128, u"#808080", 8421504},
      {10, 128, 128, u"#0A8080", 8421386},
      {0, 0, 0, u"#000000", 0},
      {255, 255, 255, u"#FFFFFF", 16777215},
      {255, 0, 0, u"#FF0000", 255},
      {0, 255, 0, u"#00FF00", 65280},
      {0, 0, 255, u"#0000FF", 16711680},
      {9, 16, 15, u"#09100F", 987145},
  };
  for (const Case& c : cases) {
    const Text rr = HexByte(ParseDecimal16(DecimalText(c.red)));
    const Text gg = HexByte(ParseDecimal16(DecimalText(c.green)));
    const Text bb = HexByte(ParseDecimal16(DecimalText(c.blue)));
    const Text code = u"#" + rr + gg + bb;
    EXPECT_EQ(code, c.code);
    const ColorValue value = ComposeColorValue(ParseHex16(rr), ParseHex16(gg), ParseHex16(bb));
    EXPECT_EQ(value, c.value) << ToUtf8(c.code);
    EXPECT_EQ(RedOf(value), c.red);
    EXPECT_EQ(GreenOf(value), c.green);
    EXPECT_EQ(BlueOf(value), c.blue);
  }
}

TEST(ColorCode, EverySliderValueRoundTrips) {
  for (int v = 0; v <= 255; ++v) {
    const Text hex = HexByte(ParseDecimal16(DecimalText(v)));
    ASSERT_EQ(hex.size(), 2u) << v;
    for (char16_t c : hex) ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << v;
    ASSERT_EQ(ParseHex16(hex), v);
  }
}

TEST(ColorCode, ParsersAtTheirEdges) {
  EXPECT_EQ(ParseDecimal16(u"32767"), 32767);
  EXPECT_EQ(ParseDecimal16(u"99999"), 32767);  // saturates, never wraps
  EXPECT_EQ(ParseDecimal16(u"-32768"), -32768);
  EXPECT_EQ(ParseDecimal16(u""), 0);
  EXPECT_EQ(ParseDecimal16(u"12ab"), 12);
  EXPECT_EQ(ParseHex16(u"ff"), 255);
  EXPECT_EQ(ParseHex16(u"FFFF"), -1);  // a 16-bit "&H" literal
  EXPECT_EQ(ParseHex16(u""), 0);
}

}  // namespace
}  // namespace vimbo
