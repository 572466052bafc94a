// The picture header reader on any bytes: it must neither crash nor read
// outside what it was given, and what it gives must hold together.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/picture_header.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  vimbo::MemorySource source(bytes);
  vimbo::HeaderFault fault;
  const std::optional<vimbo::PictureHeader> header = vimbo::ReadPictureHeader(source, &fault);
  // A reason exactly when there is no header; a damaged or cut-short
  // picture's first bytes name its format.
  using Kind = vimbo::HeaderFault::Kind;
  Check(header.has_value() == (fault.kind == Kind::kNone));
  if (fault.kind == Kind::kDamaged || fault.kind == Kind::kCutShort) {
    switch (fault.format) {
      case vimbo::PictureFormat::kJpeg:
        Check(size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
        break;
      case vimbo::PictureFormat::kGif:
        Check(size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F');
        break;
      case vimbo::PictureFormat::kBmp:
        Check(size >= 2 && data[0] == 'B' && data[1] == 'M');
        break;
      default:  // the formats of ReadAnyPictureHeader only
        Check(false);
    }
  }
  if (header) {
    Check(header->stored.width > 0 && header->stored.height > 0);
    Check(header->orientation >= 1 && header->orientation <= 8);
    const vimbo::PixelSize upright = header->Upright();
    Check(upright.width * std::int64_t{upright.height} ==
          header->stored.width * std::int64_t{header->stored.height});
    switch (header->format) {
      case vimbo::PictureFormat::kJpeg:
        Check(size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
        Check(header->stored.width <= 65500 && header->stored.height <= 65500);
        break;
      case vimbo::PictureFormat::kGif:
        Check(header->orientation == 1 && vimbo::GifScreenSize(bytes) == header->stored);
        break;
      case vimbo::PictureFormat::kBmp:
        Check(header->orientation == 1 && vimbo::BmpSize(bytes) == header->stored);
        break;
      default:
        Check(false);
    }
  }
  return 0;
}
