#include "platform/qt/services/picture_loader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <cstdlib>
#include <span>

#include "core/image_tags.h"
#include "platform/qt/services/qt_text.h"

namespace vimbo {

namespace {

bool IsAcceptedFormat(const QByteArray& format) {
  return format == "jpeg" || format == "gif" || format == "bmp";
}

bool TurnsAQuarter(QImageIOHandler::Transformations transformation) {
  return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
          static_cast<std::size_t>(bytes.size())};
}

}  // namespace

std::optional<PixelSize> MeasurePicture(const QString& path) {
  // Only regular files: opening a pipe or a device could block or never end.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray format = QImageReader::imageFormat(&file);
  if (format == "gif" || format == "bmp") {
    // Qt's GIF reader walks the whole file for its size; both headers hold
    // it in their first bytes.
    const QByteArray head = file.read(64);
    return format == "gif" ? GifScreenSize(Bytes(head)) : BmpSize(Bytes(head));
  }
  if (format != "jpeg") return std::nullopt;
  QImageReader reader(&file, format);
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  if (TurnsAQuarter(reader.transformation())) size.transpose();
  return PixelSize{size.width(), size.height()};
}

std::optional<LoadedPicture> LoadPictureQt(const Text& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<PixelSize> size = MeasurePicture(ToQString(path));
  if (!size) return std::nullopt;
  return LoadedPicture{static_cast<float>(size->width) * kTwipsPerPixel,
                       static_cast<float>(size->height) * kTwipsPerPixel};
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
