// Measuring picture files on Linux: the header reader of core over the
// file, read with a few small pread calls. Needs no Qt at all, so that
// vimbo-tags starts without loading it.
#pragma once

#include <optional>
#include <string>

#include "core/image_tags.h"
#include "core/picture_header.h"
#include "core/text.h"

namespace vimbo::posix {

// Why ReadPictureFile gave nothing, when the file itself is the reason.
struct PictureFileFault {
  int openError = 0;        // the open's errno; 0 when the file opened
  bool folder = false;      // opened, and is a folder
  bool notRegular = false;  // opened, and is no regular file (nor a folder)
  HeaderFault header;       // a regular file: why its header gave no size
};

// The header of the picture file at path (a path in the system's file-name
// encoding); nothing for a file that is not a regular file, cannot be
// opened, or is no readable JPEG, GIF or BMP, whatever its name says. When
// fault is given, it tells a file that could not be opened or is no regular
// file apart from one that is no picture or a damaged one (the file is
// opened once for all).
std::optional<PictureHeader> ReadPictureFile(const std::string& path,
                                             PictureFileFault* fault = nullptr);

// The same with another header reader over the file's bytes, under the
// same rules (regular files only, opened without waiting).
using HeaderReader = std::optional<PictureHeader> (*)(ByteSource& source, HeaderFault* fault);
std::optional<PictureHeader> ReadPictureFile(const std::string& path, PictureFileFault* fault,
                                             HeaderReader reader);

// The picture's upright size in twips, from a header.
PictureSize UprightTwips(const PictureHeader& header);

// The picture's upright size in twips; nothing for the empty path or a file
// that ReadPictureFile cannot measure. File names are UTF-8, as Qt takes
// them on Linux.
std::optional<PictureSize> LoadPicture(const Text& path);

}  // namespace vimbo::posix
