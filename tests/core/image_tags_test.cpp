/*
 * Follows a picture from its path to the HTML snippet written for it. The path is judged by its
 * ending, the file name is cut off behind the last separator, the measured size is fitted so that
 * its longer side is 200, and name and size go into an image tag inside a link to the same file.
 * Sizes stay floats until the tag is written, so rounding is tested apart from fitting. The tests
 * are mainly tables of inputs with expected results, and they share only the constant kDir, so
 * their order does not matter.
 */
#include "core/image_tags.h"

#include <gtest/gtest.h>

namespace vimbo {
namespace {

// The comparison ignores case and covers just three characters, which is why "video.mpeg" and the
// bare "peg" pass through the same ending as "Photo.jpeg". A trailing space shifts the window:
// "b.jpg " ends in "pg " and is refused. Texts shorter than three characters must be refused
// without reading before their start.
TEST(PicturePath, LastThreeCharactersDecide) {
  struct Case {
    Text path;
    bool picture;
  };
  const Case cases[] = {
      {u"C:\\web\\img\\Photo.jpeg", true},
      {u"/home/u/Photo.JPEG", true},
      {u"a.JpEg", true},
      {u"C:\\a\\my pic.GIF", true},
      {u"x.bmp", true},
      {u"x.jpg", true},
      {u"C:\\a\\video.mpeg", true},  // no dot is looked for
      {u"写真.Jpg", true},
      {u"jpg", true},
      {u"peg", true},
      {u"C:\\a\\b.png", false},
      {u"C:\\a\\b.jpe", false},
      {u"b.tif", false},
      {u"b.tiff", false},
      {u"b.jpg ", false},
      {u"b.ｊｐｇ", false},  // full-width letters are not the suffix
      {u"pg", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPicturePath(c.path), c.picture) << ToUtf8(c.path);
}

// The position is the index just behind the last separator, which is also where the name begins.
// In "C:\web\img\Photo.jpeg" the last backslash has index 10, so the position is 11. Without a
// separator it is 0 and the whole path is the name; with a trailing one it equals the length and
// the name is empty.
TEST(FileName, ForwardSearchForEitherSeparator) {
  struct Case {
    Text path;
    char16_t separator;
    Text name;
    std::size_t position;
  };
  const Case cases[] = {
      {u"C:\\web\\img\\Photo.jpeg", u'\\', u"Photo.jpeg", 11},
      {u"C:\\a\\my pic.GIF", u'\\', u"my pic.GIF", 5},
      {u"Photo.jpeg", u'\\', u"Photo.jpeg", 0},
      {u"C:\\dir\\", u'\\', u"", 7},
      {u"\\a.gif", u'\\', u"a.gif", 1},
      {u"C:/web/a.gif", u'\\', u"C:/web/a.gif", 0},    // a slash is not a separator here
      {u"C:\\写真\\名前.jpg", u'\\', u"名前.jpg", 6},  // counted in characters, not bytes
      {u"/home/u/pics/a.gif", u'/', u"a.gif", 13},
      {u"/home/u/back\\slash.gif", u'/', u"back\\slash.gif", 8},  // an ordinary character
      {u"a.gif", u'/', u"a.gif", 0},
      {u"/tmp/dir/", u'/', u"", 9},
  };
  for (const Case& c : cases) {
    const FileNameSearch search = SearchFileName(c.path, c.separator);
    EXPECT_EQ(search.fileName, c.name) << ToUtf8(c.path);
    EXPECT_EQ(search.position, c.position) << ToUtf8(c.path);
    EXPECT_EQ(TakeFileName(c.path, c.separator), c.name);
  }
  // Called without a separator, TakeFileName must use the platform's own, so the path is built
  // with kPathSeparator to hold on each system.
  EXPECT_EQ(TakeFileName(Text(u"dir") + kPathSeparator + u"x.bmp"), u"x.bmp");
}

// The longer side becomes 200 and the other is scaled by the same ratio: 201 x 100 gives 100 * 200
// / 201 = 99.50, written 100. For the last two rows the exact result is a half, 12.5 and 62.5, yet
// 13 and 62 are expected, so changing the order or precision of the arithmetic can change the
// written size.
TEST(Fit, TableOfMeasuredSizes) {
  struct Case {
    float width, height;
    Text widthText, heightText;
  };
  const Case cases[] = {
      {9600, 7200, u"200", u"150"},  // 640 x 480 pixels
      {7200, 9600, u"150", u"200"},
      {3000, 150, u"200", u"10"},
      {150, 3000, u"10", u"200"},
      {300, 210, u"200", u"140"},
      {3000, 3000, u"200", u"200"},
      {15, 15000, u"", u"200"},  // fitted width 0.2
      {201, 100, u"200", u"100"},
      {100, 201, u"100", u"200"},
      // The fit is computed in single precision: these land on the other
      // side of a half than the same arithmetic in double would.
      {195, 3120, u"13", u"200"},
      {675, 2160, u"62", u"200"},
  };
  for (const Case& c : cases) {
    const std::optional<PictureSize> fitted = FitPicture(c.width, c.height);
    // Stops the test here, because the next lines dereference the optional.
    ASSERT_TRUE(fitted.has_value()) << c.width << " x " << c.height;
    EXPECT_EQ(NumberText(fitted->width), c.widthText) << c.width << " x " << c.height;
    EXPECT_EQ(NumberText(fitted->height), c.heightText) << c.width << " x " << c.height;
    // With the longer side at 200, no side needs more than three digits.
    EXPECT_LE(NumberText(fitted->width).size(), 3u);
  }
}

TEST(Fit, SameRatioOnBothSides) {
  const PictureSize fitted = *FitPicture(9600, 7200);
  EXPECT_FLOAT_EQ(fitted.width, 200.0f);
  EXPECT_FLOAT_EQ(fitted.height, 150.0f);
  EXPECT_FLOAT_EQ(FitPicture(3000, 3000)->width, FitPicture(3000, 3000)->height);
}

// A side of exactly 200 still counts as small; 201 in the table above is the first that is fitted.
// FitPicture then returns nothing and FitOrKeep hands back the input unchanged. The 0 x 0 entry
// shows that an empty size takes this way too, before a division by its longer side could matter.
TEST(Fit, SmallPicturesKeepTheirMeasuredSize) {
  const PictureSize small[] = {{200, 200}, {200, 15}, {15, 200}, {195, 150}, {0, 0}};
  for (const PictureSize& s : small) {
    EXPECT_FALSE(FitPicture(s.width, s.height).has_value()) << s.width << " x " << s.height;
    EXPECT_EQ(FitOrKeep(s), s);
  }
  EXPECT_EQ(FitOrKeep({9600, 7200}), (PictureSize{200, 150}));
}

// 2.5 must give 3, which rounding to the even neighbour would not. 0.49999997 is the largest float
// below a half: adding 0.5 in single precision gives exactly 1, so a plain add-and-truncate in
// float would write "1" where nothing is expected.
TEST(NumberText, RoundsHalfUpAndDropsZero) {
  struct Case {
    float value;
    Text text;
  };
  const Case cases[] = {
      {0.0f, u""},      {0.2f, u""},          {0.49999997f, u""},  {0.5f, u"1"},
      {1.5f, u"2"},     {2.5f, u"3"},         {12.499999f, u"12"}, {149.5f, u"150"},
      {200.0f, u"200"}, {200.00002f, u"200"}, {7.0f, u"7"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// The folder prefix expected for modes "1" and "3". The voicing mark behind the first half-width
// letter is a character of its own, so the text counts 9 characters, and 12 with "../" before it.
const Text kDir = u"ﾃﾞｨﾚｸﾄﾘ名/";

TEST(ImageTag, SnippetOfEachMode) {
  struct Case {
    Text mode;
    Text prefix;
  };
  const Case cases[] = {{u"0", u""}, {u"1", kDir}, {u"2", u"../"}, {u"3", u"../" + kDir}};
  for (const Case& c : cases) {
    const std::optional<Text> prefix = ImagePrefix(c.mode);
    ASSERT_TRUE(prefix.has_value());
    EXPECT_EQ(*prefix, c.prefix);
    // MakeImageTag returns an optional too; it may be dereferenced here because the mode has just
    // been shown to have a prefix.
    EXPECT_EQ(*MakeImageTag(c.mode, u"pic.gif", {200, 150}),
              u"<A HREF=\"" + c.prefix + u"pic.gif\"><IMG SRC=\"" + c.prefix +
                  u"pic.gif\" WIDTH=200 HEIGHT=150 BORDER=0></A>");
  }
  EXPECT_EQ(ImagePrefix(u"1")->size(), 9u);
  EXPECT_EQ(ImagePrefix(u"3")->size(), 12u);
}

TEST(ImageTag, ExactTexts) {
  const Text tag = *MakeImageTag(u"2", u"pic.gif", {200, 150});
  EXPECT_EQ(tag,
            u"<A HREF=\"../pic.gif\"><IMG SRC=\"../pic.gif\" WIDTH=200 HEIGHT=150 BORDER=0></A>");
  EXPECT_EQ(tag.size(), 77u);
  EXPECT_EQ(*MakeImageTag(u"0", u"Photo.jpeg", {200, 150}),
            u"<A HREF=\"Photo.jpeg\"><IMG SRC=\"Photo.jpeg\" WIDTH=200 HEIGHT=150 BORDER=0></A>");
}

// SideText differs from NumberText only where rounding gives zero: 15 * 200 / 9000 is 0.33, which
// NumberText leaves empty and SideText raises to 1.
TEST(ImageTag, ASideTooThinToRoundTo1IsWritten1) {
  // 1 by 1000 and 600 by 1 pixels: an empty WIDTH= would take HEIGHT=200 as
  // its value in an HTML reader.
  EXPECT_EQ(*MakeImageTag(u"0", u"tall.bmp", *FitPicture(15, 15000)),
            u"<A HREF=\"tall.bmp\"><IMG SRC=\"tall.bmp\" WIDTH=1 HEIGHT=200 BORDER=0></A>");
  EXPECT_EQ(*MakeImageTag(u"0", u"wide.gif", *FitPicture(9000, 15)),
            u"<A HREF=\"wide.gif\"><IMG SRC=\"wide.gif\" WIDTH=200 HEIGHT=1 BORDER=0></A>");
  EXPECT_EQ(SideText(0.49999997f), u"1");
  EXPECT_EQ(SideText(0.5f), u"1");
  EXPECT_EQ(SideText(1.5f), u"2");
  EXPECT_EQ(SideText(200.0f), u"200");
}

// Quotes, #, ?, %, & and control characters are percent-encoded as they would end the attribute or
// change the address. Apostrophes, angle brackets, spaces and Japanese text stay, since the
// attribute stands in double quotes.
TEST(ImageTag, NameGoesInAsItStandsButForCharactersThatBreakTheAddress) {
  EXPECT_EQ(*MakeImageTag(u"0", u"my pic.GIF", {200, 150}),
            u"<A HREF=\"my pic.GIF\"><IMG SRC=\"my pic.GIF\" WIDTH=200 HEIGHT=150 BORDER=0></A>");
  EXPECT_EQ(*MakeImageTag(u"0", u"a<c>'+;=@$()写真ﾃﾞ.jpg", {10, 20}),
            u"<A HREF=\"a<c>'+;=@$()写真ﾃﾞ.jpg\"><IMG SRC=\"a<c>'+;=@$()写真ﾃﾞ.jpg\" WIDTH=10 "
            u"HEIGHT=20 BORDER=0></A>");
  // The prefixes stand as they are before an escaped name.
  EXPECT_EQ(*MakeImageTag(u"3", u"R&copy.jpg", {200, 150}),
            u"<A HREF=\"../ﾃﾞｨﾚｸﾄﾘ名/R%26copy.jpg\"><IMG SRC=\"../ﾃﾞｨﾚｸﾄﾘ名/R%26copy.jpg\" "
            u"WIDTH=200 HEIGHT=150 BORDER=0></A>");
  EXPECT_EQ(*MakeImageTag(u"2", u"say \"hi\".gif", {200, 150}),
            u"<A HREF=\"../say %22hi%22.gif\"><IMG SRC=\"../say %22hi%22.gif\" WIDTH=200 "
            u"HEIGHT=150 BORDER=0></A>");
  struct Case {
    Text name;
    Text written;
  };
  // The percent sign must itself be encoded: "a%20b.gif" left alone would be looked up as "a
  // b.gif". The name holding a NUL is put together from parts, because a text built from a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {u"a#1.gif", u"a%231.gif"},
      {u"why?.jpg", u"why%3F.jpg"},
      {u"100%.gif", u"100%25.gif"},
      {u"a%20b.gif", u"a%2520b.gif"},
      {u"line\nbreak.gif", u"line%0Abreak.gif"},
      {u"cr\rtab\t.gif", u"cr%0Dtab%09.gif"},
      {Text(u"nul") + u'\0' + u".gif", u"nul%00.gif"},
      {u"\x1F\x7F.gif", u"%1F%7F.gif"},
      {u"\u0085.gif", u"%C2%85.gif"},  // a control character above 127: its UTF-8 bytes
      {u"\u00A0.gif", u"\u00A0.gif"},  // a no-break space is no control character
      // A browser would decode character references into another name.
      {u"R&copy.jpg", u"R%26copy.jpg"},
      {u"x&amp;y.jpg", u"x%26amp;y.jpg"},
      {u"&lt;tag&gt;.gif", u"%26lt;tag%26gt;.gif"},
      {u"a&b.gif", u"a%26b.gif"},
      // A browser reads a backslash as a folder separator; on Windows it is
      // the separator and never in a name.
      {u"back\\slash.jpg", kPathSeparator == u'\\' ? u"back\\slash.jpg" : u"back%5Cslash.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*MakeImageTag(u"2", c.name, {200, 150}), u"<A HREF=\"../" + c.written +
                                                           u"\"><IMG SRC=\"../" + c.written +
                                                           u"\" WIDTH=200 HEIGHT=150 BORDER=0></A>")
        << ToUtf8(c.written);
  }
}

// No trimming and no reading as a number: "01" and "1.0" are not mode "1".
TEST(ImageTag, ModeTextsAreComparedExactly) {
  const Text others[] = {u" 1", u"1 ", u"01", u"1.0", u"4", u""};
  for (const Text& mode : others) {
    EXPECT_FALSE(ImagePrefix(mode).has_value()) << '[' << ToUtf8(mode) << ']';
    EXPECT_FALSE(MakeImageTag(mode, u"a.gif", {1, 1}).has_value()) << '[' << ToUtf8(mode) << ']';
    // Its line still comes, with the snippet as mode "0" writes it.
    EXPECT_EQ(ImageCopyLine(mode, u"a.gif", {200, 150}),
              u"\r\n" + *MakeImageTag(u"0", u"a.gif", {200, 150}));
  }
}

// Each line brings its own line break in front, so the caller only appends, and the joined text
// starts with a break and ends without one.
TEST(ImageTag, CopyTextJoinsLinesInDropOrder) {
  Text copy;
  copy += ImageCopyLine(u"0", u"a.gif", {200, 150});
  copy += ImageCopyLine(u"0", u"b.jpg", {150, 200});
  EXPECT_EQ(copy,
            u"\r\n<A HREF=\"a.gif\"><IMG SRC=\"a.gif\" WIDTH=200 HEIGHT=150 BORDER=0></A>"
            u"\r\n<A HREF=\"b.jpg\"><IMG SRC=\"b.jpg\" WIDTH=150 HEIGHT=200 BORDER=0></A>");
  EXPECT_EQ(ImageCopyLine(u"3", u"c.bmp", {1, 2}), u"\r\n<A HREF=\"../" + kDir +
                                                       u"c.bmp\"><IMG SRC=\"../" + kDir +
                                                       u"c.bmp\" WIDTH=1 HEIGHT=2 BORDER=0></A>");
}

}  // namespace
}  // namespace vimbo
