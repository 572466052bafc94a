#include "core/color_code.h"

#include <limits>

namespace vimbo {

Text HexByte(int value) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const int byte = value & 0xFF;
  return Text{kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// The value boxes only ever hold texts written from a slider; anything else
// reads as far as its leading decimal digits go, and saturates at the ends
// of the 16-bit range instead of overflowing.
std::int16_t ParseDecimal16(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int16_t>::max())
    value = std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(value);
}

// As "&H" literals do: up to four digits fill the 16 bits, so "FFFF" is -1.
std::int16_t ParseHex16(TextView text) {
  std::uint16_t value = 0;
  for (char16_t c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    value = static_cast<std::uint16_t>((value << 4) | digit);
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace vimbo
