#include "core/contrast.h"

#include <cmath>

namespace vimbo {
namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int BlendChannel(int from, int to, int step) {
  return from + static_cast<int>(std::lround((to - from) * step / 255.0));
}

ColorValue Blend(ColorValue from, ColorValue to, int step) {
  return ComposeColorValue(BlendChannel(RedOf(from), RedOf(to), step),
                           BlendChannel(GreenOf(from), GreenOf(to), step),
                           BlendChannel(BlueOf(from), BlueOf(to), step));
}

}  // namespace

double RelativeLuminance(ColorValue color) {
  return 0.2126 * Linear(RedOf(color)) + 0.7152 * Linear(GreenOf(color)) +
         0.0722 * Linear(BlueOf(color));
}

double ContrastRatio(ColorValue a, ColorValue b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

ColorValue WithContrast(ColorValue color, ColorValue against, double ratio) {
  if (ContrastRatio(color, against) >= ratio) return color;
  const ColorValue black = ComposeColorValue(0, 0, 0);
  const ColorValue white = ComposeColorValue(255, 255, 255);
  const ColorValue target =
      ContrastRatio(black, against) >= ContrastRatio(white, against) ? black : white;
  // Each step of the blend moves every channel toward the target, so the
  // contrast grows with the step: the first step that has enough is found
  // by halving.
  int low = 0;     // not enough
  int high = 255;  // the target itself
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (ContrastRatio(Blend(color, target, mid), against) >= ratio) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return Blend(color, target, high);
}

}  // namespace vimbo
