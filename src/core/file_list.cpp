#include "core/file_list.h"

namespace vimbo {
namespace {

std::uint32_t ReadUint32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

bool HoldsFileList(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < kDropFilesHeaderSize) return false;
  const std::size_t names = ReadUint32(bytes);
  if (names < kDropFilesHeaderSize || names >= size) return false;
  const std::size_t unit = ReadUint32(bytes + 16) != 0 ? 2 : 1;
  // One character at a time: the names need not be aligned.
  bool previousEmpty = true;  // an empty list is just its ending NUL
  for (std::size_t at = names; at + unit <= size; at += unit) {
    bool nul = bytes[at] == 0;
    if (unit == 2) nul = nul && bytes[at + 1] == 0;
    if (nul && previousEmpty) return true;
    previousEmpty = nul;
  }
  return false;
}

}  // namespace vimbo
