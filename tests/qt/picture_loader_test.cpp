#include "platform/qt/services/picture_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "fixtures.h"
#include "platform/qt/services/qt_text.h"

namespace vimbo::qt {
namespace {

using fixtures::Encoded;
using fixtures::Gif;

using PictureFiles = fixtures::PictureFolder;

TEST_F(PictureFiles, PreviewDecodesAtTheTargetSize) {
  const QByteArray jpeg = Encoded("jpeg", 640, 480);
  struct Case {
    QString name;
    QByteArray bytes;
    // The exact size to return, not a box to fit into. The cases keep the proportions by rounding:
    // 640 by 480 at a width of 133 would be 99.75 high, so 100, and 300 by 210 would be 93.1, so
    // 93.
    QSize target;
  };
  const Case cases[] = {
      {"photo.jpg", jpeg, {133, 100}},
      {"anim.gif", Gif(640, 480), {133, 100}},
      {"c.bmp", Encoded("bmp", 300, 210), {133, 93}},
      {"top-down.bmp", fixtures::TopDown(Encoded("bmp", 300, 210)), {133, 93}},
      {"small.jpg", Encoded("jpeg", 10, 8), {10, 8}},
  };
  for (const Case& c : cases) {
    const QImage image = DecodePreview(Put(c.name, c.bytes), c.target);
    EXPECT_EQ(image.size(), c.target) << c.name.toStdString();
  }
}

TEST_F(PictureFiles, PreviewIsTurnedAsTheMeasureSays) {
  // Stored 640 by 480, left half red: turned a quarter clockwise (6), the
  // red half is on top; a quarter the other way (8), at the bottom; behind
  // an XMP segment the orientation still counts.
  const QByteArray jpeg = Encoded("jpeg", 640, 480);
  const QByteArray edited = fixtures::FromPictureBytes(picture_bytes::WithSegment(
      picture_bytes::WithExifOrientation(picture_bytes::Bytes(jpeg.begin(), jpeg.end()), 6), 0xE1,
      picture_bytes::XmpBody()));
  const struct {
    QString name;
    QByteArray bytes;
    bool redOnTop;
  } cases[] = {
      {"phone.jpg", fixtures::WithExifOrientation(jpeg, 6), true},
      {"other-way.jpg", fixtures::WithExifOrientation(jpeg, 8), false},
      {"edited.jpg", edited, true},
  };
  for (const auto& c : cases) {
    // The target is given as the picture is seen, upright: 100 by 133, although the file stores
    // the wide side first.
    const QImage image = DecodePreview(Put(c.name, c.bytes), {100, 133});
    ASSERT_EQ(image.size(), QSize(100, 133)) << c.name.toStdString();
    // The colours meet near row 66 of 133, so rows 10 and 123 lie well inside their halves. The
    // loose bounds of 200 and 60 leave room for JPEG loss and scaling.
    const QColor red = image.pixelColor(50, c.redOnTop ? 10 : 123);
    const QColor blue = image.pixelColor(50, c.redOnTop ? 123 : 10);
    EXPECT_GT(red.red(), 200) << c.name.toStdString();
    EXPECT_LT(red.blue(), 60) << c.name.toStdString();
    EXPECT_GT(blue.blue(), 200) << c.name.toStdString();
    EXPECT_LT(blue.red(), 60) << c.name.toStdString();
  }
}

TEST_F(PictureFiles, PreviewRefusesHugeDamagedAndForeignPictures) {
  const QByteArray jpeg = Encoded("jpeg", 64, 64);
  // An eighth of 60000 is 7500, and 7500 * 7500 pixels of 4 bytes make 225 million bytes, the 215
  // MB below. For 30000 it is 3750 a side and about 54 MB, so that case has to be refused for its
  // stored size instead.
  const struct {
    QString name;
    QByteArray bytes;
  } cases[] = {
      // Even decoded at an eighth, these would need about 215 and 95 MB.
      {"huge.jpg", fixtures::WithJpegSize(jpeg, 60000, 60000)},
      {"large.jpg", fixtures::WithJpegSize(jpeg, 40000, 40000)},
      // Within the allocation limit at an eighth, but 900 megapixels as
      // stored: a progressive one would hold them all while decoding.
      {"lying.jpg", fixtures::WithJpegSize(jpeg, 30000, 30000)},
      {"huge.bmp", fixtures::WithBmpSize(Encoded("bmp", 4, 4), 60000, 60000)},
      {"huge.gif", Gif(65535, 65535)},
      {"renamed-png.jpg", Encoded("png", 20, 20)},
      {"damaged.jpg", QByteArray::fromHex("ffd8ffe0") + "not a picture at all"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(DecodePreview(Put(c.name, c.bytes), {133, 133}).isNull()) << c.name.toStdString();
  }
  // This file is sound, so the two refusals that follow can come only from the target: one side of
  // zero, then sides far too large.
  const QString good = Put("good.jpg", jpeg);
  EXPECT_TRUE(DecodePreview(good, {0, 10}).isNull());
  EXPECT_TRUE(DecodePreview(good, {100000, 100000}).isNull());
  EXPECT_TRUE(DecodePreview(Path("missing.jpg"), {10, 10}).isNull());
  EXPECT_TRUE(DecodePreview(QString(), {10, 10}).isNull());
}

}  // namespace
}  // namespace vimbo::qt
