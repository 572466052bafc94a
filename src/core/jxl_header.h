// The size and orientation of a JPEG XL from the start of its codestream,
// bare or in its ISO base media container, without decoding the picture.
#pragma once

#include <optional>

#include "core/picture_header.h"

namespace vimbo {

// The codestream's size header (sides in 8-pixel units or in one of four
// widths of bits, the width also as a ratio of the height) and as much of
// the image metadata as its orientation needs. In the container, the
// codestream is the payload of the "jxlc" box or the parts of the "jxlp"
// boxes, other boxes passed over by their sizes. Nothing otherwise, and
// fault (when given) tells why.
std::optional<PictureHeader> ReadJxlHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
