// The EXIF orientation of a JPEG file, read from its first bytes.
#pragma once

#include <cstdint>
#include <span>

namespace vimbo::win32 {

// The orientation tag (1 to 8) of the JPEG's Exif segment; 1 (upright) when
// the bytes hold none or are not a JPEG.
int JpegOrientation(std::span<const std::uint8_t> head);

// Orientations 5 to 8 turn the picture by a quarter: its sides swap.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace vimbo::win32
