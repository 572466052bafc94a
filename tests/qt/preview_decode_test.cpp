// Previews of bitmaps, GIFs and progressive JPEGs, shrunk while they are
// read, against the toolkit's full decode scaled smoothly to the same size.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/progressive_jpeg.h"
#include "fixtures.h"
#include "platform/qt/services/picture_loader.h"
#include "preview_pictures.h"

namespace vimbo::qt {
namespace {

using pictures::BmpKind;
using pictures::GifFrame;
using pictures::JpegKind;
using pictures::JpegScan;
using pictures::JpegSpace;

struct Difference {
  double mean = 0;
  int most = 0;
};

// Channel by channel, premultiplied, so transparent pixels of any colour
// compare equal.
Difference Compare(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  Difference d;
  long long sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      for (const int shift : {0, 8, 16, 24}) {
        const int delta = std::abs(int((p[col] >> shift) & 0xFF) - int((q[col] >> shift) & 0xFF));
        sum += delta;
        d.most = std::max(d.most, delta);
      }
    }
  }
  d.mean = double(sum) / (4.0 * x.width() * x.height());
  return d;
}

class Previews : public ::testing::Test {
 protected:
  QString Put(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    fixtures::WriteFile(path, bytes);
    return path;
  }

  // The whole picture decoded by the toolkit, then scaled smoothly in full
  // colour (an indexed picture scaled as it is would come back dithered).
  static QImage Reference(const QString& path, QSize target) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage full = reader.read();
    EXPECT_FALSE(full.isNull()) << path.toStdString() << ": " << reader.errorString().toStdString();
    return full.convertToFormat(QImage::Format_ARGB32)
        .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }

  // Both average the area each pixel covers; they differ in rounding at
  // the edges of an area, and for 5- and 6-bit channels, which the toolkit
  // widens to at most 248 or 252 where the preview reaches 255.
  static void ExpectClose(const QImage& preview, const QImage& reference, const std::string& name,
                          double meanTolerance = 1.5) {
    ASSERT_FALSE(preview.isNull()) << name;
    ASSERT_EQ(preview.size(), reference.size()) << name;
    const Difference d = Compare(preview, reference);
    EXPECT_LT(d.mean, meanTolerance) << name;
    EXPECT_LE(d.most, 48) << name;
  }

  QTemporaryDir dir_;
};

TEST_F(Previews, EveryBitmapKindLooksAsTheFullDecode) {
  const auto indexed = [](int bits) { return pictures::Indexed(301, 211, 1 << bits); };
  const pictures::Picture coloured = pictures::Coloured(301, 211);
  const pictures::Picture translucent = pictures::Coloured(301, 211, true);
  const std::array<std::uint32_t, 4> rgb565{0xF800, 0x07E0, 0x001F, 0};
  const std::array<std::uint32_t, 4> bgra{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  struct Case {
    const char* name;
    pictures::Picture picture;
    BmpKind kind;
    double meanTolerance = 1.5;
  };
  const Case cases[] = {
      {"core 1 bit", indexed(1), {.headerSize = 12, .bits = 1}},
      {"core 4 bits", indexed(4), {.headerSize = 12, .bits = 4}},
      {"core 8 bits", indexed(8), {.headerSize = 12, .bits = 8}},
      {"core 24 bits", coloured, {.headerSize = 12, .bits = 24}},
      {"1 bit", indexed(1), {.bits = 1}},
      {"4 bits", indexed(4), {.bits = 4}},
      {"8 bits", indexed(8), {.bits = 8}},
      {"8 bits, 20 colours used", pictures::Indexed(301, 211, 20), {.bits = 8, .coloursUsed = 20}},
      {"16 bits 555", coloured, {.bits = 16}, 4},
      {"16 bits 565", coloured, {.bits = 16, .compression = 3, .masks = rgb565}, 4},
      {"24 bits", coloured, {.bits = 24}},
      {"32 bits", coloured, {.bits = 32}},
      {"RLE8", indexed(8), {.bits = 8, .compression = 1}},
      {"RLE4", indexed(4), {.bits = 4, .compression = 2}},
      {"top-down 8 bits", indexed(8), {.bits = 8, .topDown = true}},
      {"top-down 24 bits", coloured, {.bits = 24, .topDown = true}},
      {"top-down RLE8", indexed(8), {.bits = 8, .compression = 1, .topDown = true}},
      {"OS/2 64-byte 24 bits", coloured, {.headerSize = 64, .bits = 24}},
      {"V4 565", coloured, {.headerSize = 108, .bits = 16, .compression = 3, .masks = rgb565}, 4},
      {"V4 alpha", translucent, {.headerSize = 108, .bits = 32, .compression = 3, .masks = bgra}},
      {"V5 8 bits", indexed(8), {.headerSize = 124, .bits = 8}},
      {"V5 alpha", translucent, {.headerSize = 124, .bits = 32, .compression = 3, .masks = bgra}},
      {"V5 24 bits", coloured, {.headerSize = 124, .bits = 24}},
  };
  for (const Case& c : cases) {
    const QString path = Put("p.bmp", pictures::Bmp(c.picture, c.kind));
    for (const QSize target : {QSize(133, 93), QSize(40, 133), QSize(1, 1)}) {
      ExpectClose(DecodePreview(path, target), Reference(path, target),
                  std::string(c.name) + " at " + std::to_string(target.width()), c.meanTolerance);
    }
  }
}

TEST_F(Previews, IndexedPicturesKeepTheirColours) {
  // Shrunk in their own format, indexed pictures came out dithered to a
  // fixed palette, two-colour ones in black and white.
  pictures::Picture twoColours = pictures::Indexed(300, 200, 2);
  twoColours.palette = {qRgb(30, 40, 90), qRgb(127, 97, 241)};
  std::fill(twoColours.indices.begin(), twoColours.indices.end(), 1);
  pictures::Picture orange = pictures::Indexed(300, 200, 256);
  orange.palette[200] = qRgb(255, 128, 0);
  std::fill(orange.indices.begin(), orange.indices.end(), 200);
  const QString mono = Put("mono.bmp", pictures::Bmp(twoColours, {.bits = 1}));
  const QString eight = Put("eight.bmp", pictures::Bmp(orange, {.bits = 8}));
  const QString gif = Put("orange.gif", pictures::Gif(orange, 300, 200, 0, {GifFrame{}}));
  EXPECT_EQ(DecodePreview(mono, {133, 89}).pixel(60, 40), qRgb(127, 97, 241));
  EXPECT_EQ(DecodePreview(eight, {133, 89}).pixel(60, 40), qRgb(255, 128, 0));
  EXPECT_EQ(DecodePreview(gif, {133, 89}).pixel(60, 40), qRgb(255, 128, 0));
}

TEST_F(Previews, SmallPicturesAreScaledUpAsBefore) {
  const QString bmp = Put("tiny.bmp", pictures::Bmp(pictures::Coloured(5, 3), {.bits = 24}));
  ExpectClose(DecodePreview(bmp, {133, 93}), Reference(bmp, {133, 93}), "tiny.bmp");
  const QString gif =
      Put("tiny.gif", pictures::Gif(pictures::Indexed(4, 40, 16), 4, 40, 0, {GifFrame{}}));
  ExpectClose(DecodePreview(gif, {20, 20}), Reference(gif, {20, 20}), "tiny.gif");
}

TEST_F(Previews, BitmapKindsTheToolkitMisreadsAreShownRight) {
  // Headers of 52 and 56 bytes carry the masks themselves; the toolkit reads
  // them as the old 12-byte kind and shows nothing sensible.
  const pictures::Picture translucent = pictures::Coloured(301, 211, true);
  const std::array<std::uint32_t, 4> bgra{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const QString v4 = Put(
      "v4.bmp",
      pictures::Bmp(translucent, {.headerSize = 108, .bits = 32, .compression = 3, .masks = bgra}));
  const QString v3 = Put(
      "v3.bmp",
      pictures::Bmp(translucent, {.headerSize = 56, .bits = 32, .compression = 3, .masks = bgra}));
  ExpectClose(DecodePreview(v3, {133, 93}), Reference(v4, {133, 93}), "56-byte header");
  const QString v2 = Put(
      "v2.bmp",
      pictures::Bmp(
          pictures::Coloured(301, 211),
          {.headerSize = 52, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}}));
  const QString v4opaque = Put(
      "v4-565.bmp",
      pictures::Bmp(
          pictures::Coloured(301, 211),
          {.headerSize = 108, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}}));
  ExpectClose(DecodePreview(v2, {133, 93}), Reference(v4opaque, {133, 93}), "52-byte header", 4);

  // Channels wider than 8 bits: the toolkit shows them black.
  const pictures::Picture coloured = pictures::Coloured(301, 211);
  const QString wide = Put(
      "10-10-10.bmp", pictures::Bmp(coloured, {.bits = 32,
                                               .compression = 3,
                                               .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0}}));
  const QString plain = Put("24.bmp", pictures::Bmp(coloured, {.bits = 24}));
  ExpectClose(DecodePreview(wide, {133, 93}), Reference(plain, {133, 93}), "10-10-10");

  // Full 5- and 6-bit channels are full white.
  pictures::Picture white = pictures::Coloured(30, 20);
  std::fill(white.colours.begin(), white.colours.end(), qRgb(255, 255, 255));
  const QString w565 = Put(
      "white.bmp",
      pictures::Bmp(white, {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}}));
  EXPECT_EQ(DecodePreview(w565, {15, 10}).pixel(7, 5), qRgb(255, 255, 255));
}

TEST_F(Previews, AnUnsetAlphaByteLeavesAPlainBitmapOpaque) {
  // Writers of 32-bit bitmaps with the short header leave the fourth byte 0.
  const QString path = Put("p.bmp", pictures::Bmp(pictures::Coloured(64, 48, true), {.bits = 32}));
  const QImage preview = DecodePreview(path, {32, 24});
  ASSERT_FALSE(preview.isNull());
  EXPECT_FALSE(preview.hasAlphaChannel());
  EXPECT_EQ(qAlpha(preview.pixel(31, 12)), 255);
}

TEST_F(Previews, EveryGifKindLooksAsTheFullDecode) {
  const pictures::Picture picture = pictures::Indexed(301, 211, 64);
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<GifFrame> frames;
  };
  const Case cases[] = {
      {"plain", 301, 211, {GifFrame{}}},
      {"interlaced", 301, 211, {GifFrame{.interlaced = true}}},
      {"local palette", 301, 211, {GifFrame{.localPalette = true}}},
      {"transparent", 301, 211, {GifFrame{.transparent = 5}}},
      // The first frame is what is shown.
      {"animated", 301, 211, {GifFrame{}, GifFrame{.interlaced = true}}},
      // A frame smaller than the screen lies on the background colour, or
      // on transparency.
      {"offset frame", 400, 300, {GifFrame{.left = 60, .top = 40}}},
      {"offset transparent", 400, 300, {GifFrame{.left = 60, .top = 40, .transparent = 3}}},
      {"frame past the screen", 350, 240, {GifFrame{.left = 100, .top = 80}}},
  };
  for (const Case& c : cases) {
    const QString path =
        Put("p.gif", pictures::Gif(picture, c.screenWidth, c.screenHeight, 7, c.frames));
    for (const QSize target : {QSize(133, 93), QSize(17, 133)}) {
      ExpectClose(DecodePreview(path, target), Reference(path, target),
                  std::string(c.name) + " at " + std::to_string(target.width()));
    }
  }
}

TEST_F(Previews, DamagedBitmapsAndGifs) {
  const QByteArray bmp = pictures::Bmp(pictures::Coloured(64, 48), {.bits = 24});
  const QByteArray indexed = pictures::Bmp(pictures::Indexed(8, 8, 256), {.bits = 8});
  const QByteArray gif = pictures::Gif(pictures::Indexed(64, 48, 16), 64, 48, 0, {GifFrame{}});
  // Cut inside the pixels: the rows that are there are shown, the rest is
  // empty.
  const QImage half = DecodePreview(Put("half.bmp", bmp.left(54 + 24 * 192)), {64, 48});
  ASSERT_FALSE(half.isNull());
  EXPECT_EQ(half.pixel(10, 0), qRgb(0, 0, 0));
  EXPECT_EQ(half.pixel(10, 47), Reference(Put("whole.bmp", bmp), {64, 48}).pixel(10, 47));
  const QImage cutGif = DecodePreview(Put("cut.gif", gif.left(gif.size() / 2)), {64, 48});
  EXPECT_FALSE(cutGif.isNull());

  const struct {
    const char* name;
    QByteArray bytes;
  } refused[] = {
      {"headers only.bmp", bmp.left(54)},
      {"cut palette.bmp", indexed.left(300)},
      {"too many colours.bmp", QByteArray(indexed).replace(46, 4, "\x01\x02\0\0", 4)},
      {"zero height.bmp", fixtures::WithBmpSize(bmp, 64, 0)},
      {"no frame.gif", gif.left(13 + 48) + ";"},
      {"header only.gif", gif.left(13)},
  };
  for (const auto& c : refused) {
    EXPECT_TRUE(DecodePreview(Put(c.name, c.bytes), {32, 24}).isNull()) << c.name;
  }
}

// Twenty megapixels decoded whole take 80 MB, over the allocation limit:
// these got no preview while decoders held the whole picture.
TEST_F(Previews, TwentyMegapixelPicturesGetAPreview) {
  // A 1 by 1 frame on a 5000 by 4000 screen: all background (red).
  const QImage gif = DecodePreview(Put("screen.gif", fixtures::Gif(5000, 4000)), {133, 106});
  ASSERT_FALSE(gif.isNull());
  EXPECT_EQ(gif.pixel(100, 100), qRgb(255, 0, 0));

  // A 24-bit bitmap of 5000 by 4000 (60 MB, left sparse but for its bottom
  // rows, which are blue).
  const QByteArray head = pictures::Bmp(pictures::Coloured(1, 1), {.bits = 24}).left(54);
  const QString path = dir_.filePath("big.bmp");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(fixtures::WithBmpSize(head, 5000, 4000));
  const QByteArray blueRow = QByteArray("\xFF\0\0", 3).repeated(5000);
  for (int row = 0; row < 100; ++row) file.write(blueRow);
  ASSERT_TRUE(file.resize(54 + qint64{15000} * 4000));
  file.close();
  const QImage bmp = DecodePreview(path, {133, 106});
  ASSERT_FALSE(bmp.isNull());
  EXPECT_EQ(bmp.pixel(60, 105), qRgb(0, 0, 255));
  EXPECT_EQ(bmp.pixel(60, 10), qRgb(0, 0, 0));
}

// A photograph's worth of detail: gradients, a pattern finer than a block
// and larger shapes.
QImage Photo(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int fine = (x / 3 + y / 5) % 2 != 0 ? 40 : 0;
      const int disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                               height * height / 9
                           ? 90
                           : 0;
      row[x] = qRgb(std::min(255, x * 200 / width + fine), std::min(255, y * 200 / height + disc),
                    std::min(255, 60 + fine + disc));
    }
  }
  return image;
}

// The DC scans of each kind of script libjpeg writes and decoders read.
struct JpegCase {
  const char* name;
  JpegKind kind;
  // A block's average ink times its average black is not the average of
  // ink times black: CMYK previews stray a little further.
  double meanTolerance = 2;
};

const std::vector<JpegScan> kEveryDcRefined = {
    {{0, 1, 2}, 0, 0, 0, 3}, {{0}, 1, 63, 0, 0}, {{0, 1, 2}, 0, 0, 3, 2}, {{1}, 1, 63, 0, 0},
    {{0, 1, 2}, 0, 0, 2, 1}, {{2}, 1, 63, 0, 0}, {{0, 1, 2}, 0, 0, 1, 0},
};
// Each component's DC in scans of its own, refined one at a time too.
const std::vector<JpegScan> kDcApart = {
    {{2}, 0, 0, 0, 1},  {{0}, 0, 0, 0, 1}, {{0}, 1, 63, 0, 0}, {{1}, 0, 0, 0, 0},
    {{1}, 1, 63, 0, 0}, {{0}, 0, 0, 1, 0}, {{2}, 1, 63, 0, 0}, {{2}, 0, 0, 1, 0},
};

std::vector<JpegCase> JpegCases() {
  return {
      {"grey", {.space = JpegSpace::kGrey}},
      {"4:4:4", {}},
      {"4:2:0", {.sampling = {{2, 2}}}},
      {"4:2:2", {.sampling = {{2, 1}}}},
      {"4:4:0", {.sampling = {{1, 2}}}},
      {"Adobe RGB", {.space = JpegSpace::kAdobeRgb}},
      {"Adobe CMYK", {.space = JpegSpace::kAdobeCmyk}, 4},
      {"YCCK", {.space = JpegSpace::kYcck}, 4},
      {"YCCK 4:2:0", {.space = JpegSpace::kYcck, .sampling = {{2, 2}, {1, 1}, {1, 1}, {2, 2}}}, 4},
      {"restarts", {.restartInterval = 5}},
      {"restarts 4:2:0", {.sampling = {{2, 2}}, .restartInterval = 3}},
      {"DC refined three times", {.scans = kEveryDcRefined}},
      {"DC refined, restarts",
       {.sampling = {{2, 2}}, .restartInterval = 2, .scans = kEveryDcRefined}},
      {"DC scans apart", {.scans = kDcApart}},
      {"DC scans apart 4:2:0", {.sampling = {{2, 2}}, .restartInterval = 4, .scans = kDcApart}},
  };
}

// The eighth-size picture from the DC scans alone.
QImage DcPicture(const QByteArray& jpeg) {
  const ReadBytesAt read = ReadBytesOf({reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                        static_cast<std::size_t>(jpeg.size())});
  ProgressiveJpegDcReader reader(read);
  if (!reader.Layout()) return QImage();
  QImage image(reader.Layout()->DcWidth(), reader.Layout()->DcHeight(), QImage::Format_RGB32);
  const bool whole = reader.ReadRows([&image](int y, std::span<const std::uint32_t> row) {
    std::memcpy(image.scanLine(y), row.data(), row.size() * 4);
  });
  return whole ? image : QImage();
}

// Chroma detail in bands and bits of its own: runs of empty blocks and
// refinements that cross them.
const std::vector<JpegScan> kAcInBands = {
    {{0, 1, 2}, 0, 0, 0, 0}, {{1}, 1, 5, 0, 2},  {{2}, 1, 2, 0, 0},  {{1}, 6, 63, 0, 2},
    {{0}, 1, 63, 0, 1},      {{1}, 1, 63, 2, 1}, {{2}, 3, 63, 0, 1}, {{1}, 1, 63, 1, 0},
    {{2}, 3, 63, 1, 0},      {{0}, 1, 63, 1, 0},
};

TEST_F(Previews, DcScansGiveTheDecodersEighthSizePicture) {
  // Every sampling, on sides that are small, thin and no multiple of a
  // unit of blocks. libjpeg's eighth shows a component at half or a
  // quarter of the picture's resolution on both axes at 2 or 4 pixels a
  // block side, from its lowest frequencies too; any other at one pixel a
  // block, its DC; then repeats them to the picture's size.
  std::vector<JpegCase> cases = JpegCases();
  const std::vector<JpegCase> samplings = {
      {"4:1:1", {.sampling = {{4, 1}}}},
      {"1 by 4", {.sampling = {{1, 4}}}},
      {"4 by 2", {.sampling = {{4, 2}}}},
      {"2 by 4", {.sampling = {{2, 4}}}},
      {"3 by 1", {.sampling = {{3, 1}}}},
      {"3 by 2", {.sampling = {{3, 2}}}},
      {"4 by 4, DC scans apart", {.sampling = {{4, 4}}, .scans = kDcApart}},
      {"4 by 4 and 2 by 2", {.sampling = {{4, 4}, {2, 2}, {1, 1}}, .scans = kDcApart}},
      {"chroma 2 by 1 and 1 by 1", {.sampling = {{2, 2}, {2, 1}, {1, 1}}}},
      {"4:2:0 detail in bands", {.sampling = {{2, 2}}, .scans = kAcInBands}},
      {"4:2:0 detail in bands, restarts",
       {.sampling = {{2, 2}}, .restartInterval = 7, .scans = kAcInBands}},
      {"4 by 2 detail in bands, restarts",
       {.sampling = {{4, 2}}, .restartInterval = 1, .scans = kAcInBands}},
      {"Adobe RGB 4:2:0", {.space = JpegSpace::kAdobeRgb, .sampling = {{2, 2}}}},
      {"Adobe CMYK 4:2:0",
       {.space = JpegSpace::kAdobeCmyk, .sampling = {{2, 2}, {1, 1}, {1, 1}, {2, 2}}}},
      {"4:2:0 at quality 100", {.sampling = {{2, 2}}, .quality = 100}},
      {"4:2:0 at quality 5", {.sampling = {{2, 2}}, .quality = 5}},
  };
  cases.insert(cases.end(), samplings.begin(), samplings.end());
  const QSize sizes[] = {{203, 157}, {64, 8},  {1, 1},   {7, 5},   {9, 17},  {17, 9},
                         {1, 203},   {203, 1}, {130, 9}, {9, 130}, {37, 29}, {65, 33}};
  for (const JpegCase& c : cases) {
    for (const QSize size : sizes) {
      const std::string name = std::string(c.name) + " at " + std::to_string(size.width()) + "x" +
                               std::to_string(size.height());
      const QByteArray jpeg = pictures::Jpeg(Photo(size.width(), size.height()), c.kind);
      const QImage expected = pictures::JpegEighth(jpeg);
      ASSERT_FALSE(expected.isNull()) << name;
      const QImage dc = DcPicture(jpeg);
      ASSERT_EQ(dc.size(), expected.size()) << name;
      EXPECT_EQ(Compare(dc, expected).most, 0) << name;
    }
  }
}

TEST_F(Previews, ProgressiveJpegsLookAsTheFullDecode) {
  for (const JpegCase& c : JpegCases()) {
    // Sides that are no multiple of a block or of a unit of blocks.
    const QString path = Put("p.jpg", pictures::Jpeg(Photo(1203, 917), c.kind));
    const QImage full = QImageReader(path).read();
    for (const QSize target : {QSize(133, 101), QSize(40, 114), QSize(1, 1)}) {
      ExpectClose(DecodePreview(path, target),
                  full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                  std::string(c.name) + " at " + std::to_string(target.width()), c.meanTolerance);
    }
  }
}

TEST_F(Previews, TurnedProgressiveJpegsAreShownUpright) {
  const QByteArray jpeg = pictures::Jpeg(Photo(1203, 917), {.sampling = {{2, 2}}});
  for (const int orientation : {3, 6, 8}) {
    const QString path = Put("turned.jpg", fixtures::WithExifOrientation(jpeg, orientation));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage upright =
        reader.read().scaled(QSize(101, 133), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize target = orientation == 3 ? QSize(133, 101) : QSize(101, 133);
    ExpectClose(DecodePreview(path, target),
                orientation == 3 ? Reference(path, target).mirrored(true, true) : upright,
                "orientation " + std::to_string(orientation), 2);
  }
}

// Where each segment of a JPEG starts (its marker), in file order.
std::vector<std::pair<std::uint8_t, int>> Segments(const QByteArray& jpeg) {
  std::vector<std::pair<std::uint8_t, int>> found;
  const auto byte = [&jpeg](int at) { return static_cast<std::uint8_t>(jpeg[at]); };
  for (int at = 2; at + 1 < jpeg.size();) {
    const std::uint8_t code = byte(at + 1);
    if (byte(at) != 0xFF || code == 0 || code == 0xFF || (code >= 0xD0 && code <= 0xD7)) {
      ++at;
      continue;
    }
    found.emplace_back(code, at);
    if (code == 0xD9) break;
    at += 2 + (byte(at + 2) << 8 | byte(at + 3));
  }
  return found;
}

int Nth(const QByteArray& jpeg, std::uint8_t code, int n) {
  for (const auto& [marker, at] : Segments(jpeg)) {
    if (marker == code && n-- == 0) return at;
  }
  ADD_FAILURE() << "no such segment";
  return 0;
}

TEST_F(Previews, DamagedProgressiveJpegsShowWhatTheDecoderShows) {
  // libjpeg's usual script: the DC of all components first, then finer
  // detail, the DC refined in the seventh of ten scans.
  const QByteArray jpeg = pictures::Jpeg(Photo(1203, 917), {.sampling = {{2, 2}}});
  const QByteArray restarts =
      pictures::Jpeg(Photo(1203, 917), {.sampling = {{2, 2}}, .restartInterval = 3});
  const int firstScan = Nth(jpeg, 0xDA, 0);
  const int secondScan = Nth(jpeg, 0xDA, 1);
  const int secondTable = Nth(jpeg, 0xC4, 2);
  // Restart markers of the first scan; the tenth is taken out or renumbered.
  std::vector<int> rst;
  const int restartsEnd = Nth(restarts, 0xDA, 1);
  for (int at = Nth(restarts, 0xDA, 0); at < restartsEnd; ++at) {
    if (restarts[at] == '\xFF' && (restarts[at + 1] & 0xF8) == 0xD0) rst.push_back(at);
  }
  ASSERT_GT(rst.size(), 20u);
  QByteArray renumbered = restarts;
  renumbered[rst[10] + 1] = static_cast<char>(0xD0 + ((renumbered[rst[10] + 1] + 3) & 7));
  QByteArray badAcTable = jpeg;
  badAcTable[secondScan + 6] = static_cast<char>((badAcTable[secondScan + 6] & 0xF0) | 3);
  QByteArray garbled = jpeg;
  for (int at = firstScan + 300; at < firstScan + 340; ++at) garbled[at] = '\x5A';

  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      // Cut: the blocks the file reaches show, the rest is mid grey.
      {"cut in the first scan", jpeg.left((firstScan + secondTable) / 2)},
      {"cut after the first scan's header", jpeg.left(firstScan + 14)},
      {"cut in finer detail", jpeg.left(Nth(jpeg, 0xDA, 3) + 200)},
      {"cut before the DC is refined", jpeg.left(Nth(jpeg, 0xDA, 6))},
      {"restart marker missing", restarts.left(rst[10]) + restarts.mid(rst[10] + 2)},
      {"restart marker misnumbered", renumbered},
      {"garbled DC codes", garbled},
      // What the decoder refuses gives no preview either.
      {"no DC table", jpeg.left(Nth(jpeg, 0xC4, 0)) + jpeg.mid(firstScan)},
      {"undefined table in a later scan", badAcTable},
      {"cut in a later table", jpeg.left(secondTable + 10)},
      {"second start of image", jpeg.left(secondTable) + "\xFF\xD8" + jpeg.mid(secondTable)},
  };
  for (const auto& c : cases) {
    const QString path = Put("damaged.jpg", c.bytes);
    const QImage preview = DecodePreview(path, {133, 101});
    QImageReader reader(path);
    const QImage full = reader.read();
    ASSERT_EQ(preview.isNull(), full.isNull()) << c.name;
    // Decided by the DC scans, not left to the full decode.
    EXPECT_EQ(DcPicture(c.bytes).isNull(), full.isNull()) << c.name;
    if (full.isNull()) continue;
    ExpectClose(preview, full.scaled(133, 101, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                c.name, 2);
  }
  // A file cut inside its first scan shows its top and mid grey below.
  const QImage cut = DecodePreview(Put("cut.jpg", jpeg.left(firstScan + 400)), {133, 101});
  ASSERT_FALSE(cut.isNull());
  EXPECT_EQ(cut.pixel(60, 100), qRgb(128, 128, 128));
  EXPECT_NE(cut.pixel(3, 0), qRgb(128, 128, 128));
}

}  // namespace
}  // namespace vimbo::qt
