// A picture made smaller while its rows arrive: each pixel of the result is
// the average of the source area it covers, weighted by how much of each
// source pixel lies in it, so only the result's sums are held.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vimbo {

class ShrinkingCanvas {
 public:
  // The result is at most the source's size on each side (and at least 1).
  ShrinkingCanvas(int sourceWidth, int sourceHeight, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Adds source row y (0 is the top), in any order, each row at most once;
  // pixels are 0xAARRGGBB, not premultiplied. Rows never added count as
  // transparent black.
  void AddRow(int y, std::span<const std::uint32_t> pixels);

  // The result, row by row, as premultiplied 0xAARRGGBB.
  std::vector<std::uint32_t> Pixels() const;

  // True while every pixel added so far was opaque.
  bool Opaque() const { return opaque_; }

 private:
  struct Span {
    int first;           // first source pixel the result's pixel covers
    int last;            // last one
    std::uint64_t head;  // weight of the first, in source units
    std::uint64_t tail;  // weight of the last
  };
  static std::vector<Span> Spans(int source, int result);

  int sourceWidth_;
  int sourceHeight_;
  int width_;
  int height_;
  std::vector<Span> columns_;
  std::vector<std::uint64_t> rowSums_;  // one source row shrunk across: 4 channels per column
  std::vector<std::uint64_t> sums_;     // 4 channels per result pixel
  std::vector<std::uint32_t> premultiplied_;
  bool opaque_ = true;
};

}  // namespace vimbo
