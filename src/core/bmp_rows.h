// Windows bitmaps read row by row, so a picture can be shrunk while it is
// read without ever holding all of its pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vimbo {

// Reads up to into.size() bytes at the offset from the start of the file;
// gives how many it read (fewer only at the end of the file or on an error).
using ReadBytesAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// A file's bytes held in memory, read as the file would be. The bytes must
// outlive the reader.
ReadBytesAt ReadBytesOf(std::span<const std::uint8_t> bytes);

// What the headers say about the pixels.
struct BmpLayout {
  int width = 0;
  int height = 0;  // as displayed: a top-down bitmap's negative height is turned
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  // Colours of an indexed bitmap as 0xAARRGGBB (always opaque).
  std::vector<std::uint32_t> palette;
  // Red, green, blue and alpha masks of a 16- or 32-bit bitmap; an empty
  // alpha mask means opaque.
  std::array<std::uint32_t, 4> masks{};
  bool hasAlpha = false;
  std::uint64_t pixelsAt = 0;  // where the pixel data starts
};

// Reads the file and info headers: the old 12-byte core header with 16-bit
// sides, and the later ones (40 bytes and more, or the shortened 16-byte
// and longer ones whose missing fields are zero), at 1, 4, 8, 16, 24 or 32
// bits per pixel, uncompressed, run-length encoded (RLE8, RLE4) or with bit
// fields. Nothing for anything else or a header that does not hold together.
std::optional<BmpLayout> ReadBmpLayout(const ReadBytesAt& read);

// Called once per row, in the order the rows are stored; y counts from the
// top of the picture as displayed, pixels are 0xAARRGGBB, not premultiplied.
using BmpRowSink = std::function<void(int y, std::span<const std::uint32_t> pixels)>;

// Reads the pixel rows and hands each to the sink. Rows of an uncompressed
// bitmap stop where the file ends; a run-length encoded bitmap gives every
// row, with colour 0 where its codes skip or end early. Gives how many rows
// came from the file's bytes.
int ReadBmpRows(const BmpLayout& layout, const ReadBytesAt& read, const BmpRowSink& sink);

}  // namespace vimbo
