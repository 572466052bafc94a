// Measuring picture files from their headers, on files written by the test.
#include "platform/posix/picture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "fixtures.h"

namespace vimbo::posix {
namespace {

using fixtures::Encoded;
using fixtures::Gif;

// A QString is already UTF-16, so its code units pass into Text unchanged, the Japanese file name
// in the cases below included.
Text FromQString(const QString& text) { return text.toStdU16String(); }

using PictureFiles = fixtures::PictureFolder;

// A pixel counts as 15 twips here: 640 by 480 pixels give 640 * 15 = 9600 by 480 * 15 = 7200. For
// orientations 5 to 8 the sides swap, so the same picture is expected 7200 wide and 9600 high.
TEST_F(PictureFiles, MeasuresFromTheHeaderInTwips) {
  const QByteArray jpeg = Encoded("jpeg", 640, 480);
  const QByteArray bmp = Encoded("bmp", 300, 210);
  struct Case {
    QString name;
    QByteArray bytes;
    // Expected size in twips as the picture is shown, after any turn by its orientation.
    float width, height;
  };
  // The 13 bytes kept of huge.gif are the signature and the screen descriptor, which already hold
  // both sides.
  const Case cases[] = {
      {"photo.jpg", jpeg, 9600, 7200},
      {"upright.jpeg", fixtures::WithExifOrientation(jpeg, 1), 9600, 7200},
      {"upside-down.jpg", fixtures::WithExifOrientation(jpeg, 3), 9600, 7200},
      // Every orientation that turns by a quarter is measured upright.
      {"phone5.jpg", fixtures::WithExifOrientation(jpeg, 5), 7200, 9600},
      {"phone6.jpg", fixtures::WithExifOrientation(jpeg, 6), 7200, 9600},
      {"phone7.jpg", fixtures::WithExifOrientation(jpeg, 7), 7200, 9600},
      {"phone8.jpg", fixtures::WithExifOrientation(jpeg, 8), 7200, 9600},
      // An XMP segment written before the Exif one.
      {"edited.jpg",
       fixtures::FromPictureBytes(picture_bytes::WithSegment(
           picture_bytes::WithExifOrientation(picture_bytes::Bytes(jpeg.begin(), jpeg.end()), 6),
           0xE1, picture_bytes::XmpBody())),
       7200, 9600},
      {"anim.gif", Gif(640, 480), 9600, 7200},
      {"c.bmp", bmp, 4500, 3150},
      {"top-down.bmp", fixtures::TopDown(bmp), 4500, 3150},
      {"gif-inside.jpg", Gif(20, 10), 300, 150},  // the content decides
      {"写真 1.JPG", jpeg, 9600, 7200},
      // Lying headers are measured as they stand: nothing is decoded.
      {"huge.jpg", fixtures::WithJpegSize(jpeg, 60000, 60000), 900000, 900000},
      {"huge.gif", Gif(65535, 65535).left(13), 983025, 983025},
  };
  for (const Case& c : cases) {
    const std::optional<PictureSize> picture = LoadPicture(FromQString(Put(c.name, c.bytes)));
    // Must stop the test on failure, as the lines below dereference the result.
    ASSERT_TRUE(picture.has_value()) << c.name.toStdString();
    // Exact comparison works: the sizes are whole numbers, and even 983025 is below 2^24, up to
    // which a float holds each one.
    EXPECT_EQ(picture->width, c.width) << c.name.toStdString();
    EXPECT_EQ(picture->height, c.height) << c.name.toStdString();
  }
}

// One bad side is enough to refuse a file. A negative BMP width is refused, while a top-down BMP
// is measured in the test above. short.gif ends after 8 bytes, with its width but before its
// height.
TEST_F(PictureFiles, RefusesWhatIsNoReadableJpegGifOrBmp) {
  QByteArray zeroWidthJpeg = fixtures::WithJpegSize(Encoded("jpeg", 8, 8), 0, 8);
  const struct {
    QString name;
    QByteArray bytes;
  } cases[] = {
      {"renamed-png.jpg", Encoded("png", 20, 20)},
      {"damaged.jpg", QByteArray::fromHex("ffd8ffe0") + "not a picture at all"},
      {"truncated.jpg", Encoded("jpeg", 64, 64).left(40)},
      {"zero.jpg", zeroWidthJpeg},
      {"zero-width.gif", Gif(0, 10)},
      {"zero-height.gif", Gif(10, 0)},
      {"short.gif", Gif(10, 10).left(8)},
      {"zero.bmp", fixtures::WithBmpSize(Encoded("bmp", 4, 4), 4, 0)},
      {"negative-width.bmp", fixtures::WithBmpSize(Encoded("bmp", 4, 4), -4, 4)},
      {"text.bmp", "just some words\n"},
      {"empty.gif", QByteArray()},
  };
  // Nothing is dereferenced here, so a failing case lets the remaining ones run.
  for (const auto& c : cases) {
    EXPECT_FALSE(LoadPicture(FromQString(Put(c.name, c.bytes)))) << c.name.toStdString();
  }
  EXPECT_FALSE(LoadPicture(FromQString(Path("missing.jpg"))));
  // Without the folder the next check would pass merely because the name is missing, hence the
  // assertion.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  EXPECT_FALSE(LoadPicture(FromQString(Path("folder.jpg"))));
  // A pipe is not opened for reading: that would wait for a writer.
  ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.jpg")).constData(), 0600), 0);
  EXPECT_FALSE(LoadPicture(FromQString(Path("pipe.jpg"))));
  // An empty path gives no picture either.
  EXPECT_FALSE(LoadPicture(Text()));
}

}  // namespace
}  // namespace vimbo::posix
