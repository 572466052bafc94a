// Colours as style sheets write them, read from and written to plain text,
// and the contrast verdicts of two colours for text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vimbo {

using Rgb = std::array<int, 3>;  // red, green, blue, 0 to 255 each

// "#rrggbb", "#RRGGBB", "rrggbb" or the short "#rgb"/"rgb" (each digit
// doubled); nothing for anything else.
std::optional<Rgb> ParseColorCode(std::string_view text);

// A name that stands after "--" as a custom property: letters, digits, "-",
// "_" and any non-ASCII character, not starting with a digit (nor with "-"
// and a digit).
bool IsCssIdentifier(std::string_view name);

// The forms by name: "hex", "short", "bare", "rgb", "rgb-legacy", "hsl",
// and "var=NAME" with NAME a CSS identifier.
bool IsCssForm(std::string_view form);

// The colour in the form (one of IsCssForm's), without a line break.
std::string CssColor(std::string_view form, const Rgb& color);

// "hsl(H S% L%)" with each value given to as few decimals as needed for the
// text to read back as the same 8-bit colour.
std::string HslText(const Rgb& color);

// The 8-bit colour that hsl(h s% l%) reads back as (h in degrees, s and l
// in percent), each channel rounded to the nearest whole value.
Rgb HslToRgb(double hue, double saturation, double lightness);

// The contrast of text in fg on bg and whether it meets the levels for
// normal and large text (at least 18 point, or 14 point bold).
struct ContrastVerdict {
  double ratio = 1;        // unrounded
  bool aaNormal = false;   // 4.5
  bool aaLarge = false;    // 3
  bool aaaNormal = false;  // 7
  bool aaaLarge = false;   // 4.5
};
ContrastVerdict JudgeContrast(const Rgb& fg, const Rgb& bg);

// The ratio to two decimals, rounded, except that a figure never reaches a
// level (3, 4.5, 7) that the ratio itself misses: 4.499 shows as 4.49.
std::string RatioText(double ratio);

}  // namespace vimbo
