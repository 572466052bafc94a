// The colour code text and the composed colour value.
#pragma once

#include <cstdint>

#include "core/text.h"

namespace vimbo {

// A colour as the platform's colour value: red in the lowest byte, then
// green, then blue (the COLORREF layout).
using ColorValue = std::int32_t;

constexpr ColorValue ComposeColorValue(int red, int green, int blue) {
  return red + 256 * green + 65536 * blue;
}
constexpr int RedOf(ColorValue c) { return c & 0xFF; }
constexpr int GreenOf(ColorValue c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(ColorValue c) { return (c >> 16) & 0xFF; }

// Exactly two upper-case hexadecimal digits ("00" to "FF").
Text HexByte(int value);

// The 16-bit integer that a decimal value-box text spells ("0" to "255").
std::int16_t ParseDecimal16(TextView text);

// The 16-bit integer of "&H" + text: the text's hexadecimal digits.
std::int16_t ParseHex16(TextView text);

}  // namespace vimbo
