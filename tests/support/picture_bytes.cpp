/*
 * Builds small GIF, BMP and JPEG files byte by byte, without a codec. Low-level helpers append
 * integers in the order each format wants, little-endian for GIF and BMP and big-endian for JPEG,
 * and the builders push headers, tables and one-colour pixel data in file order onto one growing
 * vector. The functions that alter a finished file work on a copy and patch or insert bytes in it,
 * leaving the rest as it was. Numbers are narrowed to the width of their field without a check,
 * but an overlong JPEG segment throws.
 */
#include "picture_bytes.h"

#include <algorithm>
#include <stdexcept>

namespace picture_bytes {
namespace {

// Keeps only the low 16 bits: 0x12345 is written as 45 23.
void Le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(Bytes& b, std::uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
// Overwrites four bytes in place and does not grow the vector, so at + 4 must not pass its end.
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Goes from the last byte down, so the byte at the lowest address ends up lowest: 18 00 with size
// 2 gives 24. A size above 4 would shift the top bytes out.
std::uint32_t GetLe(const Bytes& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}
void Append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

// Pixel codes of one colour, LZW-coded without ever growing the code
// table: a clear code before every second pixel keeps the codes 3 bits
// wide.
Bytes GifPixels(int count) {
  constexpr std::uint32_t kClear = 4, kEnd = 5;
  Bytes packed;
  std::uint32_t bits = 0;
  int used = 0;
  // Packs codes from the low bit up, as GIF wants. One pixel gives the codes 4, 0, 5: bits reach 4
  // + (5 << 6) = 0x144 with 9 used, so 0x44 goes out at once and 0x01 in the final flush.
  auto put = [&](std::uint32_t code) {
    bits |= code << used;
    used += 3;
    while (used >= 8) {
      packed.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      used -= 8;
    }
  };
  for (int i = 0; i < count; ++i) {
    // The first code after a clear adds no table entry and the second adds one, number 6. A longer
    // run would fill the table up to 7 and make a decoder read 4-bit codes.
    if (i % 2 == 0) put(kClear);
    put(0);
  }
  put(kEnd);
  if (used > 0) packed.push_back(static_cast<std::uint8_t>(bits));
  Bytes blocks{2};  // LZW minimum code size
  // A sub-block's length is one byte, so the data is cut every 255 bytes; the zero length written
  // after the loop ends the list.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    blocks.push_back(static_cast<std::uint8_t>(n));
    blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                  packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

void Segment(Bytes& b, std::uint8_t marker, const Bytes& body) {
  // The length field counts its own two bytes, so a body may have at most 65533. The test comes
  // before the first write, so b is unchanged when it throws.
  if (body.size() + 2 > 0xFFFF) throw std::length_error("segment too long");
  b.push_back(0xFF);
  b.push_back(marker);
  Be16(b, static_cast<std::uint32_t>(body.size() + 2));
  b.insert(b.end(), body.begin(), body.end());
}

// Entropy-coded data of n blocks whose every symbol is the table's only
// code, one 0 bit: no difference, no coefficient (or the end of band).
void ZeroBits(Bytes& b, std::size_t bitCount) {
  b.insert(b.end(), bitCount / 8, 0x00);
  // The unused low bits of the last byte are ones, as JPEG pads: 10 bits give 00 3F. The shift is
  // at least 1 here, so no FF byte arises that would need a stuffed zero after it.
  if (bitCount % 8 != 0) b.push_back(static_cast<std::uint8_t>(0xFF >> (bitCount % 8)));
}

}  // namespace

Bytes Gif(int width, int height, const std::vector<GifFrame>& frames) {
  Bytes b;
  Append(b, "GIF89a");
  Le16(b, static_cast<std::uint32_t>(width));
  Le16(b, static_cast<std::uint32_t>(height));
  // A two-colour table: red, blue.
  for (std::uint8_t v : {0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}) b.push_back(v);
  // The count is taken after the default frame is put in, so no frames and one frame both give a
  // still picture without animation extensions.
  const std::vector<GifFrame> all = frames.empty() ? std::vector<GifFrame>{GifFrame{}} : frames;
  if (all.size() > 1) {
    // Loop forever (the application extension of animations).
    for (std::uint8_t v : {0x21, 0xFF, 0x0B}) b.push_back(v);
    Append(b, "NETSCAPE2.0");
    for (std::uint8_t v : {0x03, 0x01, 0x00, 0x00, 0x00}) b.push_back(v);
  }
  for (const GifFrame& f : all) {
    if (all.size() > 1) {
      // A graphic control block ahead of each frame; 0x0A is a delay of ten hundredths of a
      // second.
      for (std::uint8_t v : {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00}) b.push_back(v);
    }
    b.push_back(0x2C);
    Le16(b, static_cast<std::uint32_t>(f.left));
    Le16(b, static_cast<std::uint32_t>(f.top));
    Le16(b, static_cast<std::uint32_t>(f.width));
    Le16(b, static_cast<std::uint32_t>(f.height));
    b.push_back(0x00);
    // The pixels are all index 0, red. The frame's place and size are not checked against the
    // logical screen.
    const Bytes pixels = GifPixels(f.width * f.height);
    b.insert(b.end(), pixels.begin(), pixels.end());
  }
  b.push_back(0x3B);
  return b;
}

Bytes Bmp(int width, int height, bool topDown, int infoSize, std::uint32_t rgb) {
  // Rows are padded to a multiple of four bytes: width 1 gives (3 + 3) & ~3 = 4, width 2 gives (6
  // + 3) & ~3 = 8.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height);
  const std::uint32_t dataAt = 14 + static_cast<std::uint32_t>(infoSize);
  Bytes b{'B', 'M'};
  Le32(b, dataAt + pixels);
  Le32(b, 0);
  Le32(b, dataAt);
  Le32(b, static_cast<std::uint32_t>(infoSize));
  // The 12-byte header has 16-bit sides and no sign for the height, so topDown has no effect in
  // this form.
  if (infoSize == 12) {
    Le16(b, static_cast<std::uint32_t>(width));
    Le16(b, static_cast<std::uint32_t>(height));
    Le16(b, 1);
    Le16(b, 24);
  } else {
    Le32(b, static_cast<std::uint32_t>(width));
    // The cast stores a negative height in two's complement. Only the header changes, since rows
    // of one colour look the same in either order.
    Le32(b, static_cast<std::uint32_t>(topDown ? -height : height));
    Le16(b, 1);
    Le16(b, 24);
    Le32(b, 0);  // BI_RGB
    Le32(b, pixels);
    // Resolution and colour counts, which bring the info header to 40 bytes; the longer headers
    // continue from here.
    for (int i = 0; i < 4; ++i) Le32(b, 0);
    if (infoSize >= 108) {
      for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0u}) Le32(b, mask);
      Le32(b, 0x73524742);    // 'sRGB'
      b.resize(14 + 108, 0);  // end points and gamma, unused for sRGB
    }
    if (infoSize >= 124) {
      Le32(b, 4);  // picture rendering intent
      b.resize(14 + 124, 0);
    }
    b.resize(dataAt, 0);
  }
  for (int y = 0; y < height; ++y) {
    const std::size_t row = b.size();
    for (int x = 0; x < width; ++x) {
      // Pixels are stored blue, green, red, so the low byte of rgb goes first.
      b.push_back(static_cast<std::uint8_t>(rgb));
      b.push_back(static_cast<std::uint8_t>(rgb >> 8));
      b.push_back(static_cast<std::uint8_t>(rgb >> 16));
    }
    b.resize(row + stride, 0);
  }
  return b;
}

Bytes BmpClaiming(int width, int height, bool runLength) {
  // The 8-bit form has a two-colour table.
  const std::uint32_t dataAt = runLength ? 54 + 8 : 54;
  // The data has a fixed size whatever the sides claim, so a huge claim costs no memory here. The
  // size fields below give these real bytes, not the claimed ones.
  const Bytes data = runLength ? Bytes{0x00, 0x01} : Bytes(100, 0x80);
  Bytes b{'B', 'M'};
  Le32(b, dataAt + static_cast<std::uint32_t>(data.size()));
  Le32(b, 0);
  Le32(b, dataAt);
  Le32(b, 40);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, runLength ? 8 : 24);
  Le32(b, runLength ? 1 : 0);  // BI_RLE8 or BI_RGB
  Le32(b, static_cast<std::uint32_t>(data.size()));
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, runLength ? 2 : 0);  // colours used
  Le32(b, 0);
  if (runLength) {
    Le32(b, 0x000000);
    Le32(b, 0xFFFFFF);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes WithBmpSize(const Bytes& bmp, int width, int height) {
  Bytes b = bmp;
  // The sides lie 4 and 8 bytes into the info header, behind the 14-byte file header. The pixels
  // and size fields stay as they were, so they may no longer match the sides.
  PutLe32(b, 18, static_cast<std::uint32_t>(width));
  PutLe32(b, 22, static_cast<std::uint32_t>(height));
  return b;
}

Bytes TopDown(const Bytes& bmp) {
  const int width = static_cast<int>(GetLe(bmp, 18, 4));
  const int height = static_cast<int>(GetLe(bmp, 22, 4));
  const int bits = static_cast<int>(GetLe(bmp, 28, 2));
  const std::size_t offset = GetLe(bmp, 10, 4);
  // Row length for any bit depth, rounded up to 32 bits: 3 pixels of 24 bits give (72 + 31) / 32 *
  // 4 = 12. This holds for uncompressed rows only.
  const std::size_t stride = static_cast<std::size_t>(((width * bits + 31) / 32) * 4);
  Bytes b = bmp;
  // Expects a bottom-up bitmap, with a positive height. Rows are read from the untouched original,
  // because swapping within b would overwrite rows still to be copied: of three rows, row 0 takes
  // row 2.
  for (int row = 0; row < height; ++row) {
    const auto from =
        bmp.begin() +
        static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(height - 1 - row) * stride);
    std::copy(
        from, from + static_cast<std::ptrdiff_t>(stride),
        b.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(row) * stride));
  }
  PutLe32(b, 22, static_cast<std::uint32_t>(-height));
  return b;
}

Bytes Jpeg(int width, int height, JpegOptions options) {
  // The high half of sampling is the horizontal factor, the low half the vertical one.
  struct Component {
    std::uint8_t id, sampling;
  };
  std::vector<Component> components;
  switch (options.color) {
    case JpegColor::kGray:
      components = {{1, 0x11}};
      break;
    case JpegColor::kYCbCr:
    case JpegColor::kAdobeRgb:
      components = {{1, 0x11}, {2, 0x11}, {3, 0x11}};
      break;
    case JpegColor::kYCbCrSubsampled:
      components = {{1, 0x22}, {2, 0x11}, {3, 0x11}};
      // Only the first component may carry the larger factors, because maxH and maxV below are
      // read from it.
      break;
    case JpegColor::kAdobeCmyk:
      components = {{1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}};
      break;
  }
  Bytes b{0xFF, 0xD8};
  if (options.jfif) {
    Bytes jfif;
    // The explicit length keeps the zero byte that ends the identifier; a plain literal would stop
    // before it.
    Append(jfif, std::string_view("JFIF\0", 5));
    for (std::uint8_t v : {1, 1, 0, 0, 1, 0, 1, 0, 0}) jfif.push_back(v);
    Segment(b, 0xE0, jfif);
  }
  if (options.color == JpegColor::kAdobeRgb || options.color == JpegColor::kAdobeCmyk) {
    Bytes adobe;
    Append(adobe, "Adobe");
    for (std::uint8_t v : {0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00})
      adobe.push_back(v);  // no transform
    Segment(b, 0xEE, adobe);
  }
  // Table 0 with 64 steps of 1. With every coefficient zero the steps do not affect the picture.
  Bytes quant{0x00};
  quant.resize(65, 1);
  Segment(b, 0xDB, quant);
  Bytes frame{8};
  Be16(frame, static_cast<std::uint32_t>(height));
  Be16(frame, static_cast<std::uint32_t>(width));
  frame.push_back(static_cast<std::uint8_t>(components.size()));
  for (const Component& c : components) {
    for (std::uint8_t v : {c.id, c.sampling, std::uint8_t{0}}) frame.push_back(v);
  }
  Segment(b, options.progressive ? 0xC2 : 0xC0, frame);
  // One table of each class with a single code of one bit for symbol 0.
  for (std::uint8_t table : {0x00, 0x10}) {
    // One code of length 1 and none of the fifteen other lengths, then the symbol. Symbol 0 means
    // no difference in the DC table and end of block in the AC table, so each block costs one bit
    // per table.
    Bytes huffman{table, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);
    Segment(b, 0xC4, huffman);
  }

  const int maxH = components[0].sampling >> 4, maxV = components[0].sampling & 0x0F;
  // Rounds up to whole MCUs. At 17 by 9 subsampled they are 16 pixels square, so 2 by 1 are
  // needed; with 4 + 1 + 1 blocks each, the baseline scan has 2 * 6 * 2 = 24 bits.
  const std::size_t mcus = static_cast<std::size_t>((width + 8 * maxH - 1) / (8 * maxH)) *
                           static_cast<std::size_t>((height + 8 * maxV - 1) / (8 * maxV));
  std::size_t blocksPerMcu = 0;
  for (const Component& c : components) blocksPerMcu += (c.sampling >> 4) * (c.sampling & 0x0F);
  auto scan = [&](const std::vector<Component>& in, int start, int end) {
    Bytes header{static_cast<std::uint8_t>(in.size())};
    for (const Component& c : in) {
      header.push_back(c.id);
      header.push_back(0x00);
    }
    for (int v : {start, end, 0}) header.push_back(static_cast<std::uint8_t>(v));
    Segment(b, 0xDA, header);
  };
  if (!options.progressive) {
    scan(components, 0, 63);
    ZeroBits(b, mcus * blocksPerMcu * 2);  // a DC and an end-of-block code per block
  } else {
    // Progressive order: the DC scan comes first and may interleave components, while AC scans
    // must take one component each.
    scan(components, 0, 0);
    ZeroBits(b, mcus * blocksPerMcu);
    for (const Component& c : components) {
      // A scan of one component covers only its own blocks.
      const int h = c.sampling >> 4, v = c.sampling & 0x0F;
      // The component's own size, rounded up. At 17 by 9 subsampled the first has 3 * 2 = 6
      // blocks, not the 8 of its padded MCUs, and the others are 9 by 5 with 2 blocks.
      const int cw = (width * h + maxH - 1) / maxH, ch = (height * v + maxV - 1) / maxV;
      scan({c}, 1, 63);
      ZeroBits(b, static_cast<std::size_t>((cw + 7) / 8) * static_cast<std::size_t>((ch + 7) / 8));
    }
  }
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

Bytes WithSegment(const Bytes& jpeg, std::uint8_t marker, const Bytes& body) {
  Bytes segment;
  Segment(segment, marker, body);
  // The start marker is two bytes, so the new segment lands ahead of any JFIF segment, and of
  // segments inserted earlier.
  Bytes b(jpeg.begin(), jpeg.begin() + 2);
  b.insert(b.end(), segment.begin(), segment.end());
  b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
  return b;
}

Bytes ExifBody(int orientation, bool bigEndian, std::size_t padding) {
  Bytes b;
  Append(b, std::string_view("Exif\0\0", 6));
  auto u16 = [&](std::uint32_t v) { bigEndian ? Be16(b, v) : Le16(b, v); };
  auto u32 = [&](std::uint32_t v) {
    if (bigEndian) {
      Be16(b, v >> 16);
      Be16(b, v & 0xFFFF);
    } else {
      Le32(b, v);
    }
  };
  Append(b, bigEndian ? "MM" : "II");
  u16(42);
  // Offsets count from the byte-order mark, not from the Exif identifier: 2 + 2 + 4 = 8.
  u32(8);  // the first directory right behind the header
  u16(1);  // one entry: the orientation, one SHORT
  u16(0x0112);
  u16(3);
  u32(1);
  // A SHORT fills the first half of the four-byte value field in either byte order: orientation 6
  // is 00 06 00 00 or 06 00 00 00.
  u16(static_cast<std::uint32_t>(orientation));
  u16(0);
  u32(0);  // no next directory
  // The body has 32 bytes before the padding, so more than 65501 padding bytes would make Segment
  // throw.
  b.resize(b.size() + padding, 0xA5);
  return b;
}

Bytes XmpBody() {
  Bytes b;
  Append(b, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
  Append(b, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  return b;
}

Bytes WithExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian) {
  return WithSegment(jpeg, 0xE1, ExifBody(orientation, bigEndian));
}

Bytes WithJpegSize(const Bytes& jpeg, int width, int height) {
  Bytes b = jpeg;
  // The first frame header of any kind the decoders read: marker, length,
  // precision, height, width.
  for (std::size_t at = 2; at + 9 < b.size(); ++at) {
    // The search moves byte by byte and does not skip by segment length, so the segments before
    // the frame header must not contain such a pair.
    if (b[at] == 0xFF && (b[at + 1] == 0xC0 || b[at + 1] == 0xC1 || b[at + 1] == 0xC2)) {
      b[at + 5] = static_cast<std::uint8_t>(height >> 8);
      b[at + 6] = static_cast<std::uint8_t>(height);
      b[at + 7] = static_cast<std::uint8_t>(width >> 8);
      b[at + 8] = static_cast<std::uint8_t>(width);
      return b;
    }
  }
  throw std::invalid_argument("no frame header");
}

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace picture_bytes
