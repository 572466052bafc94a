// Pictures through QImageReader: JPEG, GIF and BMP, recognised by their
// content, whatever their file name says.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include "core/picture_header.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/posix/picture_file.h"

namespace vimbo::qt {

// The size of the picture as it is displayed (a JPEG turned a quarter by
// its EXIF orientation has its sides swapped), read from the file's header
// alone (ReadPictureFile); nothing for a file that is not a readable JPEG,
// GIF or BMP.
std::optional<PixelSize> MeasurePicture(const QString& path);

// Most pixels a picture may have as stored for a preview: a decoder's own
// working memory (a progressive JPEG keeps the whole picture's coefficients)
// is not covered by the allocation limit. 50 megapixels is a large camera's
// picture.
constexpr qint64 kPreviewPixelLimit = 50'000'000;

// The picture decoded at targetPixels (upright, as measured), in memory of
// about the target's size: the JPEG decoder scales down while it decodes,
// a progressive JPEG's DC scans (its picture at an eighth) and GIF and BMP
// rows are shrunk as they are read. A picture over
// kPreviewPixelLimit, one that would need more than
// kPreviewAllocationLimitMb to decode, an unreadable file or an empty
// target give a null image.
QImage DecodePreview(const QString& path, QSize targetPixels);

}  // namespace vimbo::qt
