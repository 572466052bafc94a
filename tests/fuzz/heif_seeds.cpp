// Writes the AVIF/HEIF reader's seeds into the folder given: hand-made
// files of every layout the reader walks.
#include <cstdio>
#include <fstream>
#include <string>

#include "heif_bytes.h"

namespace hb = heif_bytes;

// Builds a fixed table of small AVIF and HEIF files in memory, then writes each one under its own
// name into the folder given as the only argument. It returns 2 for a wrong argument count, 1 at
// the first file that fails, and 0 once the loop has gone through the table.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using Clap = std::array<std::int64_t, 8>;
  // The first of each pair becomes the file name, so names must differ or a later seed would
  // overwrite an earlier one.
  const std::pair<const char*, hb::Bytes> seeds[] = {
      {"plain.avif", hb::Heif()},
      {"turned.avif", hb::Heif({.primary = {.irot = 1, .imir = 0}})},
      {"cropped.avif",
       hb::Heif(
           {.primary = {.irot = 3, .imir = 1, .clap = Clap{320, 1, 240, 1, -160, 1, -120, 1}}})},
      {"thumbnail.heic", hb::Heif({.major = "heic",
                                   .compatible = {"mif1", "heic"},
                                   .primary = {.width = 4032, .height = 3024, .irot = 1},
                                   .other = hb::ItemProperties{.width = 320, .height = 240},
                                   .primaryId = 300,
                                   .ipmaVersion = 1,
                                   .ipmaFlags = 1})},
      {"data-first.avif", hb::Heif({.metaAfterData = true})},
      // Boxes across the first block's end, and more blocks after it.
      {"across-blocks.avif", hb::Concat({hb::Heif({.primary = {.irot = 1}, .metaPadding = 4060}),
                                         hb::Box("free", hb::Bytes(6000, 0xAA))})},
      {"animation.avif", hb::Heif({.major = "avis",
                                   .compatible = {"avif", "msf1"},
                                   .track = std::array<std::uint32_t, 2>{320, 200}})},
  };
  for (const auto& [name, bytes] : seeds) {
    // A stream doesn't create folders, so the folder must exist already; binary mode keeps bytes
    // that look like line ends unchanged.
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too, since writing to a failed stream does nothing.
    if (!out) return 1;
  }
  return 0;
}
