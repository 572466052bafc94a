/*
 * Pins down the text helpers: conversion between UTF-8 and UTF-16 in both directions, malformed
 * input included, the tail of a text, ASCII upper case and decimal digits.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace vimbo {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  const std::string utf8 = "a/\xEF\xBE\x83\xEF\xBE\x9E\xE5\x90\x8D \xF0\x9F\x98\x80";  // ﾃﾞ名 😀
  const Text text = FromUtf8(utf8);
  EXPECT_EQ(text, u"a/ﾃﾞ名 \U0001F600");
  EXPECT_EQ(text.size(), 8u);  // the emoji is two UTF-16 units
  EXPECT_EQ(ToUtf8(text), utf8);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    Text text;
  };
  // A byte that cannot lead a sequence costs one replacement by itself, while a valid lead takes
  // its continuation bytes with it even when the result is not allowed: ED A0 80 gives one U+FFFD,
  // C0 AF two. The x that cuts a sequence short is kept.
  const Case cases[] = {
      {"\x80", u"\uFFFD"},              // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong slash: bad lead, then stray byte
      {"\xE3\x81", u"\uFFFD"},          // truncated at the end
      {"\xE3\x81x", u"\uFFFDx"},        // truncated before an ASCII byte
      {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
      {"\xFF"
       "ok",
       u"\uFFFDok"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf8(c.utf8), c.text) << c.utf8;
}

TEST(Utf8, UnpairedSurrogateIsWrittenAsReplacement) {
  EXPECT_EQ(ToUtf8(Text{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(ToUtf8(Text{char16_t(0xDC00)}), "\xEF\xBF\xBD");
}

// A text shorter than the count comes back whole, without padding.
TEST(RightChars, TakesTheTailOrAll) {
  EXPECT_EQ(RightChars(u"Photo.jpeg", 3), u"peg");
  EXPECT_EQ(RightChars(u"写真.JPG", 3), u"JPG");
  EXPECT_EQ(RightChars(u"ab", 3), u"ab");
  EXPECT_EQ(RightChars(u"", 3), u"");
}

TEST(UpperAscii, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperAscii(u"jpg-Gif_bmp09"), u"JPG-GIF_BMP09");
  EXPECT_EQ(UpperAscii(u"äｊｐｇ名"), u"äｊｐｇ名");
}

TEST(DecimalText, PlainDigits) {
  struct Case {
    long long value;
    Text text;
  };
  // LLONG_MIN has no positive counterpart in long long, so negating it before taking digits would
  // overflow.
  const Case cases[] = {{0, u"0"},
                        {9, u"9"},
                        {10, u"10"},
                        {128, u"128"},
                        {255, u"255"},
                        {-7, u"-7"},
                        {LLONG_MIN, u"-9223372036854775808"}};
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace vimbo
