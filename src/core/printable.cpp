/*
 * Walks a name one UTF-8 sequence at a time, copying harmless ones and writing the rest as ASCII
 * escapes.
 */
#include "core/printable.h"

#include <cstdio>

#include "core/text.h"

namespace vimbo {
namespace {

std::string Escape(const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  return escape;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const Utf8Sequence sequence = DecodeUtf8Sequence(name);
    const char32_t codePoint = sequence.codePoint;
    const std::size_t length = sequence.length;
    if (!sequence.valid) {
      // Only one byte is consumed, so decoding resumes at the very next one.
      shown += Escape("\\x%02X", static_cast<unsigned char>(name[0]));
      name.remove_prefix(1);
      continue;
    }
    // Doubled, so a backslash followed by n differs from a newline.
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
