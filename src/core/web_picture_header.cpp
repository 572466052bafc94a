#include "core/web_picture_header.h"

#include <array>

#include "core/heif_header.h"
#include "core/svg_header.h"

namespace vimbo {

std::optional<PictureHeader> ReadAnyPictureHeader(ByteSource& source, HeaderFault* fault) {
  // Enough of the start for every format's mark.
  std::array<std::uint8_t, 64> head{};
  std::size_t size = source.ReadAt(0, head);
  if (size > head.size()) size = 0;  // a source that claims more than it was given
  const std::span<const std::uint8_t> first = std::span(head).first(size);
  if (NamesHeif(first)) return ReadHeifHeader(source, fault);
  if (NamesSvg(first)) return ReadSvgHeader(source, fault);
  return ReadPictureHeader(source, fault);
}

}  // namespace vimbo
