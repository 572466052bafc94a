#include "core/png_header.h"

#include <algorithm>
#include <array>

#include "core/header_blocks.h"

namespace vimbo {

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the chunk's length, type, 13 bytes of fields and checksum.
constexpr std::size_t kHeaderEnd = 8 + 8 + 13 + 4;

std::uint32_t Be32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

// The chunk checksum (CRC-32 of ISO 3309) over type and data: 17 bytes,
// cheap enough to check as every decoder does.
std::uint32_t Crc32(const std::uint8_t* b, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The bit depths that each colour type allows.
bool ValidDepth(int colorType, int depth) {
  switch (colorType) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGB and alpha
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

}  // namespace

std::optional<PictureHeader> ReadPngHeader(ByteSource& source, HeaderFault* fault) {
  BlockReader reader(source);
  const std::span<const std::uint8_t> first = reader.First();
  auto refuse = [&](HeaderFault::Kind kind) -> std::optional<PictureHeader> {
    if (fault != nullptr) *fault = {kind, PictureFormat::kPng, {}};
    return std::nullopt;
  };
  const std::size_t mark = std::min(first.size(), sizeof kSignature);
  if (mark < 4 || !std::equal(first.begin(), first.begin() + mark, kSignature)) {
    if (fault != nullptr) *fault = {HeaderFault::Kind::kNotAPicture, PictureFormat::kJpeg, {}};
    return std::nullopt;
  }
  if (first.size() < kHeaderEnd) {
    // A first chunk other than IHDR is damaged however short the file is.
    const bool wrongChunk =
        first.size() >= 16 && !std::equal(first.begin() + 12, first.begin() + 16, "IHDR");
    return refuse(wrongChunk ? HeaderFault::Kind::kDamaged : HeaderFault::Kind::kCutShort);
  }
  const std::uint8_t* chunk = first.data() + 8;
  if (Be32(chunk) != 13 || !std::equal(chunk + 4, chunk + 8, "IHDR")) {
    return refuse(HeaderFault::Kind::kDamaged);
  }
  const std::uint8_t* fields = chunk + 8;
  const std::uint32_t width = Be32(fields), height = Be32(fields + 4);
  const int depth = fields[8], colorType = fields[9];
  const int compression = fields[10], filter = fields[11], interlace = fields[12];
  constexpr std::uint32_t kMaxSide = 0x7FFFFFFFu;
  if (Crc32(chunk + 4, 17) != Be32(fields + 13) || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide || !ValidDepth(colorType, depth) || compression != 0 || filter != 0 ||
      interlace > 1) {
    return refuse(HeaderFault::Kind::kDamaged);
  }
  if (fault != nullptr) *fault = {};
  return PictureHeader{PictureFormat::kPng, {static_cast<int>(width), static_cast<int>(height)}, 1};
}

}  // namespace vimbo
