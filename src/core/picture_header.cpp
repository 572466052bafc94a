#include "core/picture_header.h"

#include <algorithm>
#include <limits>

namespace vimbo {

namespace {

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

std::int32_t LeSigned32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(Le32(b, at));  // two's complement
}

std::optional<PixelSize> NonZero(std::int64_t width, std::int64_t height) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  if (width <= 0 || height <= 0 || width > kMax || height > kMax) return std::nullopt;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

// Signature (6 bytes), then the logical screen width and height, 16 bits
// each, little-endian.
std::optional<PixelSize> GifScreenSize(std::span<const std::uint8_t> head) {
  if (head.size() < 10) return std::nullopt;
  const std::span<const std::uint8_t> signature = head.first(6);
  static constexpr std::uint8_t kGif87a[] = {'G', 'I', 'F', '8', '7', 'a'};
  static constexpr std::uint8_t kGif89a[] = {'G', 'I', 'F', '8', '9', 'a'};
  if (!std::equal(signature.begin(), signature.end(), kGif87a) &&
      !std::equal(signature.begin(), signature.end(), kGif89a)) {
    return std::nullopt;
  }
  return NonZero(Le16(head, 6), Le16(head, 8));
}

// File header (14 bytes: "BM", sizes, pixel offset), then the info header,
// whose first field is its own size: 12 for the old core header with 16-bit
// sides, 16 or more for the later ones with 32-bit signed sides.
std::optional<PixelSize> BmpSize(std::span<const std::uint8_t> head) {
  if (head.size() < 18 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  const std::uint32_t infoSize = Le32(head, 14);
  if (infoSize == 12) {
    if (head.size() < 22) return std::nullopt;
    return NonZero(Le16(head, 18), Le16(head, 20));
  }
  if (infoSize < 16 || head.size() < 26) return std::nullopt;
  const std::int64_t width = LeSigned32(head, 18);
  const std::int64_t height = LeSigned32(head, 22);  // negative: stored top-down
  return NonZero(width, height < 0 ? -height : height);
}

}  // namespace vimbo
