// The file-drop block check on arbitrary bytes: it must never read outside
// them, and a block it accepts must really end its list inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!vimbo::HoldsFileList(data, size)) return 0;
  // What DragQueryFile does with an accepted block: walk the names up to
  // the empty one, relying on the check alone to stay inside the bytes.
  std::uint32_t names = 0;
  std::memcpy(&names, data, sizeof names);
  std::uint32_t wide = 0;
  std::memcpy(&wide, data + 16, sizeof wide);
  const std::size_t unit = wide != 0 ? 2 : 1;
  const auto nulAt = [&](std::size_t at) {
    return data[at] == 0 && (unit == 1 || data[at + 1] == 0);
  };
  std::size_t at = names;
  for (;;) {
    if (nulAt(at)) break;  // the empty name that ends the list
    while (!nulAt(at)) at += unit;
    at += unit;
  }
  if (at + unit > size) std::abort();
  return 0;
}
