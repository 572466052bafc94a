// Texts inside the program are UTF-16, like the platform's wide-character
// text: every rule that counts characters (suffixes, file names, prefix
// lengths) counts UTF-16 code units, never bytes of an encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vimbo {

// The value of a hexadecimal digit of either case; -1 for anything else.
constexpr int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

using Text = std::u16string;
using TextView = std::u16string_view;

// The UTF-8 sequence at the start of bytes (not empty): its code point and
// length when well-formed; otherwise valid is false and length counts the
// lead byte and the continuation bytes that follow it within its sequence.
struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};
Utf8Sequence DecodeUtf8Sequence(std::string_view bytes);

Text FromUtf8(std::string_view utf8);
std::string ToUtf8(TextView text);

// The last n characters of a text, or all of it when it is shorter.
Text RightChars(TextView text, std::size_t n);

// Upper-cases the ASCII letters; every other character stays as it is.
Text UpperAscii(TextView text);

// Decimal digits without sign, leading zeros or separators.
Text DecimalText(long long value);

}  // namespace vimbo
