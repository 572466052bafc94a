// The bytes of small AVIF and HEIF files (ISO base media boxes) for the
// header readers' tests and the fuzzers' seeds, made by hand: the boxes the
// readers walk, with a few bytes of media data that nothing decodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace heif_bytes {

using Bytes = std::vector<std::uint8_t>;

// A box: size, type, body.
Bytes Box(std::string_view type, const Bytes& body);
// A full box: version and flags before the body.
Bytes FullBox(std::string_view type, int version, std::uint32_t flags, const Bytes& body);
// Big-endian numbers.
void Put32(Bytes& b, std::uint32_t value);
void Put16(Bytes& b, std::uint32_t value);
Bytes Concat(std::initializer_list<Bytes> parts);

struct ItemProperties {
  std::uint32_t width = 640, height = 480;  // its ispe
  std::optional<int> irot = {};             // quarter turns anticlockwise
  std::optional<int> imir = {};             // 0 top to bottom, 1 left to right
  std::optional<std::array<std::int64_t, 8>> clap = {};
  // The transformations listed backwards (mirror, turn, crop), before the
  // ispe.
  bool backwards = false;
};

struct HeifOptions {
  std::string_view major = "avif";
  std::vector<std::string_view> compatible = {"mif1", "avif", "miaf"};
  ItemProperties primary = {};
  // Another item, listed before the primary one, with properties of its own
  // (a thumbnail).
  std::optional<ItemProperties> other = {};
  std::uint32_t primaryId = 1;
  int ipmaVersion = 0;          // 1: 32-bit item numbers
  std::uint32_t ipmaFlags = 0;  // 1: 15-bit property indices
  bool metaAfterData = false;   // the media data before the meta box
  // An image sequence's track of this size (a moov box after the meta box).
  std::optional<std::array<std::uint32_t, 2>> track = {};
  std::optional<int> trackIrot = {};  // a turn in the track's sample entry
  bool withMeta = true;
  // A free box of this many bytes in the meta box before its pitm box.
  std::size_t metaPadding = 0;
};

// The file's ftyp, meta (hdlr, pitm, iprp) and mdat boxes.
Bytes Heif(const HeifOptions& options = {});

}  // namespace heif_bytes
