#include "core/picture_header.h"

#include <algorithm>
#include <limits>

#include "core/header_blocks.h"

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

std::uint32_t Be16(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 8 | static_cast<std::uint32_t>(b[1]);
}

std::optional<PixelSize> NonZero(std::int64_t width, std::int64_t height) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  if (width <= 0 || height <= 0 || width > kMax || height > kMax) return std::nullopt;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

// The frame header's fields that the decoder checks before the first scan.
struct Frame {
  int precision = 0;
  PixelSize size;
  int components = 0;
  std::array<std::uint8_t, 255> ids{};
  bool samplingValid = true;
};

// The next marker from at on, as the decoder finds it: bytes other than
// 0xFF are passed over, fill bytes (0xFF) swallowed, and 0xFF 0x00 is no
// marker. at is left behind the marker.
std::optional<std::uint8_t> NextMarker(BlockReader& reader, std::uint64_t& at) {
  for (;;) {
    const std::uint8_t* b = reader.At(at++, 1);
    if (b == nullptr) return std::nullopt;
    if (*b != 0xFF) continue;
    std::uint8_t code = 0xFF;
    while (code == 0xFF) {
      b = reader.At(at++, 1);
      if (b == nullptr) return std::nullopt;
      code = *b;
    }
    if (code != 0) return code;
  }
}

// The start-of-scan segment at at (behind its marker): the frame must be
// there, and the scan's components must be the frame's.
bool ValidScan(BlockReader& reader, std::uint64_t at, const Frame& frame) {
  const std::uint8_t* head = reader.At(at, 3);
  if (head == nullptr) return false;
  const std::uint32_t length = Be16(head);
  const std::uint32_t components = head[2];
  if (components < 1 || components > 4 || length != components * 2 + 6) return false;
  const std::uint8_t* scan = reader.At(at, length);
  if (scan == nullptr) return false;
  for (std::uint32_t i = 0; i < components; ++i) {
    const std::uint8_t id = scan[3 + 2 * i];
    const auto ids = std::span(frame.ids).first(static_cast<std::size_t>(frame.components));
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
  }
  return true;
}

// A table segment (at its length bytes) as the decoder checks it while
// reading the headers: each table's index, and lengths that add up.
bool ValidTables(BlockReader& reader, std::uint8_t code, std::uint64_t at, std::uint32_t length) {
  if (length < 2) return false;
  std::int64_t left = length - 2;
  std::uint64_t next = at + 2;
  auto byte = [&](std::uint64_t offset) -> int {
    const std::uint8_t* b = reader.At(offset, 1);
    return b == nullptr ? -1 : *b;
  };
  switch (code) {
    case 0xDD:  // restart interval: two bytes
      return length == 4;
    case 0xDB:  // quantization tables: 64 values of 8 or 16 bits each
      while (left > 0) {
        const int n = byte(next);
        if (n < 0 || (n & 0x0F) >= 4) return false;
        --left;
        const bool wide = (n >> 4) != 0;
        const std::int64_t count = left < (wide ? 128 : 64) ? (wide ? left >> 1 : left) : 64;
        left -= wide ? 2 * count : count;
        next += 1 + static_cast<std::uint64_t>(wide ? 2 * count : count);
      }
      return left == 0;
    case 0xC4:  // Huffman tables: class and index, 16 counts, the values
      while (left > 16) {
        const std::uint8_t* head = reader.At(next, 17);
        if (head == nullptr) return false;
        const int index = head[0];
        if (!(index < 4 || (index >= 0x10 && index < 0x14))) return false;
        int count = 0;
        for (int i = 1; i <= 16; ++i) count += head[i];
        left -= 17;
        if (count > 256 || count > left) return false;
        left -= count;
        next += 17 + static_cast<std::uint64_t>(count);
      }
      return left == 0;
    default:  // arithmetic conditioning: pairs of index and value
      while (left > 0) {
        const int index = byte(next), value = byte(next + 1);
        if (index < 0 || value < 0 || index >= 32) return false;
        if (index < 16 && (value & 0x0F) > (value >> 4)) return false;
        left -= 2;
        next += 2;
      }
      return left == 0;
  }
}

// What the decoder refuses at the first scan, before decoding anything.
bool DecodableFrame(const Frame& frame) {
  constexpr int kMaxDimension = 65500;
  constexpr int kMaxComponents = 10;
  return frame.precision == 8 && frame.size.width <= kMaxDimension &&
         frame.size.height <= kMaxDimension && frame.components <= kMaxComponents &&
         frame.samplingValid;
}

// The segments from the start marker to the first scan.
std::optional<PictureHeader> ReadJpeg(BlockReader& reader) {
  std::uint64_t at = 2;  // behind the start marker
  std::optional<Frame> frame;
  bool sawExif = false;
  int orientation = 1;
  for (;;) {
    const std::optional<std::uint8_t> marker = NextMarker(reader, at);
    if (!marker) return std::nullopt;
    const std::uint8_t code = *marker;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no parameters
    const bool isFrame =
        code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA;
    const bool isScan = code == 0xDA;
    const bool isTable = code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDD;
    const bool isMetadata = (code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDC;
    if (!isFrame && !isScan && !isTable && !isMetadata) {
      // A second start, the end before any scan, a frame of a kind the
      // decoder does not read, or no marker it knows.
      return std::nullopt;
    }
    const std::uint8_t* lengthBytes = reader.At(at, 2);
    if (lengthBytes == nullptr) return std::nullopt;
    const std::uint32_t length = Be16(lengthBytes);

    if (isScan) {
      if (!frame || !ValidScan(reader, at, *frame) || !DecodableFrame(*frame)) {
        return std::nullopt;
      }
      return PictureHeader{PictureFormat::kJpeg, frame->size, orientation};
    }
    if (isFrame) {
      if (frame || length < 8) return std::nullopt;
      const std::uint8_t* f = reader.At(at, length);
      if (f == nullptr) return std::nullopt;
      Frame parsed;
      parsed.precision = f[2];
      parsed.size = {static_cast<int>(Be16(f + 5)), static_cast<int>(Be16(f + 3))};
      parsed.components = f[7];
      if (parsed.size.width == 0 || parsed.size.height == 0 || parsed.components == 0 ||
          length - 8 != static_cast<std::uint32_t>(parsed.components) * 3) {
        return std::nullopt;
      }
      for (int i = 0; i < parsed.components; ++i) {
        const std::uint8_t* component = f + 8 + 3 * i;
        parsed.ids[static_cast<std::size_t>(i)] = component[0];
        const int horizontal = component[1] >> 4, vertical = component[1] & 0x0F;
        if (horizontal < 1 || horizontal > 4 || vertical < 1 || vertical > 4) {
          parsed.samplingValid = false;
        }
      }
      frame = parsed;
      at += length;
      continue;
    }
    if (isTable) {
      if (!ValidTables(reader, code, at, length)) return std::nullopt;
      at += length;
      continue;
    }
    // Metadata: a length below two covers only itself.
    if (length < 2) {
      at += 2;
      continue;
    }
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (code == 0xE1 && !sawExif && length >= 2 + sizeof kExif) {
      const std::uint8_t* mark = reader.At(at + 2, sizeof kExif);
      if (mark != nullptr && std::equal(std::begin(kExif), std::end(kExif), mark)) {
        sawExif = true;
        orientation = TiffOrientation(reader, at + 2 + sizeof kExif, length - 2 - sizeof kExif);
      }
    }
    at += length;
  }
}

}  // namespace

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
  return n;
}

PixelSize PictureHeader::Upright() const {
  return SwapsSides(orientation) ? PixelSize{stored.height, stored.width} : stored;
}

namespace {

// The format the first bytes name, when they name one: the marks the
// readers below look for, or, for a GIF, as much of its signature as the
// source holds.
std::optional<PictureFormat> NamedFormat(std::span<const std::uint8_t> first) {
  if (first.size() >= 2 && first[0] == 0xFF && first[1] == 0xD8) return PictureFormat::kJpeg;
  static constexpr std::uint8_t kGif[] = {'G', 'I', 'F', '8'};
  const std::size_t gifMark = std::min(first.size(), sizeof kGif);
  if (gifMark >= 3 && std::equal(first.begin(), first.begin() + gifMark, kGif)) {
    return PictureFormat::kGif;
  }
  if (first.size() >= 2 && first[0] == 'B' && first[1] == 'M') return PictureFormat::kBmp;
  return std::nullopt;
}

// The fixed part of a GIF's or BMP's header that its first block must hold.
bool HoldsFixedHeader(PictureFormat format, std::span<const std::uint8_t> first) {
  if (format == PictureFormat::kGif) return first.size() >= 10;
  if (first.size() < 18) return false;
  return first.size() >= (Le32(first, 14) == 12 ? 22u : 26u);
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(ByteSource& source, HeaderFault* fault) {
  BlockReader reader(source);
  const std::span<const std::uint8_t> first = reader.First();
  // Told from the first block before a JPEG's walk reads others into the
  // same buffer.
  const std::optional<PictureFormat> named = NamedFormat(first);
  const bool fixedHeader =
      named && *named != PictureFormat::kJpeg && HoldsFixedHeader(*named, first);
  std::optional<PictureHeader> header;
  if (named == PictureFormat::kJpeg) {
    header = ReadJpeg(reader);
  } else if (const std::optional<PixelSize> size = GifScreenSize(first)) {
    header = PictureHeader{PictureFormat::kGif, *size, 1};
  } else if (const std::optional<PixelSize> size = BmpSize(first)) {
    header = PictureHeader{PictureFormat::kBmp, *size, 1};
  }
  if (header || fault == nullptr) return header;
  if (!named) {
    *fault = {HeaderFault::Kind::kNotAPicture, PictureFormat::kJpeg, {}};
  } else {
    const bool cutShort = *named == PictureFormat::kJpeg ? reader.ranOut() : !fixedHeader;
    *fault = {cutShort ? HeaderFault::Kind::kCutShort : HeaderFault::Kind::kDamaged, *named, {}};
  }
  return std::nullopt;
}

std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  return ReadPictureHeader(source);
}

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
