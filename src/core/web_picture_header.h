// The header of a picture of any format read here, the format known from
// its first bytes: the window's JPEG, GIF and BMP as ReadPictureHeader reads
// them, and the formats of today's Web.
#pragma once

#include <optional>

#include "core/picture_header.h"

namespace vimbo {

// Reads the first block once and hands it, with the source, to the reader
// of the format its first bytes name; a name of the file plays no part.
// Nothing when no reader takes the bytes, and fault (when given) tells why
// as ReadPictureHeader's does.
std::optional<PictureHeader> ReadAnyPictureHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
