// The core header reader against Qt's decoders: on every sample picture and
// damaged form of it, the size the reader gives is the size of the picture
// that Qt decodes (turned upright), or the reader refuses the file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "core/picture_header.h"
#include "picture_corpus.h"

namespace vimbo::qt {
namespace {

struct QtView {
  QByteArray format;
  QSize header;   // what the reader's header gives, turned upright
  QSize decoded;  // the whole decoded picture, turned upright
};

QtView AskQt(const picture_bytes::Bytes& bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QtView view;
  view.format = QImageReader::imageFormat(&buffer);
  {
    QImageReader reader(&buffer, view.format);
    QSize size = reader.size();
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
    view.header = size;
  }
  buffer.seek(0);
  QImageReader reader(&buffer, view.format);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (!image.isNull()) view.decoded = image.size();
  return view;
}

bool IsJpeg(const picture_bytes::Bytes& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// The bitmap info header sizes that bitmaps are written with; Qt reads a
// header of another size in a way of its own.
bool KnownBmpInfoSize(const picture_bytes::Bytes& bytes) {
  if (bytes.size() < 18) return false;
  const std::uint32_t size = bytes[14] | bytes[15] << 8 | bytes[16] << 16 | bytes[17] << 24;
  return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 ||
         size == 108 || size == 124;
}

TEST(HeaderReaderAgainstQt, SizesAgreeOnEverySampleAndDamagedPicture) {
  int measured = 0, decoded = 0;
  for (const picture_bytes::NamedPicture& p : picture_bytes::SampleAndMutatedPictures()) {
    const std::optional<PictureHeader> header = ReadPictureHeader(p.bytes);
    const QtView qt = AskQt(p.bytes);
    QSize core;
    if (header) core = QSize(header->Upright().width, header->Upright().height);
    measured += header.has_value();
    decoded += qt.decoded.isValid();
    if (IsJpeg(p.bytes)) {
      // An XMP segment before the Exif one hides the orientation from Qt's
      // reader, not from ours: there the sides may be the other way round.
      if (p.name.starts_with("xmp-then-exif") && header) {
        EXPECT_TRUE(core == qt.header || core.transposed() == qt.header) << p.name;
        EXPECT_TRUE(!qt.decoded.isValid() || core.transposed() == qt.decoded || core == qt.decoded)
            << p.name;
        continue;
      }
      // Every JPEG is measured as the program measured it with Qt: the
      // same size, or refused alike.
      EXPECT_EQ(core, qt.header) << p.name;
    }
    if (header && qt.decoded.isValid() &&
        (header->format != PictureFormat::kBmp || KnownBmpInfoSize(p.bytes))) {
      EXPECT_EQ(core, qt.decoded) << p.name;
    }
  }
  // The corpus reaches both sides of each question.
  EXPECT_GT(measured, 500);
  EXPECT_GT(decoded, 500);
}

}  // namespace
}  // namespace vimbo::qt
