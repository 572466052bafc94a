// A small corpus of every kind of picture the header reader meets: the
// fuzzers' seeds and the pictures of the comparison with Qt's decoder.
#pragma once

#include <string>
#include <vector>

#include "picture_bytes.h"

namespace picture_bytes {

struct NamedPicture {
  std::string name;  // a file name, with the suffix of its kind
  Bytes bytes;
};

// Whole pictures: JPEGs (baseline, progressive, grey, subsampled, Adobe RGB
// and CMYK, each Exif orientation in both byte orders, XMP before Exif, a
// large Exif segment), GIFs (still, animated, frames off the origin) and
// BMPs (every info header, top-down).
std::vector<NamedPicture> SamplePictures();

// The sample pictures and damaged forms of them: cut off at several
// places, and with single bytes of their headers changed.
std::vector<NamedPicture> SampleAndMutatedPictures();

}  // namespace picture_bytes
