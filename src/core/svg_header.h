// Picture sizes of SVG files, from the root <svg> start tag alone: nothing
// is rendered, no DTD is read, no entity expanded, nothing fetched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/picture_header.h"

namespace vimbo {

// The most an SVG's start may take up to the end of its root start tag: the
// bytes read from a source are never more.
constexpr std::size_t kSvgHeadBytes = 64 * 1024;

// Whether the first bytes may open an SVG for ReadSvgHeader to read or
// refuse: markup (`<` after an optional UTF-8 byte order mark and white
// space, or white space to their end), or UTF-16 text or gzip data, which
// it refuses with a reason.
bool NamesSvg(std::span<const std::uint8_t> first);

// The size of an SVG as a browser gives an <img> of it without sizes of its
// own: the root start tag's width and height, in px or without a unit; a
// side that is missing taken from the other and the viewBox's proportions;
// both missing, the viewBox's size. Fractions are rounded half up to whole
// pixels.
//
// An XML declaration, comments, processing instructions and a DOCTYPE
// (with its internal subset, passed over unread) may come first; the root
// must be an `svg` element in the SVG namespace. The file is read in blocks
// of kHeaderBlockBytes up to kSvgHeadBytes.
//
// Nothing, with fault's reason, for sizes in other units (em, %, mm …),
// none at all, a size that is zero, negative or under half a pixel, a
// damaged start tag, a root that is not an SVG one, UTF-16 text and gzip'd
// (SVGZ) files: none of those is decoded.
std::optional<PictureHeader> ReadSvgHeader(ByteSource& source, HeaderFault* fault = nullptr);

}  // namespace vimbo
