// Picture sizes read from file headers, without decoding the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vimbo {

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Most memory, in megabytes, that decoding a preview may take: enough for a
// 4K screenshot as BMP, or a JPEG of a gigapixel decoded at an eighth.
constexpr int kPreviewAllocationLimitMb = 64;

// The logical screen size of a GIF87a/GIF89a file; nothing when the bytes
// are not a GIF header or a side is zero.
std::optional<PixelSize> GifScreenSize(std::span<const std::uint8_t> head);

// The size of a Windows bitmap ("BM"); a top-down bitmap's negative height
// is taken by its absolute value; nothing for a zero side or a bad header.
std::optional<PixelSize> BmpSize(std::span<const std::uint8_t> head);

}  // namespace vimbo
