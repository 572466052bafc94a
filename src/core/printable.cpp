#include "core/printable.h"

#include <cstdio>

namespace vimbo {
namespace {

// Length of the well-formed UTF-8 sequence at the start of bytes, with its
// code point; 0 when it is not one.
std::size_t Utf8Sequence(std::string_view bytes, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

std::string Escape(const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  return escape;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = Utf8Sequence(name, codePoint);
    if (length == 0) {
      shown += Escape("\\x%02X", static_cast<unsigned char>(name[0]));
      name.remove_prefix(1);
      continue;
    }
    if (codePoint == U'\\') {
      shown += "\\\\";
    } else if (codePoint == U'\n') {
      shown += "\\n";
    } else if (codePoint == U'\r') {
      shown += "\\r";
    } else if (codePoint == U'\t') {
      shown += "\\t";
    } else if (codePoint < 0x20 || codePoint == 0x7F) {
      shown += Escape("\\x%02X", static_cast<unsigned>(codePoint));
    } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
      shown += Escape("\\u%04X", static_cast<unsigned>(codePoint));
    } else {
      shown.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace vimbo
