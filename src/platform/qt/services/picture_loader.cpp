#include "platform/qt/services/picture_loader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <cstdlib>

namespace vimbo {

namespace {

bool IsAcceptedFormat(const QByteArray& format) {
  return format == "jpeg" || format == "gif" || format == "bmp";
}

bool TurnsAQuarter(QImageIOHandler::Transformations transformation) {
  return transformation.testFlag(QImageIOHandler::TransformationRotate90);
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
  reader.setAutoTransform(true);
  // The scaled size applies to the picture as stored, before it is turned.
  if (TurnsAQuarter(reader.transformation())) targetPixels.transpose();
  reader.setScaledSize(targetPixels);
  return reader.read();
}

}  // namespace vimbo
