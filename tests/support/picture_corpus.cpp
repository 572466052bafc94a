/*
 * Builds lists of named picture files as bytes in memory, with nothing read from disk.
 * SamplePictures makes whole pictures through the picture_bytes helpers; SampleAndMutatedPictures
 * starts from that list and adds shortened and altered copies of its entries. The cuts and changed
 * bytes follow a fixed pattern, and each copy's name records which one it got. That second step
 * splits names at their last four characters, so a new sample needs a name ending in a dot and
 * three letters.
 */
#include "picture_corpus.h"

#include <string>

namespace picture_bytes {

std::vector<NamedPicture> SamplePictures() {
  std::vector<NamedPicture> all;
  const struct {
    const char* name;
    JpegOptions options;
  } jpegs[] = {
      {"baseline", {}},
      {"gray", {.color = JpegColor::kGray}},
      {"subsampled", {.color = JpegColor::kYCbCrSubsampled}},
      {"progressive", {.progressive = true}},
      {"progressive-subsampled", {.color = JpegColor::kYCbCrSubsampled, .progressive = true}},
      {"adobe-rgb", {.color = JpegColor::kAdobeRgb, .jfif = false}},
      {"cmyk", {.color = JpegColor::kAdobeCmyk, .jfif = false}},
      {"progressive-cmyk", {.color = JpegColor::kAdobeCmyk, .progressive = true, .jfif = false}},
  };
  for (const auto& j : jpegs)
    all.push_back({std::string(j.name) + ".jpg", Jpeg(37, 21, j.options)});
  const Bytes plain = Jpeg(40, 24);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool bigEndian : {false, true}) {
      all.push_back({"exif-" + std::to_string(orientation) + (bigEndian ? "-mm" : "-ii") + ".jpg",
                     WithExifOrientation(plain, orientation, bigEndian)});
    }
  }
  all.push_back({"xmp-then-exif.jpg", WithSegment(WithExifOrientation(plain, 6), 0xE1, XmpBody())});
  all.push_back({"exif-thumbnail.jpg",
                 WithSegment(Jpeg(40, 24, {.progressive = true}), 0xE1, ExifBody(8, true, 9000))});
  all.push_back({"comment.jpg", WithSegment(plain, 0xFE, FromText("made by the tests"))});

  all.push_back({"still.gif", Gif(19, 7, {{0, 0, 19, 7}})});
  all.push_back({"animated.gif", Gif(12, 10, {{0, 0, 12, 10}, {2, 3, 4, 4}, {0, 0, 12, 10}})});
  all.push_back({"offset-frame.gif", Gif(30, 20, {{5, 6, 10, 4}})});
  for (int info : {12, 40, 108, 124}) {
    all.push_back({"info" + std::to_string(info) + ".bmp", Bmp(13, 6, false, info)});
    // The 12-byte header stores its height unsigned, so it has no negative height to mark rows
    // that run from the top down.
    if (info != 12) {
      all.push_back({"info" + std::to_string(info) + "-top-down.bmp", Bmp(13, 6, true, info)});
    }
  }
  all.push_back({"run-length.bmp", BmpClaiming(17, 9, true)});
  return all;
}

std::vector<NamedPicture> SampleAndMutatedPictures() {
  const std::vector<NamedPicture> samples = SamplePictures();
  std::vector<NamedPicture> all = samples;
  for (const NamedPicture& p : samples) {
    const std::string suffix = p.name.substr(p.name.size() - 4);
    const std::string stem = p.name.substr(0, p.name.size() - 4);
    for (std::size_t keep : {std::size_t{1}, std::size_t{9}, std::size_t{25}, p.bytes.size() / 4,
                             p.bytes.size() / 2, p.bytes.size() - 3}) {
      // For a picture under three bytes the size minus 3 wraps to a huge count; this check drops
      // it, along with cuts that would keep the whole picture.
      if (keep >= p.bytes.size()) continue;
      all.push_back({stem + "-cut" + std::to_string(keep) + suffix,
                     Bytes(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(keep))});
    }
    // Single bytes of the first 200 changed, in a fixed pattern.
    for (std::size_t at = 2; at < std::min<std::size_t>(p.bytes.size(), 200); at += 7) {
      Bytes changed = p.bytes;
      // Offsets divisible by three get all eight bits flipped, the others one bit: offset 2 flips
      // 0x04, offset 9 uses 0xFF and offset 16 flips 0x01. The mask is nonzero, so the byte does
      // change.
      changed[at] =
          static_cast<std::uint8_t>(changed[at] ^ (at % 3 == 0 ? 0xFF : 0x01 << (at % 8)));
      all.push_back({stem + "-byte" + std::to_string(at) + suffix, changed});
    }
  }
  return all;
}

}  // namespace picture_bytes
