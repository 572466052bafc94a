// What every web picture header fuzz target checks: the reader of one format
// on any bytes must neither crash nor read outside what it was given, give a
// reason exactly when it gives no header, and agree with ReadAnyPictureHeader
// on the bytes it takes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>

#include "core/picture_header.h"
#include "core/web_picture_header.h"

namespace web_picture_fuzz {

inline void Check(bool holds) {
  if (!holds) std::abort();
}

// The bytes as a source that counts its reads and checks that none asks
// for more than a block or reaches past `budget` bytes.
class WatchedSource final : public vimbo::ByteSource {
 public:
  explicit WatchedSource(std::span<const std::uint8_t> bytes,
                         std::uint64_t budget = std::numeric_limits<std::uint64_t>::max())
      : inner_(bytes), budget_(budget) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ++reads;
    Check(into.size() <= vimbo::kHeaderBlockBytes);
    Check(offset <= budget_ && into.size() <= budget_ - offset);
    return inner_.ReadAt(offset, into);
  }
  int reads = 0;

 private:
  vimbo::MemorySource inner_;
  std::uint64_t budget_;
};

template <typename Reader>
void CheckReader(Reader read, vimbo::PictureFormat format, const std::uint8_t* data,
                 std::size_t size) {
  using Kind = vimbo::HeaderFault::Kind;
  const std::span<const std::uint8_t> bytes(data, size);
  vimbo::MemorySource source(bytes);
  vimbo::HeaderFault fault;
  const std::optional<vimbo::PictureHeader> header = read(source, &fault);
  Check(header.has_value() == (fault.kind == Kind::kNone));
  if (fault.kind == Kind::kDamaged || fault.kind == Kind::kCutShort) Check(fault.format == format);
  if (fault.kind == Kind::kNotAPicture) Check(fault.format == vimbo::PictureFormat::kJpeg);
  if (header) {
    Check(header->format == format);
    Check(header->stored.width > 0 && header->stored.height > 0);
    Check(header->orientation >= 1 && header->orientation <= 8);
    if (format == vimbo::PictureFormat::kPng) Check(header->orientation == 1);
  }
  // The dispatch gives the same as the reader it chose, for this format's
  // bytes.
  vimbo::MemorySource again(bytes);
  vimbo::HeaderFault anyFault;
  const std::optional<vimbo::PictureHeader> any = vimbo::ReadAnyPictureHeader(again, &anyFault);
  if (fault.kind != Kind::kNotAPicture) {
    Check(any.has_value() == header.has_value());
    Check(anyFault.kind == fault.kind && anyFault.format == fault.format);
    if (header) {
      Check(any->format == header->format && any->stored == header->stored &&
            any->orientation == header->orientation);
    }
  } else {
    Check(!any || any->format != format);
  }
}

}  // namespace web_picture_fuzz
