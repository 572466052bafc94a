// The bytes of small GIF, BMP and JPEG files for the tests of every layer
// and for the fuzzers' seeds, made by hand: each writer gives exactly the
// header it is asked for, and every picture is a whole, decodable file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace picture_bytes {

using Bytes = std::vector<std::uint8_t>;

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
};

// A GIF89a whose logical screen is width by height, with the given frames
// (one frame of one pixel at the top left when none are given); more than
// one frame makes it an animation.
Bytes Gif(int width, int height, const std::vector<GifFrame>& frames = {});

// A 24-bit bitmap of one colour (0xRRGGBB) with an info header of infoSize
// bytes (12, 40, 108 or 124); a top-down one has a negative height.
Bytes Bmp(int width, int height, bool topDown = false, int infoSize = 40,
          std::uint32_t rgb = 0x808080);

// A bitmap whose header claims width by height pixels in a file of a few
// bytes: an 8-bit run-length one whose data is only the end mark (a whole,
// readable picture), or a 24-bit one cut off after 100 bytes of pixels.
Bytes BmpClaiming(int width, int height, bool runLength);

// The bitmap with the sides in its (40-byte or later) info header replaced.
Bytes WithBmpSize(const Bytes& bmp, int width, int height);

// The bitmap with its rows stored top-down, as a negative height says.
Bytes TopDown(const Bytes& bmp);

enum class JpegColor { kGray, kYCbCr, kYCbCrSubsampled, kAdobeRgb, kAdobeCmyk };

struct JpegOptions {
  JpegColor color = JpegColor::kYCbCr;
  bool progressive = false;
  bool jfif = true;  // an APP0 JFIF segment first
};

// A JPEG of one grey level: baseline or progressive, with the components
// the colour names (Adobe ones carry an APP14 segment).
Bytes Jpeg(int width, int height, JpegOptions options = {});

// The JPEG with a segment (marker, then its body) right behind the start
// marker.
Bytes WithSegment(const Bytes& jpeg, std::uint8_t marker, const Bytes& body);

// The body of an Exif APP1 segment whose first directory holds the
// orientation (1 to 8), in either byte order; padding bytes after it stand
// for a thumbnail.
Bytes ExifBody(int orientation, bool bigEndian = false, std::size_t padding = 0);

// The body of an XMP APP1 segment.
Bytes XmpBody();

// The JPEG with an Exif segment holding the orientation, behind the start
// marker.
Bytes WithExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian = false);

// The JPEG with the sides in its frame header replaced.
Bytes WithJpegSize(const Bytes& jpeg, int width, int height);

// The bytes of a text.
Bytes FromText(std::string_view text);

}  // namespace picture_bytes
