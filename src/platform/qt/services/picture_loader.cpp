#include "platform/qt/services/picture_loader.h"

#include <gif_lib.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/bmp_rows.h"
#include "core/image_tags.h"
#include "core/picture_shrink.h"
#include "core/progressive_jpeg.h"
#include "platform/qt/services/qt_text.h"

namespace vimbo::qt {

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

constexpr qint64 kLimitBytes = qint64{kPreviewAllocationLimitMb} * 1024 * 1024;

bool WithinPixelLimit(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width * height <= kPreviewPixelLimit;
}

// The canvas a picture is shrunk on while it is read: the target, but never
// larger than the picture; its sums take 32 bytes a pixel.
std::optional<ShrinkingCanvas> CanvasFor(QSize stored, QSize target) {
  const qint64 width = std::min(stored.width(), target.width());
  const qint64 height = std::min(stored.height(), target.height());
  if (width * height * 32 > kLimitBytes) return std::nullopt;
  return ShrinkingCanvas(stored.width(), stored.height(), static_cast<int>(width),
                         static_cast<int>(height));
}

// The canvas as an image of the target size; a target larger than the
// picture on a side is reached by the toolkit's smooth scaling.
QImage ToImage(const ShrinkingCanvas& canvas, QSize target) {
  std::vector<std::uint32_t> pixels = canvas.Pixels();
  // Rows a cut file never gave are black in an opaque picture.
  if (canvas.Opaque()) {
    for (std::uint32_t& pixel : pixels) pixel |= 0xFF000000;
  }
  QImage image(canvas.Width(), canvas.Height(),
               canvas.Opaque() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return QImage();
  for (int y = 0; y < canvas.Height(); ++y) {
    std::memcpy(image.scanLine(y), &pixels[static_cast<std::size_t>(y) * canvas.Width()],
                static_cast<std::size_t>(canvas.Width()) * 4);
  }
  if (image.size() != target) {
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

ReadBytesAt BytesOf(QFile& file) {
  return [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (!file.seek(static_cast<qint64>(offset))) return std::size_t{0};
    const qint64 n =
        file.read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0};
  };
}

// Rows of the bitmap go straight onto the canvas, one at a time.
QImage BmpPreview(const QString& path, QSize target) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QImage();
  const ReadBytesAt read = BytesOf(file);
  const std::optional<BmpLayout> layout = ReadBmpLayout(read);
  if (!layout || !WithinPixelLimit(layout->width, layout->height)) return QImage();
  std::optional<ShrinkingCanvas> canvas = CanvasFor({layout->width, layout->height}, target);
  if (!canvas) return QImage();
  const int rows = ReadBmpRows(*layout, read, [&canvas](int y, std::span<const std::uint32_t> row) {
    canvas->AddRow(y, row);
  });
  return rows > 0 ? ToImage(*canvas, target) : QImage();
}

int ReadGifBytes(GifFileType* gif, GifByteType* into, int size) {
  const qint64 n = static_cast<QFile*>(gif->UserData)->read(reinterpret_cast<char*>(into), size);
  return n > 0 ? static_cast<int>(n) : 0;
}

struct CloseGif {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// The first frame on the logical screen, line by line through giflib: a
// frame smaller than the screen lies on the background colour, or on
// transparency when the frame has a transparent colour.
QImage GifPreview(const QString& path, QSize target) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  int error = 0;
  const std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&file, ReadGifBytes, &error));
  if (!gif) return QImage();
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  if (!WithinPixelLimit(width, height)) return QImage();

  int transparent = -1;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return QImage();
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return QImage();
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return QImage();
      }
    } else if (record == TERMINATE_RECORD_TYPE) {
      return QImage();  // no frame at all
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif.get()) != GIF_OK) return QImage();

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  // An index past the colour table shows black.
  std::array<std::uint32_t, 256> colours;
  colours.fill(0xFF000000);
  for (int i = 0; map != nullptr && i < std::min(map->ColorCount, 256); ++i) {
    const GifColorType& c = map->Colors[i];
    const std::uint32_t alpha = i == transparent ? 0 : 0xFF000000;
    colours[static_cast<std::size_t>(i)] =
        alpha | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
  }
  const bool coversScreen =
      frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
  std::uint32_t background = 0xFF000000;
  if (transparent >= 0) {
    background = 0;
  } else if (!coversScreen && gif->SColorMap != nullptr &&
             gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
    background = 0xFF000000 | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
  }

  std::optional<ShrinkingCanvas> canvas = CanvasFor({width, height}, target);
  if (!canvas) return QImage();
  const std::vector<std::uint32_t> empty(static_cast<std::size_t>(width), background);
  std::vector<std::uint32_t> row = empty;
  std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(0, frame.Width)));
  std::vector<bool> added(static_cast<std::size_t>(height), false);
  const auto add = [&](int y, const std::vector<std::uint32_t>& pixels) {
    if (y < 0 || y >= height || added[static_cast<std::size_t>(y)]) return;
    canvas->AddRow(y, pixels);
    added[static_cast<std::size_t>(y)] = true;
  };

  // Interlaced frames store every 8th line from 0, every 8th from 4, every
  // 4th from 2, then every 2nd from 1.
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  int lines = 0;
  bool complete = true;
  for (int pass = 0; pass < passes && complete; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int j = start; j < frame.Height; j += step) {
      // Lines below the screen are never shown; only an interlaced frame
      // needs them read to reach its next pass.
      if (!frame.Interlace && frame.Top + j >= height) break;
      if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) {
        complete = false;
        break;
      }
      ++lines;
      const int shown = std::clamp(width - frame.Left, 0, frame.Width);
      std::uint32_t* out = row.data() + std::min(frame.Left, width);
      for (int i = 0; i < shown; ++i) out[i] = colours[line[static_cast<std::size_t>(i)]];
      add(frame.Top + j, row);
    }
  }
  if (lines == 0) return QImage();
  // Whatever the frame did not reach shows the background.
  for (int y = 0; y < height; ++y) add(y, empty);
  return ToImage(*canvas, target);
}

// A progressive JPEG's decoder keeps every coefficient of the picture,
// whatever size it decodes to. When the eighth-size picture that the DC
// scans give is at least the target's size, that is shrunk instead; a
// null image (another kind of JPEG, a smaller picture, or a file the DC
// reader gives up on) leaves the picture to the decoder.
QImage ProgressivePreview(const QString& path, QSize target) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QImage();
  const ReadBytesAt read = BytesOf(file);
  ProgressiveJpegDcReader reader(read);
  const std::optional<ProgressiveJpegLayout>& layout = reader.Layout();
  if (!layout || !WithinPixelLimit(layout->width, layout->height) ||
      layout->DcWidth() < target.width() || layout->DcHeight() < target.height()) {
    return QImage();
  }
  std::optional<ShrinkingCanvas> canvas =
      CanvasFor({layout->DcWidth(), layout->DcHeight()}, target);
  if (!canvas) return QImage();
  const bool whole = reader.ReadRows(
      [&canvas](int y, std::span<const std::uint32_t> row) { canvas->AddRow(y, row); });
  return whole ? ToImage(*canvas, target) : QImage();
}

}  // namespace

std::optional<PixelSize> MeasurePicture(const QString& path) {
  const std::optional<PictureHeader> header =
      posix::ReadPictureFile(QFile::encodeName(path).toStdString());
  if (!header) return std::nullopt;
  return header->Upright();
}

QImage DecodePreview(const QString& path, QSize targetPixels) {
  if (targetPixels.isEmpty() ||
      qint64{targetPixels.width()} * targetPixels.height() * 4 > kLimitBytes) {
    return QImage();
  }
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QImage();
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (!IsAcceptedFormat(format)) return QImage();
  // GIF and BMP decoders would hold the whole picture before scaling it:
  // those are read row by row instead.
  if (format == "bmp") return BmpPreview(path, targetPixels);
  if (format == "gif") return GifPreview(path, targetPixels);
  // The limit is checked before a decoder allocates its image, so a huge or
  // lying header is refused without being decoded.
  reader.setAllocationLimit(kPreviewAllocationLimitMb);
  const QSize stored = reader.size();
  if (!WithinPixelLimit(stored.width(), stored.height())) return QImage();
  // Turned by the orientation the picture was measured with, which Qt's own
  // reading misses behind an XMP segment. The scaled size applies to the
  // picture as stored, before it is turned.
  const std::optional<PictureHeader> header =
      posix::ReadPictureFile(QFile::encodeName(path).toStdString());
  const int orientation = header ? header->orientation : 1;
  reader.setAutoTransform(false);
  if (SwapsSides(orientation)) targetPixels.transpose();
  if (QImage dc = ProgressivePreview(path, targetPixels); !dc.isNull()) {
    return Upright(std::move(dc), orientation);
  }
  reader.setScaledSize(targetPixels);
  return Upright(reader.read(), orientation);
}

}  // namespace vimbo::qt
