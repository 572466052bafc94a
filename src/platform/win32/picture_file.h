// Measuring picture files on Windows: the header reader of core over the
// file, read with a few small reads at offsets.
#pragma once

#include <optional>
#include <string>

#include "core/picture_header.h"

namespace vimbo::win32 {

// The header of the picture file at path; nothing for a file that is not a
// disk file, cannot be opened, or is no readable JPEG, GIF or BMP, whatever
// its name says.
std::optional<PictureHeader> ReadPictureFile(const std::wstring& path);

}  // namespace vimbo::win32
