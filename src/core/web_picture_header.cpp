#include "core/web_picture_header.h"

#include <algorithm>
#include <array>

#include "core/heif_header.h"
#include "core/jxl_header.h"
#include "core/png_header.h"
#include "core/svg_header.h"
#include "core/webp_header.h"

namespace vimbo {

namespace {

// The source with its first block kept: the reader the first bytes choose
// reads them again from memory, so a file is still read once where its
// header lies.
class FirstBlockSource final : public ByteSource {
 public:
  explicit FirstBlockSource(ByteSource& source) : source_(source) {
    size_ = std::min(source_.ReadAt(0, block_), block_.size());
  }
  std::span<const std::uint8_t> first() const { return std::span(block_).first(size_); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= size_) {
      // The source ended within the first block: nothing lies beyond.
      if (size_ < block_.size()) return 0;
      return source_.ReadAt(offset, into);
    }
    const std::size_t held = size_ - static_cast<std::size_t>(offset);
    if (into.size() > held && size_ == block_.size()) return source_.ReadAt(offset, into);
    const std::size_t n = std::min(into.size(), held);
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  }

 private:
  ByteSource& source_;
  std::array<std::uint8_t, kHeaderBlockBytes> block_;  // read up to size_ only
  std::size_t size_ = 0;
};

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

std::optional<PictureHeader> ReadAnyPictureHeader(ByteSource& source, HeaderFault* fault) {
  FirstBlockSource kept(source);
  const std::span<const std::uint8_t> first = kept.first();
  // The shortest mark each reader still names its format by.
  if (StartsWith(first, {0x89, 'P', 'N', 'G'})) return ReadPngHeader(kept, fault);
  if (StartsWith(first, {'R', 'I', 'F', 'F'}) && first.size() >= 12 &&
      std::equal(first.begin() + 8, first.begin() + 12, "WEBP")) {
    return ReadWebpHeader(kept, fault);
  }
  if (StartsWith(first, {0xFF, 0x0A}) || StartsWith(first, {0, 0, 0, 0x0C, 'J', 'X', 'L', ' '})) {
    return ReadJxlHeader(kept, fault);
  }
  if (NamesHeif(first)) return ReadHeifHeader(kept, fault);
  if (NamesSvg(first)) return ReadSvgHeader(kept, fault);
  return ReadPictureHeader(kept, fault);
}

}  // namespace vimbo
