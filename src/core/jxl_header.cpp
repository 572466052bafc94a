#include "core/jxl_header.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/header_blocks.h"

namespace vimbo {

namespace {

constexpr std::uint8_t kContainerSignature[] = {0,   0,   0,    0x0C, 'J',  'X',
                                                'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The codestream's first bytes: its mark (0xFF 0x0A), the size header and
// the metadata up to the orientation take at most 10 bytes after the mark.
constexpr std::size_t kCodestreamHead = 16;

struct Head {
  std::array<std::uint8_t, kCodestreamHead> bytes{};
  std::size_t size = 0;
};

// Bits taken from the lowest of each byte up, as the codestream packs them.
class BitReader {
 public:
  explicit BitReader(const Head& head) : head_(head) {}
  std::uint32_t Bits(int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++at_) {
      if (at_ / 8 >= head_.size) {
        ranOut_ = true;
        return 0;
      }
      value |= static_cast<std::uint32_t>((head_.bytes[at_ / 8] >> (at_ % 8)) & 1) << i;
    }
    return value;
  }
  // One of four ways to write a side less one, told by two bits: in 9, 13,
  // 18 or 30 bits.
  std::uint32_t Side() {
    static constexpr int kWidths[] = {9, 13, 18, 30};
    return 1 + Bits(kWidths[Bits(2)]);
  }
  bool ranOut() const { return ranOut_; }

 private:
  const Head& head_;
  std::size_t at_ = 16;  // behind the mark
  bool ranOut_ = false;
};

struct Parsed {
  std::int64_t width = 0, height = 0;
  int orientation = 1;
};

std::optional<Parsed> ParseCodestream(const Head& head, bool& ranOut) {
  BitReader bits(head);
  Parsed parsed;
  const bool small = bits.Bits(1) != 0;
  parsed.height = small ? 8 * (std::int64_t{bits.Bits(5)} + 1) : bits.Side();
  // Width from the height by a ratio, or written as the height is.
  static constexpr std::int64_t kRatios[8][2] = {{0, 0}, {1, 1},  {12, 10}, {4, 3},
                                                 {3, 2}, {16, 9}, {5, 4},   {2, 1}};
  const std::uint32_t ratio = bits.Bits(3);
  if (ratio != 0) {
    parsed.width = parsed.height * kRatios[ratio][0] / kRatios[ratio][1];
  } else {
    parsed.width = small ? 8 * (std::int64_t{bits.Bits(5)} + 1) : bits.Side();
  }
  // Image metadata: all_default, then extra_fields, then the orientation
  // less one in three bits; upright unless the fields are there.
  const bool allDefault = bits.Bits(1) != 0;
  if (!allDefault && bits.Bits(1) != 0) parsed.orientation = 1 + static_cast<int>(bits.Bits(3));
  ranOut = bits.ranOut();
  if (ranOut) return std::nullopt;
  return parsed;
}

std::uint32_t Be32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

// Adds the bytes at at (count of them) to the head, as many as it lacks.
bool Gather(BlockReader& reader, Head& head, std::uint64_t at, std::uint64_t count) {
  while (count > 0 && head.size < head.bytes.size()) {
    const std::uint8_t* b = reader.At(at, 1);
    if (b == nullptr) return false;
    head.bytes[head.size++] = *b;
    ++at;
    --count;
  }
  return true;
}

enum class Walk { kFound, kDamaged, kCutShort };

// The codestream's head from the container's boxes: each box a 32-bit size
// (1: a 64-bit one follows; 0: to the end of the file) and a type.
Walk ContainerHead(BlockReader& reader, Head& head) {
  constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t at = sizeof kContainerSignature;
  bool sawCodestream = false;
  for (;;) {
    const std::uint8_t* box = reader.At(at, 8);
    if (box == nullptr) {
      if (sawCodestream && head.size > 0) return Walk::kFound;  // all the parts there are
      return reader.ranOut() ? Walk::kCutShort : Walk::kDamaged;
    }
    std::uint64_t size = Be32(box);
    const bool jxlc = std::equal(box + 4, box + 8, "jxlc");
    const bool jxlp = std::equal(box + 4, box + 8, "jxlp");
    std::uint64_t header = 8;
    if (size == 1) {
      const std::uint8_t* large = reader.At(at + 8, 8);
      if (large == nullptr) return reader.ranOut() ? Walk::kCutShort : Walk::kDamaged;
      size = std::uint64_t{Be32(large)} << 32 | Be32(large + 4);
      header = 16;
    } else if (size == 0) {
      size = kToEnd;
    }
    if (size < header) return Walk::kDamaged;
    const std::uint64_t payload = size == kToEnd ? kToEnd : size - header;
    if (jxlc || jxlp) {
      if (jxlc && sawCodestream) return Walk::kDamaged;
      sawCodestream = true;
      // A part begins with its 32-bit index.
      const std::uint64_t skip = jxlp ? 4 : 0;
      if (payload < skip) return Walk::kDamaged;
      // A box cut off by the end of the file still gives what it holds;
      // whether that is enough, the codestream's bits tell.
      if (!Gather(reader, head, at + header + skip, payload - skip)) {
        return head.size > 0 ? Walk::kFound : Walk::kCutShort;
      }
      if (head.size == head.bytes.size() || jxlc) return Walk::kFound;
    }
    if (size == kToEnd || size > kToEnd - at) return head.size > 0 ? Walk::kFound : Walk::kDamaged;
    at += size;
  }
}

}  // namespace

std::optional<PictureHeader> ReadJxlHeader(ByteSource& source, HeaderFault* fault) {
  BlockReader reader(source);
  const std::span<const std::uint8_t> first = reader.First();
  auto refuse = [&](HeaderFault::Kind kind) -> std::optional<PictureHeader> {
    if (fault != nullptr) *fault = {kind, PictureFormat::kJxl, {}};
    return std::nullopt;
  };
  Head head;
  const bool bare = first.size() >= 2 && first[0] == 0xFF && first[1] == 0x0A;
  const std::size_t mark = std::min(first.size(), sizeof kContainerSignature);
  const bool container =
      mark >= 8 && std::equal(first.begin(), first.begin() + mark, kContainerSignature);
  if (bare) {
    head.size = std::min(first.size(), head.bytes.size());
    std::copy_n(first.begin(), head.size, head.bytes.begin());
  } else if (container) {
    if (first.size() < sizeof kContainerSignature) return refuse(HeaderFault::Kind::kCutShort);
    switch (ContainerHead(reader, head)) {
      case Walk::kFound:
        break;
      case Walk::kDamaged:
        return refuse(HeaderFault::Kind::kDamaged);
      case Walk::kCutShort:
        return refuse(HeaderFault::Kind::kCutShort);
    }
    if (head.size >= 2 && (head.bytes[0] != 0xFF || head.bytes[1] != 0x0A)) {
      return refuse(HeaderFault::Kind::kDamaged);
    }
  } else {
    if (fault != nullptr) *fault = {HeaderFault::Kind::kNotAPicture, PictureFormat::kJpeg, {}};
    return std::nullopt;
  }
  bool ranOut = false;
  const std::optional<Parsed> parsed = ParseCodestream(head, ranOut);
  if (!parsed) {
    // Bits missing from a bare codestream are a short file; from a
    // container, either a short file or boxes that end too soon.
    const bool cutShort = bare ? first.size() < head.bytes.size() : reader.ranOut();
    return refuse(cutShort ? HeaderFault::Kind::kCutShort : HeaderFault::Kind::kDamaged);
  }
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  if (parsed->width > kMax || parsed->height > kMax) return refuse(HeaderFault::Kind::kDamaged);
  if (fault != nullptr) *fault = {};
  return PictureHeader{PictureFormat::kJxl,
                       {static_cast<int>(parsed->width), static_cast<int>(parsed->height)},
                       parsed->orientation};
}

}  // namespace vimbo
