// The header of a picture of any format read here, the format known from
// its first bytes (never from a name): the window's JPEG, GIF and BMP as
// ReadPictureHeader reads them, and the formats of today's Web.
#pragma once

#include <optional>

#include "core/picture_header.h"

namespace vimbo {

// Reads the first block once and hands it, with the source, to the reader
// of the format its first bytes name: PNG, WebP, JPEG XL, AVIF and HEIF
// (ReadHeifHeader), SVG (ReadSvgHeader), else JPEG, GIF and BMP exactly as
// ReadPictureHeader reads them. Nothing when no reader takes the bytes or
// the header cannot be read; fault (when given) then says why, with a
// reason where the reader gives one.
std::optional<PictureHeader> ReadAnyPictureHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
