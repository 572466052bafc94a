/*
 * Converts text between UTF-8 and UTF-16 and holds a few small helpers for UTF-16 text. Both
 * directions go through single code points: one function takes a sequence apart or a surrogate
 * pair is joined, and an append function encodes the result for the other side. Malformed input
 * never stops a conversion; it is replaced and reading goes on behind it.
 */
#include "core/text.h"

#include <iterator>

namespace vimbo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check for surrogates, which ToUtf8 replaces beforehand. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(Text& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // What remains is a 20-bit number, split ten and ten: U+1F600 leaves 0xF600, which gives D83D
    // and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

Utf8Sequence DecodeUtf8Sequence(std::string_view bytes) {
  // The cast to unsigned matters where char is signed, as bytes from 0x80 up would compare as
  // negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    return {lead, 1, true};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return {0, 1, false};
  }
  std::size_t taken = 1;
  // Stops before the first byte that is no continuation, so in E2 82 41 only two bytes are
  // rejected and the "A" is still read.
  while (taken < length && taken < bytes.size() && (byte(taken) & 0xC0) == 0x80) {
    c = (c << 6) | (byte(taken) & 0x3F);
    ++taken;
  }
  // The minimum rejects overlong forms: E0 80 80 has the right length but gives 0, below 0x800.
  const bool valid =
      taken == length && c >= minimum && c <= 0x10FFFF && !IsHighSurrogate(c) && !IsLowSurrogate(c);
  return {c, taken, valid};
}

// Malformed sequences (stray continuation bytes, overlong forms, encoded
// surrogates, truncated sequences) each become one U+FFFD.
Text FromUtf8(std::string_view utf8) {
  Text out;
  // Enough for any input, since no sequence gives more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Sequence sequence = DecodeUtf8Sequence(utf8);
    if (sequence.valid) {
      AppendUtf16(out, sequence.codePoint);
    } else {
      out += static_cast<char16_t>(kReplacement);
    }
    // The length is at least 1 even for a malformed sequence, so the loop always ends.
    utf8.remove_prefix(sequence.length);
  }
  return out;
}

// An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Reverses AppendUtf16: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

Text RightChars(TextView text, std::size_t n) {
  return Text(text.size() <= n ? text : text.substr(text.size() - n));
}

Text UpperAscii(TextView text) {
  Text out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

namespace {

void AppendDecimal(Text& out, unsigned long long value) {
  char16_t digits[20];  // the most a 64-bit value has
  char16_t* first = std::end(digits);
  // Digits are filled in from the back, lowest first; testing after the step lets zero give "0".
  do {
    *--first = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(first, std::end(digits));
}

}  // namespace

Text DecimalText(long long value) {
  // Work on the magnitude as unsigned so that the smallest value has one.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  Text digits;
  if (value < 0) digits += u'-';
  AppendDecimal(digits, magnitude);
  return digits;
}

}  // namespace vimbo
