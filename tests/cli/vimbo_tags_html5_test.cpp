// vimbo-tags --html5 and --copy, run as a user runs them, on picture files
// made by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "fixtures.h"
#include "run_tags.h"

namespace {

using cli_tests::Result;

// Gives each test a fresh temporary folder that serves three ends: the pictures are put into it,
// the tool runs with it as its working folder, and the settings folder is named inside it.
// Relative names in the arguments therefore resolve to the test's own files, and the output can be
// compared byte for byte without a machine's paths in it.
class Html5Tags : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(files_.isValid()); }

  // The name may hold folders, as in "sub/x.gif": they are made first. A failed ASSERT here leaves
  // only this helper; the test that called it goes on.
  void Put(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    fixtures::WriteFile(path, bytes);
  }

  Result Tags(const QStringList& args, QProcessEnvironment env = {}) {
    // An empty environment stands for "none given" and becomes the system's, so a caller cannot
    // run the tool with a truly empty one.
    if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
    // Set last, so it wins over the caller's environment too. The tests here put nothing under
    // "config", so the settings of the person running them cannot change a result.
    env.insert("XDG_CONFIG_HOME", files_.filePath("config"));
    return cli_tests::RunTags(args, env, files_.path());
  }

  QTemporaryDir files_;
};

// Names the arguments of a failing case; the table loops would otherwise not tell which row broke.
std::string Shown(const QStringList& args) { return args.join(' ').toStdString(); }

// A lossless WebP's header: the 14-bit sides less one after the signature.
QByteArray LosslessWebp(int width, int height) {
  // Width less one fills bits 0 to 13 and height less one bits 14 to 27, so each side must lie
  // from 1 to 16384. For 300 by 200 that is 299 | 199 << 14 = 0x31C12B, written below as 2B C1 31
  // 00.
  const quint32 bits = quint32(width - 1) | quint32(height - 1) << 14;
  QByteArray chunk = QByteArray("\x2f", 1);
  for (int i = 0; i < 4; ++i) chunk += char((bits >> (8 * i)) & 0xFF);
  auto le32 = [](quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
  };
  // The chunk is 5 bytes, an odd number, and RIFF pads chunks to an even length: the zero byte is
  // added to the body but not counted in the chunk's own size.
  const QByteArray body = "WEBP" + QByteArray("VP8L") + le32(chunk.size()) + chunk + '\0';
  // The outer size counts what follows it: 4 + 4 + 4 + 5 + 1 = 18 bytes, in a file of 26.
  return "RIFF" + le32(body.size()) + body;
}

// Pictures by their content: the name's suffix neither admits nor keeps
// out; each at its own upright size, a tag a line, LF, the last one too.
TEST_F(Html5Tags, EveryPictureByItsContentAtItsOwnSize) {
  Put("a.gif", fixtures::Gif(640, 480));
  Put("png.jpg", fixtures::Encoded("png", 33, 17));
  // EXIF orientation 6 means a quarter turn, so the stored 64 by 48 is expected in the tag as 48
  // by 64.
  Put("photo", fixtures::WithExifOrientation(fixtures::Encoded("jpeg", 64, 48), 6));
  Put("b.BMP", fixtures::Encoded("bmp", 3, 5));
  Put("lossless.webp", LosslessWebp(300, 200));
  Put("notes.jpg", "not a picture");
  // Twenty bytes hold the PNG signature (8), the length and type of the first chunk (8) and the
  // width (4). The height is missing, so the file is known as a PNG but cannot be measured.
  Put("cut.png", fixtures::Encoded("png", 33, 17).left(20));
  // An open tag without its size: the two files below differ only in the attributes added to it. A
  // width in em depends on a font size, so it gives no number of pixels.
  const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
  Put("drawing.svg", svg + R"(width="120" height="40"/>)");
  Put("em.svg", svg + R"(width="3em" height="40"/>)");
  const Result run = Tags({"--html5", "a.gif", "png.jpg", "photo", "notes.jpg", "b.BMP",
                           "lossless.webp", "cut.png", "drawing.svg", "em.svg"});
  // The three files that fail leave no gap or empty line; the others keep the order of the
  // arguments.
  EXPECT_EQ(run.out,
            "<img src=\"a.gif\" width=\"640\" height=\"480\" alt=\"\">\n"
            "<img src=\"png.jpg\" width=\"33\" height=\"17\" alt=\"\">\n"
            "<img src=\"photo\" width=\"48\" height=\"64\" alt=\"\">\n"
            "<img src=\"b.BMP\" width=\"3\" height=\"5\" alt=\"\">\n"
            "<img src=\"lossless.webp\" width=\"300\" height=\"200\" alt=\"\">\n"
            "<img src=\"drawing.svg\" width=\"120\" height=\"40\" alt=\"\">\n");
  // One failed file is enough for status 1, although six tags were printed.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "vimbo-tags: 'notes.jpg': not a picture of a format vimbo-tags reads\n"
            "vimbo-tags: 'cut.png': damaged PNG picture (cut short)\n"
            "vimbo-tags: 'em.svg': damaged SVG picture: width in em\n");
}

TEST_F(Html5Tags, OptionsShapeEachTag) {
  // Wider than the 200x200 box, so the width decides: 640 becomes 200 and 480 becomes 150. The 100
  // by 50 picture below fits that box and stays; in a box of 1000x25 its height decides and it
  // becomes 50 by 25.
  Put("a.gif", fixtures::Gif(640, 480));
  Put("b.gif", fixtures::Gif(100, 50));
  Put("sub/x.gif", fixtures::Gif(10, 20));
  Put("other/x.gif", fixtures::Gif(30, 40));
  // Put for its folder: --base page needs a place to count from, and "page/../a.gif" passes
  // through it. The expected tags do not mention the file itself.
  Put("page/index.html", "");
  const struct {
    QStringList args;
    QByteArray out;
  } cases[] = {
      {{"--link", "a.gif"},
       "<a href=\"a.gif\"><img src=\"a.gif\" width=\"640\" height=\"480\" alt=\"\"></a>\n"},
      {{"--alt", "Tom & \"Jerry\" <3 'x'", "b.gif"},
       "<img src=\"b.gif\" width=\"100\" height=\"50\" "
       "alt=\"Tom &amp; &quot;Jerry&quot; &lt;3 'x'\">\n"},
      // The first picture is in the first view: only the others wait.
      {{"--lazy", "a.gif", "b.gif", "a.gif"},
       "<img src=\"a.gif\" width=\"640\" height=\"480\" alt=\"\">\n"
       "<img src=\"b.gif\" width=\"100\" height=\"50\" alt=\"\" loading=\"lazy\" "
       "decoding=\"async\">\n"
       "<img src=\"a.gif\" width=\"640\" height=\"480\" alt=\"\" loading=\"lazy\" "
       "decoding=\"async\">\n"},
      // Fitted into the box when larger, never enlarged.
      {{"--fit", "200x200", "a.gif", "b.gif"},
       "<img src=\"a.gif\" width=\"200\" height=\"150\" alt=\"\">\n"
       "<img src=\"b.gif\" width=\"100\" height=\"50\" alt=\"\">\n"},
      {{"--fit", "1000x25", "b.gif"}, "<img src=\"b.gif\" width=\"50\" height=\"25\" alt=\"\">\n"},
      // The path as given: two pictures of one name stay apart.
      {{"./sub/x.gif", "./other/x.gif"},
       "<img src=\"./sub/x.gif\" width=\"10\" height=\"20\" alt=\"\">\n"
       "<img src=\"./other/x.gif\" width=\"30\" height=\"40\" alt=\"\">\n"},
      {{"--base", "page", "--link", "sub/x.gif", "page/../a.gif"},
       "<a href=\"../sub/x.gif\"><img src=\"../sub/x.gif\" width=\"10\" height=\"20\" "
       "alt=\"\"></a>\n"
       "<a href=\"../a.gif\"><img src=\"../a.gif\" width=\"640\" height=\"480\" alt=\"\"></a>\n"},
      {{"--base", "./sub/", "sub/x.gif"},
       "<img src=\"x.gif\" width=\"10\" height=\"20\" alt=\"\">\n"},
  };
  for (const auto& c : cases) {
    const Result run = Tags(QStringList{"--html5"} + c.args);
    EXPECT_EQ(run.exitCode, 0) << Shown(c.args) << run.err.toStdString();
    EXPECT_EQ(run.out, c.out) << Shown(c.args);
  }
  // An absolute base and an absolute path meet the same way.
  const Result absolute =
      Tags({"--html5", "--base", files_.filePath("page"), files_.filePath("sub/x.gif")});
  // Both paths start with the temporary folder's name, which must drop out: one step up from
  // "page", then down into "sub".
  EXPECT_EQ(absolute.out, "<img src=\"../sub/x.gif\" width=\"10\" height=\"20\" alt=\"\">\n");
}

TEST_F(Html5Tags, AddressesAreUrlsABrowserFollows) {
  // Names are bytes, not QString, because one of them is not valid UTF-8. Blanks and the kanji
  // stay as they are, while characters with a meaning in an address or in HTML are
  // percent-encoded.
  const struct {
    QByteArray name;
    QByteArray address;
  } cases[] = {
      {"100%.gif", "100%25.gif"},
      {"a#1.gif", "a%231.gif"},
      {"why?.gif", "why%3F.gif"},
      {"say \"hi\".gif", "say %22hi%22.gif"},
      {"R&D.gif", "R%26D.gif"},
      {"back\\slash.gif", "back%5Cslash.gif"},
      {"tab\there.gif", "tab%09here.gif"},
      {"写真 1.gif", "写真 1.gif"},
      {"latin1-\xE9.gif", "latin1-%E9.gif"},  // not UTF-8: the byte itself
      {"c1-\xC2\x85.gif", "c1-%C2%85.gif"},
  };
  for (const auto& c : cases) {
    // By the name's bytes, through a list: an argument of QProcess is text.
    const std::string path = files_.path().toStdString() + "/" + c.name.toStdString();
    const QByteArray gif = fixtures::Gif(2, 3);
    // Put takes a QString and could not carry the lone byte E9, so the file is made by its raw
    // path.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(gif.constData(), 1, gif.size(), file);
    std::fclose(file);
    Put("list", c.name + "\n");
    const Result run = Tags({"--html5", "--link", "--files-from", "list"});
    // The same address must stand in the link and in the picture's source. An ampersand comes out
    // as %26, so no HTML entity is needed for it.
    EXPECT_EQ(run.out, "<a href=\"" + c.address + "\"><img src=\"" + c.address +
                           "\" width=\"2\" height=\"3\" alt=\"\"></a>\n")
        << c.address.toStdString();
  }
}

// @2x and @3x pictures in CSS pixels; with --srcset one tag for a picture
// and its denser forms, given or found beside it.
TEST_F(Html5Tags, DensePicturesAndSrcset) {
  Put("logo.gif", fixtures::Gif(121, 41));
  Put("logo@2x.gif", fixtures::Gif(242, 82));
  Put("logo@3x.gif", fixtures::Gif(363, 123));
  // 121 by 41 halved is 60.5 by 20.5, expected as 61 by 21.
  Put("icon@2x.gif", fixtures::Gif(121, 41));  // halves: rounded up
  Put("@2x.gif", fixtures::Gif(20, 20));       // no name before the mark
  Put("my pics/a,b.gif", fixtures::Gif(100, 100));
  Put("my pics/a,b@2x.gif", fixtures::Gif(200, 200));
  Put("big.gif", fixtures::Gif(1000, 500));
  Put("big@2x.gif", fixtures::Gif(2000, 1000));
  const struct {
    QStringList args;
    QByteArray out;
  } cases[] = {
      {{"logo@2x.gif", "logo@3x.gif", "icon@2x.gif", "@2x.gif"},
       "<img src=\"logo@2x.gif\" width=\"121\" height=\"41\" alt=\"\">\n"
       "<img src=\"logo@3x.gif\" width=\"121\" height=\"41\" alt=\"\">\n"
       "<img src=\"icon@2x.gif\" width=\"61\" height=\"21\" alt=\"\">\n"
       "<img src=\"@2x.gif\" width=\"20\" height=\"20\" alt=\"\">\n"},
      // Siblings beside the picture on disk.
      {{"--srcset", "logo.gif"},
       "<img src=\"logo.gif\" srcset=\"logo.gif 1x, logo@2x.gif 2x, logo@3x.gif 3x\" "
       "width=\"121\" height=\"41\" alt=\"\">\n"},
      // Given ones join the 1x picture where it stands.
      {{"--srcset", "--lazy", "logo@2x.gif", "big.gif", "logo.gif"},
       "<img src=\"big.gif\" srcset=\"big.gif 1x, big@2x.gif 2x\" width=\"1000\" height=\"500\" "
       "alt=\"\">\n"
       "<img src=\"logo.gif\" srcset=\"logo.gif 1x, logo@2x.gif 2x, logo@3x.gif 3x\" "
       "width=\"121\" height=\"41\" alt=\"\" loading=\"lazy\" decoding=\"async\">\n"},
      // Without its 1x picture a dense one stands alone.
      {{"--srcset", "icon@2x.gif"},
       "<img src=\"icon@2x.gif\" width=\"61\" height=\"21\" alt=\"\">\n"},
      {{"--srcset", "--fit", "200x200", "--link", "big.gif"},
       "<a href=\"big.gif\"><img src=\"big.gif\" srcset=\"big.gif 1x, big@2x.gif 2x\" "
       "width=\"200\" height=\"100\" alt=\"\"></a>\n"},
      // Blanks and commas part the candidates of a srcset: escaped there.
      {{"--srcset", "--base", "my pics", "my pics/a,b.gif"},
       "<img src=\"a,b.gif\" srcset=\"a%2Cb.gif 1x, a%2Cb@2x.gif 2x\" width=\"100\" "
       "height=\"100\" alt=\"\">\n"},
      {{"--srcset", "my pics/a,b.gif"},
       "<img src=\"my pics/a,b.gif\" srcset=\"my%20pics/a%2Cb.gif 1x, my%20pics/a%2Cb@2x.gif 2x\" "
       "width=\"100\" height=\"100\" alt=\"\">\n"},
  };
  for (const auto& c : cases) {
    const Result run = Tags(QStringList{"--html5"} + c.args);
    EXPECT_EQ(run.exitCode, 0) << Shown(c.args) << run.err.toStdString();
    EXPECT_EQ(run.out, c.out) << Shown(c.args);
  }
}

TEST_F(Html5Tags, BadCombinationsGetOneLineAndStatusTwo) {
  // The picture exists and is good, so a refusal below can come only from the options.
  Put("a.gif", fixtures::Gif(640, 480));
  const struct {
    QStringList args;
    QByteArray message;
  } cases[] = {
      {{"--link", "a.gif"}, "--link goes with --html5"},
      {{"--srcset", "--html5x", "a.gif"}, "unknown option '--html5x'"},
      {{"--alt", "x", "a.gif"}, "--alt goes with --html5"},
      {{"--html5", "--mode", "1", "a.gif"},
       "--mode gives the prefix of the other snippets, not of --html5 tags"},
      {{"--html5", "--code", "1", "2", "3"}, "--html5 goes with files, not with --code"},
      {{"--html5", "--fit", "200", "a.gif"},
       "--fit needs a box WxH of whole numbers from 1 to 65535, not '200'"},
      {{"--html5", "--fit", "0x10", "a.gif"},
       "--fit needs a box WxH of whole numbers from 1 to 65535, not '0x10'"},
      {{"--html5", "--fit", "10x-1", "a.gif"},
       "--fit needs a box WxH of whole numbers from 1 to 65535, not '10x-1'"},
      {{"--html5", "a.gif", "--alt"}, "--alt needs a text (\"\" for none)"},
      {{"--html5", "--alt", "x", "--alt", "y", "a.gif"}, "--alt given twice"},
      {{"--html5", "--base", "", "a.gif"}, "--base needs a folder"},
      {{"--html5"}, "no files given"},
      {{"--html5", "--copy"}, "no files given"},
  };
  // The arguments run as they stand, without --html5 put in front, since several cases are about
  // its absence.
  for (const auto& c : cases) {
    const Result run = Tags(c.args);
    EXPECT_EQ(run.exitCode, 2) << Shown(c.args);
    EXPECT_EQ(run.out, "") << Shown(c.args);
    // Comparing the whole text also proves that one problem is told even where a row holds two:
    // with "--srcset --html5x" the unknown option is named, not the missing --html5.
    EXPECT_EQ(run.err, "vimbo-tags: " + c.message + "; see vimbo-tags --help\n") << Shown(c.args);
  }
}

// Nowhere to copy to: the failure is told, and nothing is printed in
// place of the copy.
TEST_F(Html5Tags, CopyWithoutADisplayFails) {
  Put("a.gif", fixtures::Gif(640, 480));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both variables have to go: the machine running the tests may have a desktop, and then the copy
  // could succeed and overwrite its clipboard.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  // The three kinds of text that --copy can take: an HTML5 tag, a tag with a --mode prefix and a
  // colour code. All must fail alike.
  for (const QStringList& args :
       {QStringList{"--html5", "--copy", "a.gif"}, QStringList{"--copy", "--mode", "0", "a.gif"},
        QStringList{"--copy", "--code", "1", "2", "3"}}) {
    const Result run = Tags(args, env);
    EXPECT_EQ(run.exitCode, 1) << Shown(args);
    EXPECT_EQ(run.out, "") << Shown(args);
    EXPECT_EQ(run.err,
              "vimbo-tags: cannot copy to the clipboard: no display to copy to (neither "
              "WAYLAND_DISPLAY nor DISPLAY is set)\n")
        << Shown(args);
  }
  // No picture: the clipboard is not touched at all.
  const Result none = Tags({"--html5", "--copy", "gone.gif"}, env);
  // The display is still missing in this run, yet the messages do not speak of it: with no text
  // made, the tool stops before it looks for a clipboard.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err,
            "vimbo-tags: 'gone.gif': no such file\n"
            "vimbo-tags: nothing to copy; the clipboard is left as it was\n");
}

TEST_F(Html5Tags, HelpShowsTheProfile) {
  const Result help = Tags({"--help"});
  // Only these pieces are looked for, so the wording around them can change without breaking the
  // test.
  for (const char* part : {"--html5", "--link", "--alt TEXT", "--lazy", "--base DIR", "--fit WxH",
                           "--srcset", "--copy", "logo@2x.png 2x", "wl-copy"}) {
    EXPECT_TRUE(help.out.contains(part)) << part;
  }
}

}  // namespace
