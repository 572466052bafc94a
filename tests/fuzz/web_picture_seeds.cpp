// Writes the seed corpus of a web picture header fuzz target into the folder
// given, the format told by the folder's name (png_header, webp_header,
// jxl_header): hand-made headers of each kind the reader meets.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "web_picture_bytes.h"

namespace pb = picture_bytes;

namespace {

// Picks the seed set by format name and returns file names paired with their bytes; main takes
// that name from the folder path and writes each pair there. Only the PNG and WebP names are
// compared, so any other name gets the JPEG XL set.
std::vector<std::pair<std::string, pb::Bytes>> Seeds(const std::string& format) {
  if (format == "png_header") {
    return {{"rgb.png", pb::Png(3, 2)},
            {"grey1.png", pb::Png(9, 1, {.colorType = 0, .depth = 1})},
            {"palette.png", pb::Png(5, 7, {.colorType = 3, .depth = 4})},
            {"rgba16.png", pb::Png(2, 2, {.colorType = 6, .depth = 16})},
            {"animated.png", pb::Png(20, 10, {.animated = true})}};
  }
  if (format == "webp_header") {
    pb::Bytes exif = pb::ExifBody(6);
    // The same Exif data without its first six bytes: exif.webp carries this bare form,
    // exif-mark.webp the whole one, so the reader meets both.
    pb::Bytes bareExif(exif.begin() + 6, exif.end());
    return {
        {"lossy.webp", pb::Riff({pb::Vp8Chunk(400, 301)})},
        {"lossless.webp", pb::Riff({pb::Vp8lChunk(64, 1)})},
        {"extended.webp", pb::Riff({pb::Vp8xChunk(30, 20, 0), pb::Vp8lChunk(30, 20)})},
        {"exif.webp", pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif),
                                {"ICCP", pb::Bytes(9, 7)},
                                pb::Vp8Chunk(30, 20),
                                {"EXIF", bareExif}})},
        {"exif-mark.webp",
         pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif), pb::Vp8Chunk(30, 20), {"EXIF", exif}})},
        {"animated.webp", pb::Riff({pb::Vp8xChunk(500, 90, pb::kVp8xAnimation),
                                    {"ANIM", pb::Bytes(6, 0)},
                                    {"ANMF", pb::Bytes(40, 0)}})}};
  }
  // Shared by the last two seeds: container.jxl holds it whole in one box, while parts.jxl spreads
  // its first eight bytes, three and then five, over two boxes, so it must be at least eight bytes
  // long.
  const pb::Bytes cs = pb::JxlCodestream(1000, 3000, {.orientation = 7});
  return {
      {"small.jxl", pb::JxlCodestream(256, 8)},
      {"ratio.jxl", pb::JxlCodestream(1920, 1080, {.orientation = 6})},
      {"sides.jxl", pb::JxlCodestream(511, 70000, {.ratio = 0})},
      {"default.jxl", pb::JxlCodestream(33, 17, {.allDefault = true})},
      {"container.jxl", pb::JxlContainer({pb::Box("jxlc", cs)})},
      {"parts.jxl",
       pb::JxlContainer({pb::Box("Exif", pb::Bytes(12, 1)),
                         pb::Box("jxlp", {0, 0, 0, 0, cs[0], cs[1], cs[2]}),
                         pb::Box("jxlp", {0x80, 0, 0, 1, cs[3], cs[4], cs[5], cs[6], cs[7]})})}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_web_picture_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // "corpus/png_header" gives "png_header". Without a slash the search returns npos, and adding 1
  // wraps to 0, so the whole argument is the name. The path must end in the name itself, not in a
  // slash.
  const std::string format = folder.substr(folder.find_last_of('/') + 1);
  for (const auto& [name, bytes] : Seeds(format)) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Stops at the first failure; files written before it stay in the folder.
    if (!out) return 1;
  }
  return 0;
}
