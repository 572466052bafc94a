/*
 * Builds PNG, WebP and JPEG XL bytes in memory, from small integer, chunk and bit writers up to
 * whole files or headers. Payloads are finished before they are wrapped, because PNG chunks, RIFF
 * chunks and boxes write their length ahead of their data. WebP bytes come from passing chunks to
 * the RIFF writer, and a JPEG XL codestream can stand alone or go into a box of the container. No
 * state is shared between calls.
 */
#include "web_picture_bytes.h"

#include <algorithm>
#include <stdexcept>

namespace picture_bytes {

namespace {

void Be32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Keeps the low size bytes, lowest first, and drops the rest: 0x1234 in 3 bytes is 34 12 00.
void Le(Bytes& b, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The mask 0u - (crc & 1u) is all ones when the low bit is set, so the polynomial is mixed in
    // without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void PngChunk(Bytes& b, std::string_view type, const Bytes& data) {
  Be32(b, static_cast<std::uint32_t>(data.size()));
  // The length counts the data alone while the checksum covers type and data, so the start is
  // taken here, as an index that stays good when the buffer grows.
  const std::size_t start = b.size();
  Append(b, type);
  b.insert(b.end(), data.begin(), data.end());
  Be32(b, Crc32(b.data() + start, b.size() - start));
}

// The bits of a codestream, from the lowest of each byte up.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i, ++at_) {
      if (at_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (at_ % 8));
    }
  }
  void Side(std::uint32_t side) {
    // The side less one goes into the narrowest of four widths: 512 fits 9 bits, 513 needs 13. A
    // side of 0 wraps to the largest value, fits none and throws.
    static constexpr int kWidths[] = {9, 13, 18, 30};
    for (std::uint32_t selector = 0; selector < 4; ++selector) {
      if (side - 1 < (std::uint32_t{1} << kWidths[selector])) {
        Bits(selector, 2);
        Bits(side - 1, kWidths[selector]);
        return;
      }
    }
    throw std::invalid_argument("side too large");
  }
  Bytes bytes_;

 private:
  std::size_t at_ = 0;
};

}  // namespace

Bytes Png(int width, int height, PngOptions options) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Be32(ihdr, static_cast<std::uint32_t>(width));
  Be32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(options.depth),
                           static_cast<std::uint8_t>(options.colorType), 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  if (options.animated) {
    Bytes actl;
    Be32(actl, 1);  // frames
    Be32(actl, 0);  // plays
    PngChunk(b, "acTL", actl);
  }
  if (options.colorType == 3) PngChunk(b, "PLTE", {0x80, 0x80, 0x80});
  // Rows of zero samples, each behind its filter byte, in stored blocks.
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  // Bits round up to whole bytes: 10 pixels of 1-bit grey take 2 bytes. The colour type indexes
  // the table, so it must be 0 to 6.
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * kChannels[options.colorType] * options.depth + 7) / 8;
  const Bytes raw((rowBytes + 1) * static_cast<std::size_t>(height), 0);
  Bytes z = {0x78, 0x01};
  // A stored block holds at most 65535 bytes, so 70000 raw bytes become blocks of 65535 and 4465,
  // the second marked last. The at == 0 test still writes one empty block when there are no rows.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    Le(z, static_cast<std::uint32_t>(n), 2);
    Le(z, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    if (raw.empty()) break;
  }
  std::uint32_t s1 = 1, s2 = 0;  // Adler-32 of the raw rows
  for (std::uint8_t v : raw) {
    s1 = (s1 + v) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  Be32(z, s2 << 16 | s1);
  PngChunk(b, "IDAT", z);
  PngChunk(b, "IEND", {});
  return b;
}

// Expects IHDR first: sides at bytes 16 to 23, its other fields to 28, checksum to 32. The chunk
// is rebuilt to get a new checksum; the pixel data stays as it was.
Bytes WithPngSize(const Bytes& png, std::uint32_t width, std::uint32_t height) {
  Bytes b(png.begin(), png.begin() + 16);
  Bytes ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr.insert(ihdr.end(), png.begin() + 24, png.begin() + 29);
  b.resize(8);
  PngChunk(b, "IHDR", ihdr);
  b.insert(b.end(), png.begin() + 33, png.end());
  return b;
}

Bytes Riff(const std::vector<RiffChunk>& chunks) {
  Bytes body;
  Append(body, "WEBP");
  for (const RiffChunk& c : chunks) {
    Append(body, c.tag);
    Le(body, static_cast<std::uint32_t>(c.body.size()), 4);
    body.insert(body.end(), c.body.begin(), c.body.end());
    // The pad byte is left out of the chunk's own size but counted in the RIFF size.
    if (c.body.size() % 2 != 0) body.push_back(0);
  }
  Bytes b;
  Append(b, "RIFF");
  Le(b, static_cast<std::uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

RiffChunk Vp8Chunk(int width, int height) {
  Bytes b;
  // Key frame, version 0, shown, a first partition of 0x20 bytes.
  Le(b, 0x10 | (0x20 << 5), 3);
  b.insert(b.end(), {0x9D, 0x01, 0x2A});
  Le(b, static_cast<std::uint32_t>(width), 2);
  Le(b, static_cast<std::uint32_t>(height), 2);
  b.resize(b.size() + 0x20, 0);
  return {"VP8 ", b};
}

RiffChunk Vp8lChunk(int width, int height) {
  Bytes b = {0x2F};
  // Each side less one has 14 bits, so 16384 is the largest that fits.
  Le(b, static_cast<std::uint32_t>(width - 1) | static_cast<std::uint32_t>(height - 1) << 14, 4);
  b.resize(b.size() + 8, 0);
  return {"VP8L", b};
}

RiffChunk Vp8xChunk(int width, int height, std::uint8_t flags) {
  Bytes b = {flags, 0, 0, 0};
  Le(b, static_cast<std::uint32_t>(width - 1), 3);
  Le(b, static_cast<std::uint32_t>(height - 1), 3);
  return {"VP8X", b};
}

Bytes JxlCodestream(int width, int height, JxlOptions options) {
  BitWriter w;
  w.Bits(0xFF, 8);
  w.Bits(0x0A, 8);
  const auto x = static_cast<std::uint32_t>(width), y = static_cast<std::uint32_t>(height);
  const bool small = x % 8 == 0 && y % 8 == 0 && x <= 256 && y <= 256;
  w.Bits(small ? 1 : 0, 1);
  if (small) {
    w.Bits(y / 8 - 1, 5);
  } else {
    w.Side(y);
  }
  static constexpr std::uint64_t kRatios[8][2] = {{0, 0}, {1, 1},  {12, 10}, {4, 3},
                                                  {3, 2}, {16, 9}, {5, 4},   {2, 1}};
  auto ratio = static_cast<std::uint32_t>(std::max(options.ratio, 0));
  // The first ratio that gives the width, rounded down, wins, and the width is then left out:
  // height 100 and width 120 take ratio 2. A forced ratio skips the search.
  for (std::uint32_t r = 1; r < 8 && options.ratio < 0; ++r) {
    if (std::uint64_t{y} * kRatios[r][0] / kRatios[r][1] == x) {
      ratio = r;
      break;
    }
  }
  w.Bits(ratio, 3);
  if (ratio == 0) {
    if (small) {
      w.Bits(x / 8 - 1, 5);
    } else {
      w.Side(x);
    }
  }
  w.Bits(options.allDefault ? 1 : 0, 1);
  if (!options.allDefault) {
    w.Bits(1, 1);  // extra fields
    w.Bits(static_cast<std::uint32_t>(options.orientation - 1), 3);
  }
  w.Bits(0, 16);  // what follows, which the reader does not need
  return w.bytes_;
}

Bytes Box(std::string_view type, const Bytes& payload) {
  Bytes b;
  // The size includes these 8 header bytes, so an empty box says 8.
  Be32(b, static_cast<std::uint32_t>(8 + payload.size()));
  Append(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes JxlContainer(const std::vector<Bytes>& boxes) {
  Bytes b = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  const Bytes ftyp = Box("ftyp", {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '});
  b.insert(b.end(), ftyp.begin(), ftyp.end());
  for (const Bytes& box : boxes) b.insert(b.end(), box.begin(), box.end());
  return b;
}

Bytes Cut(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

}  // namespace picture_bytes
