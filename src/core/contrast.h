// Contrast between two colours as the Web's accessibility guidelines
// measure it: 1 for equal colours up to 21 for black on white. Text needs
// at least 4.5 against its background to be read by people with low vision;
// a focus mark or other part of a control needs 3.
#pragma once

#include "core/color_code.h"

namespace vimbo {

// The colour's relative luminance, 0 (black) to 1 (white).
double RelativeLuminance(ColorValue color);

// (lighter + 0.05) / (darker + 0.05) of the two luminances.
double ContrastRatio(ColorValue a, ColorValue b);

// The colour nearest to color, blended toward black or white (whichever
// lies farther from against), whose contrast with against is at least
// ratio: color itself when it has that already, black or white when no
// blend reaches it.
ColorValue WithContrast(ColorValue color, ColorValue against, double ratio);

}  // namespace vimbo
