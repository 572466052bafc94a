// The size of a WebP from its RIFF container, without decoding the picture:
// the lossy frame header, the lossless one, or the extended canvas, and an
// Exif chunk's orientation.
#pragma once

#include <optional>

#include "core/picture_header.h"

namespace vimbo {

// RIFF "WEBP" with its first chunk one of:
// - "VP8 ": a lossy key frame (frame tag, start code, 14-bit sides);
// - "VP8L": a lossless picture (signature 0x2F, 14-bit sides less one);
// - "VP8X": the extended format's canvas (24-bit sides less one), which an
//   animation's frames are drawn on; when its flags say it has Exif data,
//   the EXIF chunk's orientation is read as a JPEG's is, and a file cut
//   before that chunk ends is refused.
// Nothing otherwise, and fault (when given) tells why.
std::optional<PictureHeader> ReadWebpHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
