/*
 * Makes picture files in memory for the Qt tests and writes them to disk. Encoded paints a
 * two-coloured picture and passes it through QImageWriter; the functions that alter a header copy
 * the QByteArray into picture_bytes::Bytes, let the shared code do the work and copy the result
 * back. The input is left as it was, so one encoded picture can serve many cases.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include "picture_bytes.h"

namespace fixtures {

namespace {

picture_bytes::Bytes Bytes(const QByteArray& b) { return picture_bytes::Bytes(b.begin(), b.end()); }

QByteArray ToQByteArray(const picture_bytes::Bytes& b) {
  // The explicit length keeps zero bytes, which picture data is full of.
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

}  // namespace

QByteArray Encoded(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  {
    QPainter painter(&image);
    // An odd width gives the extra column to blue: of 5 columns, 2 are red.
    painter.fillRect(0, 0, width / 2, height, Qt::red);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
  return bytes;
}

QByteArray Gif(int width, int height) { return ToQByteArray(picture_bytes::Gif(width, height)); }

QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation) {
  return ToQByteArray(picture_bytes::WithExifOrientation(Bytes(jpeg), orientation));
}

QByteArray WithJpegSize(const QByteArray& jpeg, int width, int height) {
  return ToQByteArray(picture_bytes::WithJpegSize(Bytes(jpeg), width, height));
}

QByteArray TopDown(const QByteArray& bmp) {
  return ToQByteArray(picture_bytes::TopDown(Bytes(bmp)));
}

QByteArray WithBmpSize(const QByteArray& bmp, int width, int height) {
  return ToQByteArray(picture_bytes::WithBmpSize(Bytes(bmp), width, height));
}

QByteArray FromPictureBytes(const picture_bytes::Bytes& bytes) { return ToQByteArray(bytes); }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed assertion ends only this function; the caller carries on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace fixtures
