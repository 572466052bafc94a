// What the header readers share: the source read one small block at a time,
// and the orientation entry of an Exif (TIFF) structure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/picture_header.h"

namespace vimbo {

// One block of the source at a time, read where the walk needs bytes that
// the block does not hold; at most kMaxHeaderBlocks reads in all.
class BlockReader {
 public:
  explicit BlockReader(ByteSource& source) : source_(source) {}

  // The n bytes at offset (n at most a block), or nullptr when the source
  // ends before them or the reads are spent.
  const std::uint8_t* At(std::uint64_t offset, std::size_t n) {
    if (loaded_ && offset >= start_ && offset - start_ <= size_ && n <= size_ - (offset - start_)) {
      return block_.data() + (offset - start_);
    }
    if (n > block_.size() || reads_ >= kMaxHeaderBlocks) return nullptr;
    if (offset > std::numeric_limits<std::uint64_t>::max() - block_.size()) {
      // A box whose 64-bit size leads there: no source holds a byte at such
      // an offset, and a read there would run past the largest one.
      ended_ = ranOut_ = true;
      return nullptr;
    }
    ++reads_;
    loaded_ = true;
    start_ = offset;
    size_ = source_.ReadAt(offset, block_);
    if (size_ > block_.size()) size_ = 0;  // a source that claims more than it was given
    ended_ = n > size_;
    if (ended_) ranOut_ = true;
    return n <= size_ ? block_.data() : nullptr;
  }

  // Whether the walk needed bytes beyond the end of the source.
  bool ranOut() const { return ranOut_; }
  // Whether the last read made met the end of the source (a walk that
  // passes over a failed read asks this of the read that failed).
  bool ended() const { return ended_; }

  // What the first read gave: the first block of the source.
  std::span<const std::uint8_t> First() {
    if (At(0, 0) == nullptr || start_ != 0) return {};
    return std::span(block_).first(size_);
  }

 private:
  ByteSource& source_;
  std::array<std::uint8_t, kHeaderBlockBytes> block_;  // read up to size_ only
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  bool loaded_ = false;
  bool ranOut_ = false;
  bool ended_ = false;
  int reads_ = 0;
};

// The orientation entry of a TIFF structure (the Exif body after its
// "Exif\0\0" mark) of tiffSize bytes at tiff, as the JPEG decoder that
// turns the previews reads it: directories followed forwards only, at most
// ten of them; the first orientation entry decides, and it counts only as
// one SHORT from 1 to 8.
int TiffOrientation(BlockReader& reader, std::uint64_t tiff, std::uint64_t tiffSize);

}  // namespace vimbo
