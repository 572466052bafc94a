// The SVG reader on any bytes: it must neither crash nor read outside what
// it was given nor beyond its byte budget, and what it gives must hold
// together.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/heif_header.h"
#include "core/svg_header.h"
#include "core/web_picture_header.h"
#include "web_picture_fuzz.h"

using web_picture_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  web_picture_fuzz::WatchedSource source(bytes, vimbo::kSvgHeadBytes);
  vimbo::HeaderFault fault;
  const std::optional<vimbo::PictureHeader> header = vimbo::ReadSvgHeader(source, &fault);
  using Kind = vimbo::HeaderFault::Kind;
  Check(header.has_value() == (fault.kind == Kind::kNone));
  Check(header.has_value() || !fault.reason.empty());
  if (fault.kind == Kind::kDamaged || fault.kind == Kind::kCutShort) {
    Check(fault.format == vimbo::PictureFormat::kSvg);
  }
  if (header) {
    Check(header->format == vimbo::PictureFormat::kSvg && header->orientation == 1);
    Check(header->stored.width > 0 && header->stored.height > 0);
    Check(vimbo::NamesSvg(bytes) && vimbo::NamesSvg(bytes.first(std::min<std::size_t>(size, 8))));
    // The reader of every format gives the same, unless the bytes also
    // open a box file.
    if (!vimbo::NamesHeif(bytes)) {
      vimbo::MemorySource again(bytes);
      const std::optional<vimbo::PictureHeader> any = vimbo::ReadAnyPictureHeader(again);
      Check(any && any->stored == header->stored);
    }
  }
  return 0;
}
