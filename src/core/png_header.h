// The size of a PNG (or APNG, whose canvas is the same header's) from its
// header chunk, without decoding the picture.
#pragma once

#include <optional>

#include "core/picture_header.h"

namespace vimbo {

// The PNG signature and the IHDR chunk, which must come first and whose
// checksum, fields and sides are checked as a decoder checks them before
// reading on; nothing otherwise, and fault (when given) tells why.
std::optional<PictureHeader> ReadPngHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
