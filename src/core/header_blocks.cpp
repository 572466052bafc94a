/*
 * Follows the chain of directories in a TIFF structure through a BlockReader until an entry with
 * tag 0x0112 turns up, and gives that entry's value. A later read may replace the block, so
 * numbers are taken out of a pointer before the next At call. Damage, a short source and spent
 * reads all give 1, which the result alone does not tell from a stored 1.
 */
#include "core/header_blocks.h"

namespace vimbo {

namespace {

std::uint32_t Be16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 8 | static_cast<std::uint32_t>(b[1]);
}

}  // namespace

int TiffOrientation(BlockReader& reader, std::uint64_t tiff, std::uint64_t tiffSize) {
  constexpr int kUpright = 1;
  constexpr int kMaxDirectories = 10;
  if (tiffSize < 8) return kUpright;
  const std::uint8_t* head = reader.At(tiff, 8);
  if (head == nullptr) return kUpright;
  bool bigEndian = false;
  if (head[0] == 'M' && head[1] == 'M') {
    bigEndian = true;
  } else if (!(head[0] == 'I' && head[1] == 'I')) {
    return kUpright;
  }
  auto u16 = [bigEndian](const std::uint8_t* b) {
    return bigEndian ? Be16(b) : (static_cast<std::uint32_t>(b[1]) << 8 | b[0]);
  };
  auto u32 = [&](const std::uint8_t* b) {
    return bigEndian ? (u16(b) << 16 | u16(b + 2)) : (u16(b + 2) << 16 | u16(b));
  };
  if (u16(head + 2) != 42) return kUpright;
  std::uint64_t directory = u32(head + 4);
  std::uint64_t at = 8;  // where the reading stands, from the TIFF start
  for (int n = 0; n < kMaxDirectories; ++n) {
    // As at stands past the header or the last link read, a chain cannot loop; and as directory is
    // below tiffSize, the unsigned subtractions below cannot wrap.
    if (directory < at || directory >= tiffSize) return kUpright;
    at = directory;
    if (tiffSize - at < 2) return kUpright;
    const std::uint8_t* countBytes = reader.At(tiff + at, 2);
    if (countBytes == nullptr) return kUpright;
    std::uint32_t entries = u16(countBytes);
    at += 2;
    for (; entries > 0; --entries) {
      // Tag, type, count and the first value: an entry counts once these
      // ten of its twelve bytes are there.
      if (tiffSize - at < 10) return kUpright;
      const std::uint8_t* entry = reader.At(tiff + at, 10);
      if (entry == nullptr) return kUpright;
      if (u16(entry) == 0x0112) {
        // A SHORT fills the first two of the four value bytes in either order: 00 06 after MM and
        // 06 00 after II both give 6.
        const std::uint32_t value = u16(entry + 8);
        const bool valid = u16(entry + 2) == 3 && u32(entry + 4) == 1 && value >= 1 && value <= 8;
        return valid ? static_cast<int>(value) : kUpright;
      }
      if (tiffSize - at < 12) return kUpright;
      at += 12;
    }
    if (tiffSize - at < 4) return kUpright;
    const std::uint8_t* next = reader.At(tiff + at, 4);
    if (next == nullptr) return kUpright;
    directory = u32(next);
    at += 4;
    if (directory == 0) return kUpright;
  }
  return kUpright;
}

}  // namespace vimbo
