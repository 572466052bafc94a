// Picture files for the tests, made on the spot: QImageWriter for JPEG, BMP
// and PNG; GIF bytes and the byte surgery for the headers that no writer
// produces (EXIF orientation, top-down BMP, lying sizes) come from the
// shared picture_bytes.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>

#include "picture_bytes.h"

namespace fixtures {

// A picture of the given size in a format QImageWriter knows ("jpeg",
// "bmp", "png"); its left half is red and its right half blue.
QByteArray Encoded(const char* format, int width, int height);

// A small GIF whose header gives the logical screen size.
QByteArray Gif(int width, int height);

// The JPEG with an EXIF segment holding the orientation (1 to 8).
QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation);

// The JPEG with the size of its frame header replaced.
QByteArray WithJpegSize(const QByteArray& jpeg, int width, int height);

// The BMP with its rows stored top-down, as a negative height says.
QByteArray TopDown(const QByteArray& bmp);

// The BMP with the sides in its header replaced.
QByteArray WithBmpSize(const QByteArray& bmp, int width, int height);

// The shared picture bytes as a QByteArray.
QByteArray FromPictureBytes(const picture_bytes::Bytes& bytes);

// Writes the bytes into the file; fails the test when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);

// A test with a temporary folder of picture files written on the spot.
class PictureFolder : public ::testing::Test {
 protected:
  QString Put(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    WriteFile(path, bytes);
    return path;
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

}  // namespace fixtures
