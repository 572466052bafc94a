#include "core/picture_shrink.h"

#include <algorithm>

namespace vimbo {

namespace {

// Premultiplies one pixel, rounding as the toolkits do.
std::uint32_t Premultiply(std::uint32_t pixel) {
  const std::uint32_t a = pixel >> 24;
  if (a == 0xFF) return pixel;
  if (a == 0) return 0;
  const auto times = [a](std::uint32_t c) {
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return a << 24 | times((pixel >> 16) & 0xFF) << 16 | times((pixel >> 8) & 0xFF) << 8 |
         times(pixel & 0xFF);
}

}  // namespace

// On one axis, with the source of n pixels and the result of m: source
// pixel i spans [i*m, (i+1)*m) and result pixel j spans [j*n, (j+1)*n), so
// every overlap is a whole number and the weights of a result pixel add up
// to n.
std::vector<ShrinkingCanvas::Span> ShrinkingCanvas::Spans(int source, int result) {
  const std::uint64_t n = static_cast<std::uint64_t>(source);
  const std::uint64_t m = static_cast<std::uint64_t>(result);
  std::vector<Span> spans(static_cast<std::size_t>(result));
  for (std::uint64_t j = 0; j < m; ++j) {
    const std::uint64_t begin = j * n;
    const std::uint64_t end = begin + n;
    const std::uint64_t first = begin / m;
    const std::uint64_t last = (end - 1) / m;
    Span& s = spans[static_cast<std::size_t>(j)];
    s.first = static_cast<int>(first);
    s.last = static_cast<int>(last);
    if (first == last) {
      s.head = s.tail = n;
    } else {
      s.head = (first + 1) * m - begin;
      s.tail = end - last * m;
    }
  }
  return spans;
}

ShrinkingCanvas::ShrinkingCanvas(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(std::max(1, sourceWidth)),
      sourceHeight_(std::max(1, sourceHeight)),
      width_(std::clamp(width, 1, sourceWidth_)),
      height_(std::clamp(height, 1, sourceHeight_)),
      columns_(Spans(sourceWidth_, width_)),
      rowSums_(static_cast<std::size_t>(width_) * 4),
      sums_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4),
      premultiplied_(static_cast<std::size_t>(sourceWidth_)) {}

void ShrinkingCanvas::AddRow(int y, std::span<const std::uint32_t> pixels) {
  if (y < 0 || y >= sourceHeight_ || pixels.size() < static_cast<std::size_t>(sourceWidth_)) return;
  const std::uint32_t* p = pixels.data();
  std::uint32_t all = 0xFF000000;
  for (int x = 0; x < sourceWidth_; ++x) all &= p[x];
  if ((all >> 24) != 0xFF) {
    opaque_ = false;
    std::transform(pixels.begin(), pixels.begin() + sourceWidth_, premultiplied_.begin(),
                   Premultiply);
    p = premultiplied_.data();
  }

  // Across: whole source pixels inside a result pixel weigh the result's
  // width in source units, the two at its edges what lies inside.
  const std::uint64_t inner = static_cast<std::uint64_t>(width_);
  for (int j = 0; j < width_; ++j) {
    const Span& s = columns_[static_cast<std::size_t>(j)];
    std::uint64_t a = 0, r = 0, g = 0, b = 0;
    for (int x = s.first + 1; x < s.last; ++x) {
      const std::uint32_t c = p[x];
      a += c >> 24;
      r += (c >> 16) & 0xFF;
      g += (c >> 8) & 0xFF;
      b += c & 0xFF;
    }
    a *= inner, r *= inner, g *= inner, b *= inner;
    const auto edge = [&](int x, std::uint64_t weight) {
      const std::uint32_t c = p[x];
      a += (c >> 24) * weight;
      r += ((c >> 16) & 0xFF) * weight;
      g += ((c >> 8) & 0xFF) * weight;
      b += (c & 0xFF) * weight;
    };
    edge(s.first, s.head);
    if (s.last != s.first) edge(s.last, s.tail);
    std::uint64_t* out = &rowSums_[static_cast<std::size_t>(j) * 4];
    out[0] = a, out[1] = r, out[2] = g, out[3] = b;
  }

  // Down: the row lies in one result row or across the border of two.
  const std::uint64_t n = static_cast<std::uint64_t>(sourceHeight_);
  const std::uint64_t m = static_cast<std::uint64_t>(height_);
  const std::uint64_t begin = static_cast<std::uint64_t>(y) * m;
  const std::uint64_t row = begin / n;
  const std::uint64_t split = std::min(begin + m, (row + 1) * n) - begin;
  const auto addTo = [&](std::uint64_t target, std::uint64_t weight) {
    std::uint64_t* out = &sums_[target * static_cast<std::uint64_t>(width_) * 4];
    for (std::size_t i = 0; i < rowSums_.size(); ++i) out[i] += rowSums_[i] * weight;
  };
  addTo(row, split);
  if (split < m) addTo(row + 1, m - split);
}

std::vector<std::uint32_t> ShrinkingCanvas::Pixels() const {
  const std::uint64_t total =
      static_cast<std::uint64_t>(sourceWidth_) * static_cast<std::uint64_t>(sourceHeight_);
  std::vector<std::uint32_t> result(static_cast<std::size_t>(width_) *
                                    static_cast<std::size_t>(height_));
  for (std::size_t i = 0; i < result.size(); ++i) {
    const std::uint64_t* s = &sums_[i * 4];
    const auto mean = [total](std::uint64_t sum) {
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(255, (sum + total / 2) / total));
    };
    result[i] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
  }
  return result;
}

}  // namespace vimbo
