/*
 * Reads hexadecimal colour codes, writes colours in several style sheet forms, converts to and
 * from HSL, and judges and prints contrast ratios. CssColor picks the form and leaves HSL to
 * HslText, which tries out shortened numbers with the same conversion that HslToRgb rounds, so the
 * text it settles on leads back to the colour it came from. The functions share no state and can
 * be called in any order.
 */
#include "core/css_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/color_code.h"
#include "core/contrast.h"

namespace vimbo {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The buffer holds six digits and the closing null, which is enough only while each channel is 0
// to 255.
std::string LowerHex(const Rgb& color) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", color[0], color[1], color[2]);
  return text;
}

// True when both hexadecimal digits are equal, as in 0x33 but not 0x34; only such channels fit the
// short form.
bool Doubles(int value) { return (value >> 4) == (value & 0x0F); }

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Counts the digits written after the point, trailing zeros included: "12.50" gives 2.
int Decimals(const std::string& number) {
  const std::size_t point = number.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
}

}  // namespace

std::optional<Rgb> ParseColorCode(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // This check also keeps the loop below within the six entries of digits.
  if (text.size() != 6 && text.size() != 3) return std::nullopt;
  int digits[6];
  for (std::size_t i = 0; i < text.size(); ++i) {
    digits[i] = HexDigit(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  // 17 times a digit is the digit doubled: a is 10, and 170 is 0xaa.
  if (text.size() == 3) return Rgb{digits[0] * 17, digits[1] * 17, digits[2] * 17};
  return Rgb{digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]};
}

bool IsCssIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (isDigit(name[0]) || (name[0] == '-' && name.size() > 1 && isDigit(name[1]))) return false;
  if (name == "-") return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    // char may be signed, and the bytes of a non-ASCII character would then compare as negative.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '-' || c == '_';
  });
}

bool IsCssForm(std::string_view form) {
  // substr copes with a form shorter than four characters, and "var=" alone fails because an empty
  // name is no identifier.
  if (form.substr(0, 4) == "var=") return IsCssIdentifier(form.substr(4));
  return form == "hex" || form == "short" || form == "bare" || form == "rgb" ||
         form == "rgb-legacy" || form == "hsl";
}

// A "short" colour that cannot be shortened falls through to the last line: #336699 becomes #369,
// while #336698 keeps its six digits.
std::string CssColor(std::string_view form, const Rgb& color) {
  const auto& [r, g, b] = color;
  if (form == "bare") return LowerHex(color);
  if (form == "short" && Doubles(r) && Doubles(g) && Doubles(b)) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {'#', kDigits[r & 0x0F], kDigits[g & 0x0F], kDigits[b & 0x0F]};
  }
  if (form == "rgb" || form == "rgb-legacy") {
    const char* between = form == "rgb" ? " " : ", ";
    return "rgb(" + std::to_string(r) + between + std::to_string(g) + between + std::to_string(b) +
           ")";
  }
  if (form == "hsl") return HslText(color);
  if (form.substr(0, 4) == "var=")
    return "--" + std::string(form.substr(4)) + ": #" + LowerHex(color) + ";";
  return "#" + LowerHex(color);
}

namespace {

// value with as few decimals (0 to 3) as keep fits(the value written) true.
template <typename Fits>
std::string Shortest(double value, Fits fits) {
  // The written text is read back and tested, not the value itself, since rounding to few decimals
  // is what may change the colour. Three decimals are given without a test.
  for (int decimals = 0; decimals < 3; ++decimals) {
    const std::string text = Fixed(value, decimals);
    if (fits(std::strtod(text.c_str(), nullptr))) return text;
  }
  return Fixed(value, 3);
}

// The channels of hsl(h s% l%) on the 0-255 scale, before rounding.
std::array<double, 3> HslChannels(double hue, double saturation, double lightness) {
  // The conversion style sheets define: hue in degrees, the rest 0 to 1.
  const double s = std::clamp(saturation / 100, 0.0, 1.0);
  const double l = std::clamp(lightness / 100, 0.0, 1.0);
  // fmod keeps the sign of its first argument, so a turn is added and taken off again: -30 becomes
  // 330, and 360 becomes 0.
  const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  // k is the hue in steps of 30 degrees, shifted by n for each channel. For hsl(120 100% 50%), a
  // is 0.5; green has k = 0, which the limits turn into -1, giving 255 * (0.5 + 0.5) = 255, while
  // red (k = 4) and blue (k = 8) get 1 and so 0.
  const auto channel = [&](double n) {
    const double k = std::fmod(n + h / 30, 12.0);
    const double a = s * std::min(l, 1 - l);
    return 255 * (l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
  };
  return {channel(0), channel(8), channel(4)};
}

// Whether hsl(h s% l%) reads back as color wherever it is read: each
// channel clearly nearer to its value than to the next, not on a tie that
// one reader rounds up and another down.
bool ReadsBackAs(const Rgb& color, double hue, double saturation, double lightness) {
  const std::array<double, 3> channels = HslChannels(hue, saturation, lightness);
  for (int i = 0; i < 3; ++i) {
    if (std::abs(channels[i] - color[i]) >= 0.49) return false;
  }
  return true;
}

}  // namespace

// Hue wraps around and the percentages are clamped, so the channels stay within 0 to 255 for any
// finite input.
Rgb HslToRgb(double hue, double saturation, double lightness) {
  const std::array<double, 3> channels = HslChannels(hue, saturation, lightness);
  return {static_cast<int>(std::lround(channels[0])), static_cast<int>(std::lround(channels[1])),
          static_cast<int>(std::lround(channels[2]))};
}

std::string HslText(const Rgb& color) {
  const double r = color[0] / 255.0, g = color[1] / 255.0, b = color[2] / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  const double l = (high + low) / 2;
  const double d = high - low;
  double h = 0, s = 0;
  // A grey has no hue and keeps 0 for both. The test also guards the divisions: black and white,
  // where the divisor of s would be 0, have d = 0.
  if (d > 0) {
    s = d / (1 - std::abs(2 * l - 1));
    if (high == r) {
      // Adding 6 keeps hues just below red from going negative: -0.5 becomes 5.5, which is 330
      // degrees.
      h = std::fmod((g - b) / d + 6, 6.0);
    } else if (high == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
  }
  // Each value is shortened on its own, the others held at full precision;
  // should the shortened values together miss, the fewest further decimals
  // that make them meet are added.
  const double hv = h, sv = s * 100, lv = l * 100;
  const int fewest[3] = {
      Decimals(Shortest(hv, [&](double x) { return ReadsBackAs(color, x, sv, lv); })),
      Decimals(Shortest(sv, [&](double x) { return ReadsBackAs(color, hv, x, lv); })),
      Decimals(Shortest(lv, [&](double x) { return ReadsBackAs(color, hv, sv, x); }))};
  std::string best;
  int bestAdded = 0;
  // Counts through the 27 ways to add 0 to 2 decimals to each value, as a three-digit number in
  // base 3: 14 gives 1, 1 and 2.
  for (int added = 0; added < 27; ++added) {
    const int more[3] = {added / 9, added / 3 % 3, added % 3};
    const std::string ht = Fixed(hv, std::min(3, fewest[0] + more[0]));
    const std::string st = Fixed(sv, std::min(3, fewest[1] + more[1]));
    const std::string lt = Fixed(lv, std::min(3, fewest[2] + more[2]));
    const int total = more[0] + more[1] + more[2];
    // Only a smaller total replaces a found text, so among equals the first stays, which favours
    // adding decimals to lightness, then saturation.
    if ((best.empty() || total < bestAdded) &&
        ReadsBackAs(color, std::strtod(ht.c_str(), nullptr), std::strtod(st.c_str(), nullptr),
                    std::strtod(lt.c_str(), nullptr))) {
      best = "hsl(" + ht + " " + st + "% " + lt + "%)";
      bestAdded = total;
    }
  }
  // If no combination reads back, all three values are written with three decimals.
  return best.empty() ? "hsl(" + Fixed(hv, 3) + " " + Fixed(sv, 3) + "% " + Fixed(lv, 3) + "%)"
                      : best;
}

ContrastVerdict JudgeContrast(const Rgb& fg, const Rgb& bg) {
  ContrastVerdict verdict;
  verdict.ratio =
      ContrastRatio(ComposeColorValue(fg[0], fg[1], fg[2]), ComposeColorValue(bg[0], bg[1], bg[2]));
  // The levels are tested on the unrounded ratio, so the verdict does not depend on the figure
  // RatioText shows.
  verdict.aaNormal = verdict.ratio >= 4.5;
  verdict.aaLarge = verdict.ratio >= 3;
  verdict.aaaNormal = verdict.ratio >= 7;
  verdict.aaaLarge = verdict.ratio >= 4.5;
  return verdict;
}

std::string RatioText(double ratio) {
  // Rounded as the guidelines' own tools show it (4.4776 is 4.48), but never
  // up onto a level that the ratio misses: 4.4999 shows as 4.49.
  long hundredths = std::lround(ratio * 100);
  for (const double level : {3.0, 4.5, 7.0}) {
    if (ratio < level && hundredths >= std::lround(level * 100)) {
      hundredths = static_cast<long>(std::floor(ratio * 100));
    }
  }
  char text[32];
  // The padding keeps the zero in 4.05: 405 splits into 4 and 5, which would otherwise read as
  // 4.5.
  std::snprintf(text, sizeof text, "%ld.%02ld", hundredths / 100, hundredths % 100);
  return text;
}

}  // namespace vimbo
