// Picture sizes of every format the readers know, the format told by the
// first bytes alone: the design's JPEG, GIF and BMP and the Web's pictures.
#pragma once

#include "core/picture_header.h"

namespace vimbo {

// The header of any picture the readers know, the format known from its
// first bytes (never from a name): JPEG, GIF and BMP exactly as
// ReadPictureHeader reads them; AVIF and HEIF as ReadHeifHeader; SVG as
// ReadSvgHeader. Nothing when the bytes are none of these or the header
// cannot be read; fault then says why, with a reason where the reader
// gives one.
std::optional<PictureHeader> ReadAnyPictureHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
