#include "fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace fixtures {

namespace {

void PutLe(QByteArray& b, int at, quint32 value, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutBe16(QByteArray& b, int at, int value) {
  b[at] = static_cast<char>((value >> 8) & 0xFF);
  b[at + 1] = static_cast<char>(value & 0xFF);
}

qint32 Le32(const QByteArray& b, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b[at + i]);
  return static_cast<qint32>(v);
}

}  // namespace

QByteArray Encoded(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  {
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
  return bytes;
}

QByteArray Gif(int width, int height) {
  // One 1 by 1 frame with a two-colour table, on a screen of the given size.
  QByteArray b = QByteArray::fromHex(
      "474946383961"      // GIF89a
      "01000100"          // screen width and height (set below)
      "800000"            // global colour table of 2, background 0
      "ff00000000ff"      // red, blue
      "2c"                // image descriptor:
      "0000000001000100"  //   at 0,0, 1 by 1,
      "00"                //   no local colour table
      "02"                // LZW minimum code size
      "024401"            // one data block
      "00"                // end of the data
      "3b");              // trailer
  PutLe(b, 6, static_cast<quint32>(width), 2);
  PutLe(b, 8, static_cast<quint32>(height), 2);
  return b;
}

QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation) {
  QByteArray tiff = QByteArray::fromHex(
      "49492a0008000000"  // little-endian TIFF header, first IFD at 8
      "0100"              // one entry:
      "1201"              //   Orientation,
      "0300"              //   SHORT,
      "01000000"          //   count 1,
      "00000000"          //   value (set below)
      "00000000");        // no next IFD
  PutLe(tiff, 18, static_cast<quint32>(orientation), 2);
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment = QByteArray::fromHex("ffe10000") + payload;
  PutBe16(segment, 2, static_cast<int>(payload.size()) + 2);
  return jpeg.left(2) + segment + jpeg.mid(2);  // right behind the start marker
}

QByteArray WithJpegSize(const QByteArray& jpeg, int width, int height) {
  QByteArray b = jpeg;
  // The baseline frame header: marker, length, precision, height, width.
  const qsizetype at = b.indexOf(QByteArray::fromHex("ffc0"));
  EXPECT_GT(at, 0);
  PutBe16(b, static_cast<int>(at) + 5, height);
  PutBe16(b, static_cast<int>(at) + 7, width);
  return b;
}

QByteArray TopDown(const QByteArray& bmp) {
  const int width = Le32(bmp, 18);
  const int height = Le32(bmp, 22);
  const int bits = static_cast<quint8>(bmp[28]) | static_cast<quint8>(bmp[29]) << 8;
  const int offset = Le32(bmp, 10);
  const int stride = ((width * bits + 31) / 32) * 4;
  QByteArray b = bmp;
  for (int row = 0; row < height; ++row) {
    b.replace(offset + row * stride, stride, bmp.mid(offset + (height - 1 - row) * stride, stride));
  }
  PutLe(b, 22, static_cast<quint32>(-height), 4);
  return b;
}

QByteArray WithBmpSize(const QByteArray& bmp, int width, int height) {
  QByteArray b = bmp;
  PutLe(b, 18, static_cast<quint32>(width), 4);
  PutLe(b, 22, static_cast<quint32>(height), 4);
  return b;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace fixtures
