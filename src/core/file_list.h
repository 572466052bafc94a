// The shell's file-drop block (clipboard format CF_HDROP) as bytes: a
// DROPFILES header, then the file names, each ended by a NUL, the list
// ended by an empty name. The bytes come from whatever program started the
// drag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimbo {

// The header: the offset of the names (32 bits at 0), the drop point and
// the non-client flag, and whether the names are UTF-16 (32 bits at 16).
constexpr std::size_t kDropFilesHeaderSize = 20;

// Whether the bytes hold a whole header and, after it and inside the
// bytes, a file list ended by an empty name, so that a reader that stops
// only at that ending never reads past them. Safe on any bytes.
bool HoldsFileList(const std::uint8_t* bytes, std::size_t size);

}  // namespace vimbo
