#include "core/webp_header.h"

#include <algorithm>

#include "core/header_blocks.h"

namespace vimbo {

namespace {

std::uint32_t Le16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8;
}

std::uint32_t Le24(const std::uint8_t* b) {
  return Le16(b) | static_cast<std::uint32_t>(b[2]) << 16;
}

std::uint32_t Le32(const std::uint8_t* b) { return Le16(b) | Le16(b + 2) << 16; }

bool IsTag(const std::uint8_t* b, const char (&tag)[5]) { return std::equal(b, b + 4, tag); }

// RIFF header (12 bytes), then the first chunk's header (8 bytes).
constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kFirstData = 20;
constexpr std::uint8_t kExifFlag = 0x08;

// The orientation in the EXIF chunk that follows the canvas chunk: chunks
// passed over by their (even-padded) lengths up to the end the RIFF header
// gives. Its body is the TIFF structure, by some writers behind an
// "Exif\0\0" mark as in a JPEG. Upright when there is none; nothing when
// the chunks cannot be followed to it (the source ends first, or the reads
// are spent).
std::optional<int> ExifOrientation(BlockReader& reader, std::uint64_t at, std::uint64_t end) {
  constexpr int kUpright = 1;
  while (at < end && end - at >= 8) {
    const std::uint8_t* chunk = reader.At(at, 8);
    if (chunk == nullptr) return std::nullopt;
    const std::uint64_t size = Le32(chunk + 4);
    const std::uint64_t data = at + 8;
    if (IsTag(chunk, "EXIF")) {
      std::uint64_t tiff = data, tiffSize = std::min(size, end - data);
      static constexpr std::uint8_t kMark[] = {'E', 'x', 'i', 'f', 0, 0};
      const std::uint8_t* mark = tiffSize >= sizeof kMark ? reader.At(tiff, sizeof kMark) : nullptr;
      if (mark != nullptr && std::equal(std::begin(kMark), std::end(kMark), mark)) {
        tiff += sizeof kMark;
        tiffSize -= sizeof kMark;
      }
      return TiffOrientation(reader, tiff, tiffSize);
    }
    at = data + size + (size & 1);
  }
  return kUpright;
}

}  // namespace

std::optional<PictureHeader> ReadWebpHeader(ByteSource& source, HeaderFault* fault) {
  BlockReader reader(source);
  const std::span<const std::uint8_t> first = reader.First();
  auto refuse = [&](HeaderFault::Kind kind) -> std::optional<PictureHeader> {
    if (fault != nullptr) *fault = {kind, PictureFormat::kWebp, {}};
    return std::nullopt;
  };
  if (first.size() < 12 || !IsTag(first.data(), "RIFF") || !IsTag(first.data() + 8, "WEBP")) {
    if (fault != nullptr) *fault = {HeaderFault::Kind::kNotAPicture, PictureFormat::kJpeg, {}};
    return std::nullopt;
  }
  // The RIFF size counts from behind its own field; the file may hold
  // more, which is not the picture's.
  const std::uint64_t end = 8 + std::uint64_t{Le32(first.data() + 4)};
  if (first.size() < kFirstData) return refuse(HeaderFault::Kind::kCutShort);
  const std::uint8_t* chunk = first.data() + kFirstChunk;
  const std::uint64_t size = Le32(chunk + 4);
  if (end < kFirstData || size > end - kFirstData) return refuse(HeaderFault::Kind::kDamaged);
  auto need = [&](std::size_t n) { return size >= n; };
  auto cutOrDamaged = [&](std::size_t n) {
    return refuse(first.size() < kFirstData + n ? HeaderFault::Kind::kCutShort
                                                : HeaderFault::Kind::kDamaged);
  };
  const std::uint8_t* data = first.data() + kFirstData;
  std::int64_t width = 0, height = 0;
  int orientation = 1;
  if (IsTag(chunk, "VP8 ")) {
    // Frame tag (3 bytes: bit 0 clear for a key frame), start code, then
    // each side in 14 bits under 2 bits of upscaling, which is not applied.
    if (!need(10) || first.size() < kFirstData + 10) return cutOrDamaged(10);
    const bool keyFrame = (data[0] & 1) == 0;
    if (!keyFrame || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) {
      return refuse(HeaderFault::Kind::kDamaged);
    }
    width = Le16(data + 6) & 0x3FFF;
    height = Le16(data + 8) & 0x3FFF;
  } else if (IsTag(chunk, "VP8L")) {
    // Signature, then 14 bits each of width and height less one, the alpha
    // bit and a 3-bit version that must be 0.
    if (!need(5) || first.size() < kFirstData + 5) return cutOrDamaged(5);
    const std::uint32_t bits = Le32(data + 1);
    if (data[0] != 0x2F || (bits >> 29) != 0) return refuse(HeaderFault::Kind::kDamaged);
    width = (bits & 0x3FFF) + 1;
    height = ((bits >> 14) & 0x3FFF) + 1;
  } else if (IsTag(chunk, "VP8X")) {
    // Flags, three reserved bytes, then the canvas's sides less one in 24
    // bits each; the canvas holds fewer than 2^32 pixels.
    if (!need(10) || first.size() < kFirstData + 10) return cutOrDamaged(10);
    width = std::int64_t{Le24(data + 4)} + 1;
    height = std::int64_t{Le24(data + 7)} + 1;
    if (width * height >= (std::int64_t{1} << 32)) return refuse(HeaderFault::Kind::kDamaged);
    if ((data[0] & kExifFlag) != 0) {
      // A file cut before its Exif data ends would be shown turned
      // otherwise than its size says: refused until it is whole.
      const std::optional<int> exif = ExifOrientation(reader, kFirstData + size + (size & 1), end);
      if (!exif || reader.ranOut()) {
        return refuse(reader.ranOut() ? HeaderFault::Kind::kCutShort : HeaderFault::Kind::kDamaged);
      }
      orientation = *exif;
    }
  } else {
    return refuse(HeaderFault::Kind::kDamaged);
  }
  if (width == 0 || height == 0) return refuse(HeaderFault::Kind::kDamaged);
  if (fault != nullptr) *fault = {};
  return PictureHeader{
      PictureFormat::kWebp, {static_cast<int>(width), static_cast<int>(height)}, orientation};
}

}  // namespace vimbo
