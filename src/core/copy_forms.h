// The four wrappings of the colour code that the copy step puts on the
// clipboard, chosen by the stored ColorMode text.
#pragma once

#include <optional>

#include "core/text.h"

namespace vimbo {

// The copy text of the stored ColorMode for the colour code: for "0" to "3"
// compared exactly (no trimming, no numeric reading), nothing otherwise.
std::optional<Text> WrapColorCode(TextView colorMode, TextView rrggbb);

}  // namespace vimbo
