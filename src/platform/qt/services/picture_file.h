// Measuring picture files on Linux: the header reader of core over the
// file, read with a few small pread calls. Needs no Qt Gui.
#pragma once

#include <optional>
#include <string>

#include "core/picture_header.h"
#include "core/text.h"
#include "platform/platform.h"

namespace vimbo::qt {

// The header of the picture file at path (a path in the system's file-name
// encoding); nothing for a file that is not a regular file, cannot be
// opened, or is no readable JPEG, GIF or BMP, whatever its name says.
std::optional<PictureHeader> ReadPictureFile(const std::string& path);

// The picture's upright size in twips; nothing for the empty path or a file
// that ReadPictureFile cannot measure.
std::optional<LoadedPicture> LoadPictureQt(const Text& path);

}  // namespace vimbo::qt
