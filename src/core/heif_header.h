// Picture sizes of AVIF and HEIF files (ISO base media files of still
// images and image sequences) read from their boxes, without decoding: the
// primary item's `ispe` size with its clean aperture, rotation and mirror
// applied as browsers display it, or an image sequence's track size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/picture_header.h"

namespace vimbo {

// Whether the first bytes (eight are enough) open an ISO base media file, a
// `ftyp` box first: ReadHeifHeader reads it, or refuses it when its brands
// name no AVIF or HEIF pictures (a video).
bool NamesHeif(std::span<const std::uint8_t> first);

// The header of an AVIF or HEIF file, its format known from the `ftyp` box
// that opens it. Only box headers are read on the top level, so the media
// data is passed over by its size; the `meta` box (and a sequence's `moov`
// box) are walked in blocks of kHeaderBlockBytes, at most kMaxHeaderBlocks
// of them.
//
// The size is the primary item's `ispe`; a `clap` that crops it to whole
// pixels inside the picture crops it (for AVIF only one whose crop starts at
// the top left corner, as Chromium applies it); `irot` and `imir` give the
// orientation, as the EXIF code of the same turn and mirror, so that
// Upright() is the displayed size. A file whose major brand is `avis` (an
// animation) gives its first picture track's size, as browsers play the
// track; without one, its primary item's.
//
// Nothing when the bytes are no such file, its boxes do not add up, the
// primary item has no size, or the source ends before the boxes do; fault
// then says which.
std::optional<PictureHeader> ReadHeifHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
