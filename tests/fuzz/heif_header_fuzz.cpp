// The AVIF/HEIF reader on any bytes: it must neither crash nor read outside
// what it was given nor more blocks than its bound, and what it gives must
// hold together.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/heif_header.h"
#include "core/web_picture_header.h"
#include "web_picture_fuzz.h"

using web_picture_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  web_picture_fuzz::WatchedSource source(bytes);
  vimbo::HeaderFault fault;
  const std::optional<vimbo::PictureHeader> header = vimbo::ReadHeifHeader(source, &fault);
  using Kind = vimbo::HeaderFault::Kind;
  Check(source.reads <= vimbo::kMaxHeaderBlocks);
  Check(header.has_value() == (fault.kind == Kind::kNone));
  Check(header.has_value() || !fault.reason.empty());
  Check(fault.kind == Kind::kNotAPicture || vimbo::NamesHeif(bytes));
  if (fault.kind == Kind::kDamaged || fault.kind == Kind::kCutShort) {
    Check(fault.format == vimbo::PictureFormat::kAvif ||
          fault.format == vimbo::PictureFormat::kHeif);
  }
  if (header) {
    Check(header->format == vimbo::PictureFormat::kAvif ||
          header->format == vimbo::PictureFormat::kHeif);
    Check(header->stored.width > 0 && header->stored.height > 0);
    Check(header->orientation >= 1 && header->orientation <= 8);
    // The reader of every format gives the same.
    vimbo::MemorySource again(bytes);
    const std::optional<vimbo::PictureHeader> any = vimbo::ReadAnyPictureHeader(again);
    Check(any && any->stored == header->stored && any->orientation == header->orientation);
  }
  return 0;
}
