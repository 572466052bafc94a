// The bytes of small PNG, WebP and JPEG XL files for the header readers'
// tests and the fuzzers' seeds, made by hand so that each holds exactly the
// header it is asked for. The PNGs are whole, decodable files; the WebP and
// JPEG XL ones are their headers and as much after them as a reader meets.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "picture_bytes.h"

namespace picture_bytes {

struct PngOptions {
  int colorType = 2;  // RGB
  int depth = 8;
  bool animated = false;  // an acTL chunk behind IHDR, as an APNG has
};

// A PNG of one colour, its pixels in a stored (uncompressed) deflate block.
Bytes Png(int width, int height, PngOptions options = {});

// The PNG with the sides in its IHDR replaced (its checksum made to fit).
Bytes WithPngSize(const Bytes& png, std::uint32_t width, std::uint32_t height);

// The RIFF container around chunks (each a tag and its body, padded).
struct RiffChunk {
  std::string_view tag;
  Bytes body;
};
Bytes Riff(const std::vector<RiffChunk>& chunks);

// The first chunk of each kind of WebP: a lossy key frame's header, a
// lossless header, an extended canvas (flags as the format has them).
RiffChunk Vp8Chunk(int width, int height);
RiffChunk Vp8lChunk(int width, int height);
RiffChunk Vp8xChunk(int width, int height, std::uint8_t flags);
constexpr std::uint8_t kVp8xExif = 0x08;
constexpr std::uint8_t kVp8xAnimation = 0x02;

// A JPEG XL codestream's start (mark, size header, the image metadata's
// first fields, then a few bytes standing for the rest) written in the
// shortest way the format allows, or with the width's encoding forced.
struct JxlOptions {
  int orientation = 1;
  bool allDefault = false;  // metadata all default: the orientation is not written
  // The width's encoding: -1 the shortest, 0 written out even when a ratio
  // would do, 1 to 7 that ratio of the height whatever the width asked.
  int ratio = -1;
};
Bytes JxlCodestream(int width, int height, JxlOptions options = {});

// An ISO base media box.
Bytes Box(std::string_view type, const Bytes& payload);

// The container: signature box, file type box, then the boxes given.
Bytes JxlContainer(const std::vector<Bytes>& boxes);

// The bytes cut to their first n.
Bytes Cut(const Bytes& bytes, std::size_t n);

}  // namespace picture_bytes
