// Picture sizes read from file headers, without decoding the picture: the
// frame header of a JPEG (and its EXIF orientation), the logical screen of a
// GIF, the info header of a BMP. The bytes come from a ByteSource in small
// blocks, so a file is read only where its header lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vimbo {

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Most memory, in megabytes, that decoding a preview may take: enough for a
// 4K screenshot as BMP, or a JPEG of a gigapixel decoded at an eighth.
constexpr int kPreviewAllocationLimitMb = 64;

// Where a header reader takes its bytes from: a file or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies the bytes from offset on into `into`; gives how many it copied,
  // fewer than asked only at the end of the source or on a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Bytes already in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The first three are the window's; the others are read only where asked
// for (ReadAnyPictureHeader).
enum class PictureFormat { kJpeg, kGif, kBmp, kPng, kWebp, kJxl, kAvif, kHeif, kSvg };

struct PictureHeader {
  PictureFormat format = PictureFormat::kJpeg;
  // As stored in the file.
  PixelSize stored;
  // The orientation, 1 (upright) to 8: a JPEG's or WebP's Exif one, a JPEG
  // XL's own; 1 for GIF, BMP and PNG.
  int orientation = 1;
  // As displayed: a picture that its orientation turns by a quarter has its
  // sides swapped.
  PixelSize Upright() const;
};

// Orientations 5 to 8 turn the picture by a quarter: its sides swap.
constexpr bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The first block read, and the size of every further read.
constexpr std::size_t kHeaderBlockBytes = 4096;
// Most blocks one header may take (each a read of kHeaderBlockBytes): a
// JPEG with metadata segments spread over more of the file than that is
// refused rather than followed.
constexpr int kMaxHeaderBlocks = 4096;

// Why a header reader gave nothing.
struct HeaderFault {
  enum class Kind {
    kNone,
    kNotAPicture,  // the first bytes name no format the reader reads
    kDamaged,      // they do, but the header cannot be read
    kCutShort,     // they do, and the source ends before the header does
  };
  Kind kind = Kind::kNone;
  PictureFormat format = PictureFormat::kJpeg;  // the format the first bytes name
  // What exactly is wrong, in words, where a reader says more than the kind
  // (a text of the program's own, never of the file).
  std::string_view reason;
};

// The header of a JPEG, GIF or BMP, the format known from its first bytes;
// nothing when the bytes are none of these, the header is damaged or cut
// off, or a side is zero. When fault is given, it tells which.
//
// A JPEG is read as far as its first scan, as a decoder reads it before
// decoding: tables are checked as the decoder checks them, metadata
// segments passed over by their lengths, never read; the
// orientation comes from the first APP1 segment that holds Exif data.
std::optional<PictureHeader> ReadPictureHeader(ByteSource& source, HeaderFault* fault = nullptr);

// The same for bytes in memory.
std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes);

// The logical screen size of a GIF87a/GIF89a file; nothing when the bytes
// are not a GIF header or a side is zero.
std::optional<PixelSize> GifScreenSize(std::span<const std::uint8_t> head);

// The size of a Windows bitmap ("BM"); a top-down bitmap's negative height
// is taken by its absolute value; nothing for a zero side or a bad header.
std::optional<PixelSize> BmpSize(std::span<const std::uint8_t> head);

}  // namespace vimbo
