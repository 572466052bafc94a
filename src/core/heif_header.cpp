#include "core/heif_header.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/header_blocks.h"

namespace vimbo {

namespace {

constexpr std::uint32_t FourCc(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3]));
}

std::uint32_t Be32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

std::uint64_t Be64(const std::uint8_t* b) {
  return static_cast<std::uint64_t>(Be32(b)) << 32 | Be32(b + 4);
}

// Where a walk stops: a reason, and whether the source ended under it.
struct Stop {
  HeaderFault::Kind kind = HeaderFault::Kind::kDamaged;
  std::string_view reason;
};

// A box: its type, where its body starts and where it ends.
struct Box {
  std::uint32_t type = 0;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
// Most boxes one walk looks at, on every level together: far more than any
// picture holds, few enough that a file of empty boxes is soon refused.
constexpr int kMaxBoxes = 65536;
// Most item properties kept: a picture has a handful.
constexpr std::size_t kMaxProperties = 4096;

class Walk {
 public:
  explicit Walk(BlockReader& reader) : reader_(reader) {}

  // The bytes at offset, or nothing (and the stop said) when they are not
  // there.
  const std::uint8_t* Need(std::uint64_t offset, std::size_t n, std::uint64_t end) {
    if (offset > end || n > end - offset) {
      Fail("a box runs past the box that holds it");
      return nullptr;
    }
    const std::uint8_t* b = reader_.At(offset, n);
    if (b == nullptr) {
      if (reader_.ended()) {
        stop_ = {HeaderFault::Kind::kCutShort, "the file ends inside its boxes"};
      } else {
        stop_ = {HeaderFault::Kind::kDamaged, "its boxes spread over too much of the file"};
      }
    }
    return b;
  }

  // Gives nothing, of whatever the caller gives.
  struct Nothing {
    template <typename T>
    operator T*() const {
      return nullptr;
    }
    template <typename T>
    operator std::optional<T>() const {
      return std::nullopt;
    }
  };

  Nothing Fail(std::string_view reason) {
    if (stop_.reason.empty()) stop_ = {HeaderFault::Kind::kDamaged, reason};
    return {};
  }

  // The box at offset inside a parent that ends at end (kToTheEnd: the
  // file): nothing when its header says it is longer than the parent or
  // shorter than itself.
  std::optional<Box> BoxAt(std::uint64_t offset, std::uint64_t end) {
    if (++boxes_ > kMaxBoxes) return Fail("too many boxes");
    const std::uint8_t* head = Need(offset, 8, end);
    if (head == nullptr) return std::nullopt;
    Box box{Be32(head + 4), offset + 8, 0};
    const std::uint64_t size32 = Be32(head);
    std::uint64_t size = size32;
    if (size32 == 1) {
      const std::uint8_t* large = Need(offset + 8, 8, end);
      if (large == nullptr) return std::nullopt;
      size = Be64(large);
      box.body += 8;
    }
    if (size32 == 0) {
      box.end = end;  // to the end of its parent
    } else if (size < box.body - offset || size > end - offset) {
      Fail("a box's size does not fit");
      return std::nullopt;
    } else {
      box.end = offset + size;
    }
    return box;
  }

  // The children of a box from offset on, handed to visit(box) in turn;
  // visit gives false to stop. False when a child could not be read.
  template <typename Visit>
  bool Children(std::uint64_t offset, std::uint64_t end, Visit visit) {
    while (offset < end) {
      if (end == kToTheEnd && reader_.At(offset, 1) == nullptr && reader_.ended()) {
        return true;  // the top level ends with the file
      }
      const std::optional<Box> box = BoxAt(offset, end);
      if (!box) return false;
      if (!visit(*box)) return stop_.reason.empty();
      if (box->end == kToTheEnd) return true;
      offset = box->end;
    }
    return true;
  }

  const Stop& stop() const { return stop_; }

 private:
  BlockReader& reader_;
  Stop stop_{HeaderFault::Kind::kDamaged, {}};
  int boxes_ = 0;
};

// A turn and mirror as the matrix that maps a stored pixel's offset from the
// centre (x right, y down) to the displayed one: (x, y) → (a x + b y, c x + d y).
struct Turn {
  int a = 1, b = 0, c = 0, d = 1;
  Turn Then(const Turn& next) const {
    return {next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c,
            next.c * b + next.d * d};
  }
  friend bool operator==(const Turn&, const Turn&) = default;
};

// The EXIF orientation codes 1 to 8, as matrices.
constexpr std::array<Turn, 8> kOrientations = {{
    {1, 0, 0, 1},    // 1 upright
    {-1, 0, 0, 1},   // 2 mirrored left to right
    {-1, 0, 0, -1},  // 3 half a turn
    {1, 0, 0, -1},   // 4 mirrored top to bottom
    {0, 1, 1, 0},    // 5 transposed
    {0, -1, 1, 0},   // 6 a quarter clockwise
    {0, -1, -1, 0},  // 7 transversed
    {0, 1, -1, 0},   // 8 a quarter anticlockwise
}};

int OrientationOf(const Turn& turn) {
  const auto found = std::find(kOrientations.begin(), kOrientations.end(), turn);
  return static_cast<int>(found - kOrientations.begin()) + 1;
}

struct Brands {
  bool avif = false;      // avif or avis among the brands
  bool heif = false;      // a HEIF brand
  bool sequence = false;  // the major brand is avis
};

Brands ReadBrands(std::span<const std::uint8_t> first) {
  Brands brands;
  if (first.size() < 16 || Be32(first.data() + 4) != FourCc("ftyp")) return brands;
  const std::uint64_t size = Be32(first.data());
  if (size < 16 || size % 4 != 0) return brands;
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, first.size()));
  auto note = [&](std::uint32_t brand) {
    if (brand == FourCc("avif") || brand == FourCc("avis")) brands.avif = true;
    for (const char* heif :
         {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "mif2", "miaf"}) {
      if (brand == Be32(reinterpret_cast<const std::uint8_t*>(heif))) brands.heif = true;
    }
  };
  const std::uint32_t major = Be32(first.data() + 8);
  brands.sequence = major == FourCc("avis");
  note(major);
  for (std::size_t at = 16; at + 4 <= end; at += 4) note(Be32(first.data() + at));
  return brands;
}

// What the primary item's properties say.
struct Item {
  std::optional<PixelSize> size;  // its ispe
  PixelSize shown;                // with its clean aperture and turns
  Turn turn;
};

// The first transforming property of each kind in a list.
struct Transforms {
  std::optional<Box> clap, irot, imir;
  void Note(const Box& property) {
    if (property.type == FourCc("clap") && !clap) clap = property;
    if (property.type == FourCc("irot") && !irot) irot = property;
    if (property.type == FourCc("imir") && !imir) imir = property;
  }
};

// A clean aperture (eight numbers: width, height, horizontal and vertical
// offset of the centre, each a fraction) applied to a picture of the given
// size: the cropped size when the crop is whole pixels inside the picture,
// and, when atTopLeft, starts at its top left corner.
std::optional<PixelSize> CleanAperture(const std::uint8_t* b, PixelSize size, bool atTopLeft) {
  const std::int64_t widthN = Be32(b), widthD = Be32(b + 4);
  const std::int64_t heightN = Be32(b + 8), heightD = Be32(b + 12);
  const std::int64_t offXN = static_cast<std::int32_t>(Be32(b + 16)), offXD = Be32(b + 20);
  const std::int64_t offYN = static_cast<std::int32_t>(Be32(b + 24)), offYD = Be32(b + 28);
  if (widthD == 0 || heightD == 0 || offXD == 0 || offYD == 0) return std::nullopt;
  if (widthN % widthD != 0 || heightN % heightD != 0) return std::nullopt;
  const std::int64_t width = widthN / widthD, height = heightN / heightD;
  if (width <= 0 || height <= 0 || width > size.width || height > size.height) return std::nullopt;
  // A crop's edge: the centre's offset plus (picture − crop) / 2, when whole;
  // reckoned times 2 · offD to stay in whole numbers.
  auto edge = [](std::int64_t offN, std::int64_t offD, std::int64_t whole,
                 std::int64_t part) -> std::optional<std::int64_t> {
    const std::int64_t twice = 2 * offN + (whole - part) * offD;
    if (twice % (2 * offD) != 0) return std::nullopt;
    return twice / (2 * offD);
  };
  const std::optional<std::int64_t> left = edge(offXN, offXD, size.width, width);
  const std::optional<std::int64_t> top = edge(offYN, offYD, size.height, height);
  if (!left || !top || *left < 0 || *top < 0 || *left + width > size.width ||
      *top + height > size.height) {
    return std::nullopt;
  }
  if (atTopLeft && (*left != 0 || *top != 0)) return std::nullopt;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

class HeifReader {
 public:
  explicit HeifReader(BlockReader& reader, bool avif) : walk_(reader), avif_(avif) {}

  // The meta box's primary item: nothing, and the stop said, when it
  // cannot be read.
  std::optional<Item> ReadMeta(const Box& meta) {
    // A full box: version and flags first.
    std::optional<std::uint32_t> primary;
    std::optional<Box> iprp;
    bool pictures = false;
    const bool read = walk_.Children(meta.body + 4, meta.end, [&](const Box& box) {
      if (box.type == FourCc("hdlr")) {
        const std::uint8_t* h = walk_.Need(box.body, 12, box.end);
        if (h == nullptr) return false;
        pictures = Be32(h + 8) == FourCc("pict");
      } else if (box.type == FourCc("pitm") && !primary) {
        const std::uint8_t* p = walk_.Need(box.body, 4, box.end);
        if (p == nullptr) return false;
        const bool shortId = p[0] == 0;  // before the next read replaces the block
        const std::uint8_t* id = walk_.Need(box.body + 4, shortId ? 2 : 4, box.end);
        if (id == nullptr) return false;
        primary = shortId ? (std::uint32_t{id[0]} << 8 | id[1]) : Be32(id);
      } else if (box.type == FourCc("iprp") && !iprp) {
        iprp = box;
      }
      return true;
    });
    if (!read) return std::nullopt;
    if (!pictures) return walk_.Fail("its metadata holds no pictures");
    if (!primary) return walk_.Fail("no primary item");
    if (!iprp) return walk_.Fail("no item properties");

    std::vector<Box> properties;
    std::vector<std::uint32_t> associated;  // the primary item's, in order
    bool associations = false;
    const bool readProperties = walk_.Children(iprp->body, iprp->end, [&](const Box& box) {
      if (box.type == FourCc("ipco") && properties.empty()) {
        return walk_.Children(box.body, box.end, [&](const Box& property) {
          if (properties.size() >= kMaxProperties) return false;
          properties.push_back(property);
          return true;
        });
      }
      if (box.type == FourCc("ipma") && !associations) {
        if (!ReadAssociations(box, *primary, associated, associations)) return false;
      }
      return true;
    });
    if (!readProperties) return std::nullopt;

    Item item;
    Transforms transforms;
    for (const std::uint32_t index : associated) {
      if (index == 0) continue;  // no property
      if (index > properties.size()) return walk_.Fail("an association names no property");
      const Box& property = properties[index - 1];
      if (property.type == FourCc("ispe")) {
        if (item.size) continue;
        const std::uint8_t* s = walk_.Need(property.body, 12, property.end);
        if (s == nullptr) return std::nullopt;
        constexpr std::uint32_t kMax = std::numeric_limits<int>::max();
        const std::uint32_t width = Be32(s + 4), height = Be32(s + 8);
        if (width == 0 || height == 0) return walk_.Fail("a side of zero pixels");
        if (width > kMax || height > kMax) return walk_.Fail("a side too long");
        item.size = PixelSize{static_cast<int>(width), static_cast<int>(height)};
        item.shown = *item.size;
      } else {
        transforms.Note(property);
      }
    }
    if (item.size && !Transform(transforms, item)) return std::nullopt;
    if (!item.size) return walk_.Fail("the primary item has no size");
    return item;
  }

  // Applies the transforming properties to the item's shown size and turn
  // in the order that decoders apply them whatever the order of the list:
  // clean aperture, turn, mirror. False when one cannot be read.
  bool Transform(const Transforms& transforms, Item& item) {
    if (const std::optional<Box>& clap = transforms.clap) {
      const std::uint8_t* c = walk_.Need(clap->body, 32, clap->end);
      if (c == nullptr) return false;
      if (const std::optional<PixelSize> cropped = CleanAperture(c, item.shown, avif_)) {
        item.shown = *cropped;
      }
    }
    if (const std::optional<Box>& irot = transforms.irot) {
      const std::uint8_t* r = walk_.Need(irot->body, 1, irot->end);
      if (r == nullptr) return false;
      for (int quarter = 0; quarter < (r[0] & 3); ++quarter) {
        item.turn = item.turn.Then(kOrientations[7]);  // anticlockwise
        item.shown = {item.shown.height, item.shown.width};
      }
    }
    if (const std::optional<Box>& imir = transforms.imir) {
      const std::uint8_t* m = walk_.Need(imir->body, 1, imir->end);
      if (m == nullptr) return false;
      // Mode 0 mirrors top to bottom, 1 left to right.
      item.turn = item.turn.Then(kOrientations[(m[0] & 1) == 0 ? 3 : 1]);
    }
    return true;
  }

  // The first picture track in a moov box, when it has one: its size from
  // the track header, turned and mirrored as the properties in its first
  // sample entry say.
  std::optional<Item> ReadTrack(const Box& moov) {
    std::optional<Item> found;
    walk_.Children(moov.body, moov.end, [&](const Box& trak) {
      if (trak.type != FourCc("trak")) return true;
      std::optional<PixelSize> size;
      std::optional<Box> sampleEntry;
      bool picture = false;
      const bool read = walk_.Children(trak.body, trak.end, [&](const Box& box) {
        if (box.type == FourCc("tkhd")) {
          const std::uint8_t* v = walk_.Need(box.body, 1, box.end);
          if (v == nullptr) return false;
          const std::uint64_t at = box.body + (v[0] == 1 ? 88 : 76);
          const std::uint8_t* s = walk_.Need(at, 8, box.end);
          if (s == nullptr) return false;
          // 16.16 fixed point: the whole pixels.
          const int width = static_cast<int>(Be32(s) >> 16);
          const int height = static_cast<int>(Be32(s + 4) >> 16);
          if (width > 0 && height > 0) size = PixelSize{width, height};
        } else if (box.type == FourCc("mdia")) {
          return walk_.Children(box.body, box.end, [&](const Box& inMedia) {
            if (inMedia.type == FourCc("hdlr")) {
              const std::uint8_t* h = walk_.Need(inMedia.body, 12, inMedia.end);
              if (h == nullptr) return false;
              picture = Be32(h + 8) == FourCc("pict") || Be32(h + 8) == FourCc("vide");
            } else if (inMedia.type == FourCc("minf")) {
              return FindSampleEntry(inMedia, sampleEntry);
            }
            return true;
          });
        }
        return true;
      });
      if (!read) return false;
      if (!picture || !size) return true;
      Item item;
      item.size = size;
      item.shown = *size;
      // A visual sample entry: 78 bytes of fields, then its boxes.
      if (sampleEntry && sampleEntry->end - sampleEntry->body >= 78) {
        Transforms transforms;
        const bool listed =
            walk_.Children(sampleEntry->body + 78, sampleEntry->end, [&](const Box& property) {
              transforms.Note(property);
              return true;
            });
        if (!listed || !Transform(transforms, item)) return false;
      }
      found = item;
      return false;
    });
    return found;
  }

  const Stop& stop() const { return walk_.stop(); }
  Walk& walk() { return walk_; }

 private:
  // The first sample entry under minf → stbl → stsd.
  bool FindSampleEntry(const Box& minf, std::optional<Box>& entry) {
    return walk_.Children(minf.body, minf.end, [&](const Box& stbl) {
      if (stbl.type != FourCc("stbl")) return true;
      return walk_.Children(stbl.body, stbl.end, [&](const Box& stsd) {
        if (stsd.type != FourCc("stsd")) return true;
        // A full box with the number of entries before them.
        if (stsd.end - stsd.body < 8) return true;
        entry = walk_.BoxAt(stsd.body + 8, stsd.end);
        return entry.has_value();
      });
    });
  }

  // The primary item's property indices in an ipma box.
  bool ReadAssociations(const Box& ipma, std::uint32_t primary,
                        std::vector<std::uint32_t>& associated, bool& found) {
    const std::uint8_t* head = walk_.Need(ipma.body, 8, ipma.end);
    if (head == nullptr) return false;
    const bool longIds = head[0] >= 1;
    const bool wideIndices = (head[3] & 1) != 0;
    std::uint32_t entries = Be32(head + 4);
    std::uint64_t at = ipma.body + 8;
    for (; entries > 0; --entries) {
      const std::uint8_t* e = walk_.Need(at, longIds ? 5 : 3, ipma.end);
      if (e == nullptr) return false;
      const std::uint32_t id = longIds ? Be32(e) : (std::uint32_t{e[0]} << 8 | e[1]);
      const std::uint32_t count = e[longIds ? 4 : 2];
      at += longIds ? 5 : 3;
      const std::size_t each = wideIndices ? 2 : 1;
      const std::uint8_t* list = walk_.Need(at, count * each, ipma.end);
      if (list == nullptr) return false;
      if (id == primary) {
        for (std::uint32_t i = 0; i < count; ++i) {
          // The top bit says whether the property is essential.
          associated.push_back(wideIndices
                                   ? ((std::uint32_t{list[2 * i]} << 8 | list[2 * i + 1]) & 0x7FFF)
                                   : (list[i] & 0x7Fu));
        }
        found = true;
        return true;
      }
      at += count * each;
    }
    return true;
  }

  Walk walk_;
  bool avif_;
};

}  // namespace

bool NamesHeif(std::span<const std::uint8_t> first) {
  return first.size() >= 8 && Be32(first.data() + 4) == FourCc("ftyp");
}

std::optional<PictureHeader> ReadHeifHeader(ByteSource& source, HeaderFault* fault) {
  BlockReader reader(source);
  const Brands brands = ReadBrands(reader.First());
  auto refuse = [&](HeaderFault::Kind kind, PictureFormat format, std::string_view reason) {
    if (fault != nullptr) *fault = {kind, format, reason};
    return std::nullopt;
  };
  if (!brands.avif && !brands.heif) {
    return refuse(HeaderFault::Kind::kNotAPicture, PictureFormat::kJpeg, "no AVIF or HEIF brand");
  }
  const PictureFormat format = brands.avif ? PictureFormat::kAvif : PictureFormat::kHeif;

  HeifReader heif(reader, brands.avif);
  Walk& walk = heif.walk();
  std::optional<Item> item;
  std::optional<Item> track;
  bool sawMeta = false;
  const bool read = walk.Children(0, kToTheEnd, [&](const Box& box) {
    if (box.type == FourCc("meta") && !sawMeta) {
      sawMeta = true;
      item = heif.ReadMeta(box);
      if (!item) return false;
    } else if (box.type == FourCc("moov") && brands.sequence && !track) {
      track = heif.ReadTrack(box);
      if (!heif.stop().reason.empty()) return false;
    }
    // A still picture needs its meta box only; a sequence its track.
    return brands.sequence ? !track : !sawMeta;
  });
  if (!read && !track) return refuse(heif.stop().kind, format, heif.stop().reason);
  if (track) item = track;
  if (!item) {
    return refuse(HeaderFault::Kind::kDamaged, format,
                  sawMeta ? heif.stop().reason : std::string_view("no metadata box"));
  }
  const int orientation = OrientationOf(item->turn);
  const PixelSize stored =
      SwapsSides(orientation) ? PixelSize{item->shown.height, item->shown.width} : item->shown;
  if (fault != nullptr) *fault = {};
  return PictureHeader{format, stored, orientation};
}

}  // namespace vimbo
