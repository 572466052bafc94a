// Texts inside the program are UTF-16, like the platform's wide-character
// text: every rule that counts characters (suffixes, file names, prefix
// lengths) counts UTF-16 code units, never bytes of an encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vimbo {

using Text = std::u16string;
using TextView = std::u16string_view;

Text FromUtf8(std::string_view utf8);
std::string ToUtf8(TextView text);

// The last n characters of a text, or all of it when it is shorter.
Text RightChars(TextView text, std::size_t n);

// Upper-cases the ASCII letters; every other character stays as it is.
Text UpperAscii(TextView text);

// Decimal digits without sign, leading zeros or separators.
Text DecimalText(long long value);

}  // namespace vimbo
