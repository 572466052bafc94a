#include "platform/win32/JpegHeader.h"

#include <algorithm>
#include <cstddef>

namespace vimbo::win32 {
namespace {

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = true;

  bool Has(std::size_t at, std::size_t n) const {
    return at <= bytes.size() && n <= bytes.size() - at;
  }
  std::uint32_t U16(std::size_t at) const {
    std::uint32_t a = bytes[at], b = bytes[at + 1];
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  }
  std::uint32_t U32(std::size_t at) const {
    std::uint32_t hi = U16(at), lo = U16(at + 2);
    return bigEndian ? (hi << 16 | lo) : (lo << 16 | hi);
  }
};

// The orientation entry of the first image file directory of a TIFF
// structure (the body of the Exif segment after "Exif\0\0").
int TiffOrientation(std::span<const std::uint8_t> tiff) {
  Reader r{tiff};
  if (!r.Has(0, 8)) return 1;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    r.bigEndian = false;
  } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
    return 1;
  }
  if (r.U16(2) != 42) return 1;
  const std::size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return 1;
  const std::size_t count = r.U16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (!r.Has(entry, 12)) return 1;
    if (r.U16(entry) != 0x0112) continue;
    if (r.U16(entry + 2) != 3) return 1;  // a SHORT, stored in the entry itself
    const std::uint32_t value = r.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace

int JpegOrientation(std::span<const std::uint8_t> head) {
  Reader r{head};
  if (!r.Has(0, 2) || head[0] != 0xFF || head[1] != 0xD8) return 1;
  std::size_t at = 2;
  // Segments up to the start of the picture data: the Exif segment comes
  // before it.
  while (r.Has(at, 4) && head[at] == 0xFF) {
    const std::uint8_t marker = head[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = r.U16(at + 2);
    if (length < 2 || !r.Has(at + 2, length)) break;
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && length >= 2 + sizeof kExif) {
      std::span<const std::uint8_t> body = head.subspan(at + 4, length - 2);
      if (std::equal(std::begin(kExif), std::end(kExif), body.begin())) {
        return TiffOrientation(body.subspan(sizeof kExif));
      }
    }
    at += 2 + length;
  }
  return 1;
}

}  // namespace vimbo::win32
