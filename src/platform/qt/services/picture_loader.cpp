#include "platform/qt/services/picture_loader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <cstdlib>

namespace vimbo {

namespace {

bool IsAcceptedFormat(const QByteArray& format) {
  return format == "jpeg" || format == "gif" || format == "bmp";
}

// The decoded picture turned upright for its EXIF orientation (1 to 8):
// mirrored first, then turned clockwise.
QImage Upright(QImage image, int orientation) {
  if (image.isNull() || orientation <= 1 || orientation > 8) return image;
  const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
  const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
  const int degrees = orientation == 8 ? 270 : orientation >= 5 ? 90 : 0;
  if (mirror || flip) image = image.mirrored(mirror, flip);
  if (degrees != 0) image = image.transformed(QTransform().rotate(degrees));
  return image;
}

}  // namespace

std::optional<PixelSize> MeasurePicture(const QString& path) {
  const std::optional<PictureHeader> header =
      ReadPictureFile(QFile::encodeName(path).toStdString());
  if (!header) return std::nullopt;
  return header->Upright();
}

QImage DecodePreview(const QString& path, QSize targetPixels) {
  constexpr qint64 kLimitBytes = qint64{kPreviewAllocationLimitMb} * 1024 * 1024;
  if (targetPixels.isEmpty() ||
      qint64{targetPixels.width()} * targetPixels.height() * 4 > kLimitBytes) {
    return QImage();
  }
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QImage();
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  if (!IsAcceptedFormat(reader.format())) return QImage();
  // The limit is checked before a decoder allocates its image, so a huge or
  // lying header is refused without being decoded.
  reader.setAllocationLimit(kPreviewAllocationLimitMb);
  // A top-down BMP reports a negative height here.
  const QSize stored = reader.size();
  const qint64 storedPixels = qint64{std::abs(stored.width())} * std::abs(stored.height());
  if (storedPixels == 0 || storedPixels > kPreviewPixelLimit) return QImage();
  // Turned by the orientation the picture was measured with, which Qt's own
  // reading misses behind an XMP segment. The scaled size applies to the
  // picture as stored, before it is turned.
  const std::optional<PictureHeader> header =
      ReadPictureFile(QFile::encodeName(path).toStdString());
  const int orientation = header ? header->orientation : 1;
  reader.setAutoTransform(false);
  if (SwapsSides(orientation)) targetPixels.transpose();
  reader.setScaledSize(targetPixels);
  return Upright(reader.read(), orientation);
}

}  // namespace vimbo
