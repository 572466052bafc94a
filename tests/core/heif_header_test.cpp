/*
 * Feeds ReadHeifHeader small AVIF and HEIF files built by heif_bytes.h and checks the format,
 * displayed size, orientation or fault it reports. Plain cases go through Read, which wraps the
 * bytes in a MemorySource. Two sources make up their bytes on demand instead, to show that the
 * reader skips huge media data and gives up on endless boxes without needing such files in memory.
 * Unless a test sets another size, the still picture is 640 × 480, so a different result shows
 * that a crop, turn or track took effect.
 */
#include "core/heif_header.h"

#include <gtest/gtest.h>

#include <string>

#include "core/web_picture_header.h"
#include "heif_bytes.h"

namespace vimbo {
namespace {

namespace hb = heif_bytes;
using Bytes = hb::Bytes;
using Kind = HeaderFault::Kind;

std::optional<PictureHeader> Read(const Bytes& bytes, HeaderFault* fault = nullptr) {
  MemorySource source(bytes);
  return ReadHeifHeader(source, fault);
}

TEST(HeifHeader, BrandsTellTheFormat) {
  struct Case {
    std::string_view major;
    std::vector<std::string_view> compatible;
    std::optional<PictureFormat> format;
  };
  // An avif brand decides for AVIF even behind a general major brand such as mif1. A file whose
  // brands name no known still format is reported as no picture, not as a damaged one.
  const Case cases[] = {
      {"avif", {"mif1", "avif"}, PictureFormat::kAvif},
      {"mif1", {"mif1", "avif", "miaf"}, PictureFormat::kAvif},  // avif among the compatible
      {"heic", {"mif1", "heic"}, PictureFormat::kHeif},
      {"heix", {}, PictureFormat::kHeif},
      {"mif1", {"mif1"}, PictureFormat::kHeif},
      {"msf1", {"hevc"}, PictureFormat::kHeif},
      {"isom", {"isom", "mp41"}, std::nullopt},  // a video
      {"jxl ", {"jxl "}, std::nullopt},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    const std::optional<PictureHeader> header =
        Read(hb::Heif({.major = c.major, .compatible = c.compatible}), &fault);
    SCOPED_TRACE(std::string(c.major));
    if (c.format) {
      ASSERT_TRUE(header);
      EXPECT_EQ(header->format, *c.format);
      EXPECT_EQ(header->Upright(), (PixelSize{640, 480}));
    } else {
      EXPECT_FALSE(header);
      EXPECT_EQ(fault.kind, Kind::kNotAPicture);
    }
  }
}

TEST(HeifHeader, TurnsAndMirrorsGiveTheDisplayedSizeAndOrientation) {
  struct Case {
    std::optional<int> irot, imir;
    int orientation;
  };
  // Orientations are numbered as in EXIF, and irot counts quarter turns anticlockwise. The turn
  // comes before the mirror: a half turn followed by left to right equals a plain top to bottom
  // flip, 4. In the last row 5 & 3 = 1, so it must match a single quarter turn.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1},
      {1, std::nullopt, 8},  // a quarter anticlockwise
      {2, std::nullopt, 3},
      {3, std::nullopt, 6},
      {std::nullopt, 0, 4},  // top to bottom
      {std::nullopt, 1, 2},  // left to right
      {1, 0, 5},             // turned, then mirrored top to bottom: transposed
      {1, 1, 7},
      {3, 0, 7},
      {2, 1, 4},
      {5, std::nullopt, 8},  // the six bits above the angle are reserved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.irot.value_or(-1) << " " << c.imir.value_or(-1));
    const std::optional<PictureHeader> header =
        Read(hb::Heif({.primary = {.width = 640, .height = 480, .irot = c.irot, .imir = c.imir}}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->orientation, c.orientation);
    // Orientations 5 to 8 include a quarter turn, so the sides trade places: 8 shows 480 × 640,
    // while 3 keeps 640 × 480.
    EXPECT_EQ(header->Upright(),
              SwapsSides(c.orientation) ? (PixelSize{480, 640}) : (PixelSize{640, 480}));
  }
}

TEST(HeifHeader, CleanApertureCropsAsBrowsersShowIt) {
  // Width, height and the centre's offset, as fractions, for a 640 × 480
  // picture.
  using Clap = std::array<std::int64_t, 8>;
  // The offset runs from the picture's centre to the crop's centre, so the left edge is 640 / 2 -
  // 160 - 320 / 2 = 0 and the top is 480 / 2 - 120 - 240 / 2 = 0.
  const Clap topLeft = {320, 1, 240, 1, -160, 1, -120, 1};  // 320 × 240 at 0, 0
  const Clap inside = {320, 1, 240, 1, -150, 1, -110, 1};   // at 10, 10
  const Clap halves = {640, 2, 480, 2, -320, 2, -240, 2};   // topLeft in halves
  // The width is 321 / 2 = 160.5 pixels, which no whole-pixel crop can give.
  const Clap fraction = {321, 2, 240, 1, -160, 1, -120, 1};
  // The left edge is 320 + 200 - 160 = 360, so the right one falls at 680, beyond the 640 there
  // are.
  const Clap outside = {320, 1, 240, 1, 200, 1, -120, 1};
  const Clap tooWide = {700, 1, 240, 1, 0, 1, 0, 1};
  const Clap zeroDenominator = {320, 0, 240, 1, -160, 1, -120, 1};
  struct Case {
    const char* name;
    std::string_view major;
    Clap clap;
    std::optional<int> irot;
    PixelSize shown;
  };
  const Case cases[] = {
      {"AVIF at the top left", "avif", topLeft, std::nullopt, {320, 240}},
      {"AVIF in halves", "avif", halves, std::nullopt, {320, 240}},
      // Chromium shows the whole picture for a crop elsewhere.
      {"AVIF inside", "avif", inside, std::nullopt, {640, 480}},
      {"HEIF inside", "heic", inside, std::nullopt, {320, 240}},
      {"AVIF cropped and turned", "avif", topLeft, 1, {240, 320}},
      {"a fraction of a pixel", "heic", fraction, std::nullopt, {640, 480}},
      {"a crop outside", "heic", outside, std::nullopt, {640, 480}},
      {"a crop wider than the picture", "heic", tooWide, std::nullopt, {640, 480}},
      {"a zero denominator", "heic", zeroDenominator, std::nullopt, {640, 480}},
  };
  for (const Case& c : cases) {
    // The compatible brands are emptied so that the major brand alone picks the format, and with
    // it the rule for crops. A crop that cannot be applied is ignored and the whole picture
    // measured; it is not a fault.
    const std::optional<PictureHeader> header = Read(hb::Heif(
        {.major = c.major, .compatible = {}, .primary = {.irot = c.irot, .clap = c.clap}}));
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->Upright(), c.shown) << c.name;
  }
}

TEST(HeifHeader, TransformationsApplyInTheDecodersOrderWhateverTheList) {
  // Cropped first, then turned, then mirrored, though listed backwards and
  // before the size.
  const std::optional<PictureHeader> header = Read(
      hb::Heif({.primary = {.irot = 1,
                            .imir = 0,
                            .clap = std::array<std::int64_t, 8>{320, 1, 200, 1, -160, 1, -140, 1},
                            .backwards = true}}));
  // The crop is 320 × 200 at the top left, and the turn makes it 200 × 320. Applied after the
  // turn, to 480 × 640, it would start at 240 - 160 - 160 = -80 and not fit. Mirroring before
  // turning would give orientation 7, not 5.
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Upright(), (PixelSize{200, 320}));
  EXPECT_EQ(header->orientation, 5);
}

TEST(HeifHeader, OnlyThePrimaryItemsPropertiesCount) {
  // A thumbnail listed first, in every layout of the association box.
  for (const int version : {0, 1}) {
    // Version 1 widens the item numbers from 16 to 32 bits, and flag 1 widens each property index
    // from 7 to 15 bits. A reader that mistakes either width loses its place in the entries after
    // it.
    for (const std::uint32_t flags : {0u, 1u}) {
      const std::optional<PictureHeader> header =
          Read(hb::Heif({.primary = {.width = 4032, .height = 3024, .irot = 3},
                         .other = hb::ItemProperties{.width = 320, .height = 240, .irot = 0},
                         .primaryId = 49,
                         .ipmaVersion = version,
                         .ipmaFlags = flags}));
      ASSERT_TRUE(header) << version << flags;
      EXPECT_EQ(header->Upright(), (PixelSize{3024, 4032})) << version << flags;
    }
  }
}

// A file whose media data, gigabytes long (a 64-bit box size), comes before
// the meta box: made up as it is read; no read may start inside the data
// (the first block holds its start).
class LongDataFirstSource : public ByteSource {
 public:
  // Six GiB does not fit a 32-bit box size, which forces the 64-bit form.
  static constexpr std::uint64_t kData = std::uint64_t{6} << 30;
  LongDataFirstSource() {
    const Bytes whole = hb::Heif();
    // 28 bytes are the box header of 8, the major brand and version of 4 each, and three brands of
    // 4.
    const Bytes ftyp(whole.begin(), whole.begin() + 28);  // avif, 0, three brands
    head_ = ftyp;
    // A size of 1 says that the real size follows the type as 64 bits. It counts the box's own
    // header too, 4 + 4 + 8 = 16 bytes, hence the 16 added to kData.
    hb::Put32(head_, 1);
    head_.insert(head_.end(), {'m', 'd', 'a', 't'});
    hb::Put32(head_, static_cast<std::uint32_t>((kData + 16) >> 32));
    hb::Put32(head_, static_cast<std::uint32_t>(kData + 16));
    // The 28 and 40 cut off below are tied to the bytes hb::Heif writes by default; a change to
    // its brands or to what ends the file must be followed here.
    const Bytes meta = hb::Heif({.withMeta = true});
    // The meta box of a plain file sits after its ftyp box.
    tail_.assign(meta.begin() + 28, meta.end() - 40);
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const std::uint64_t dataStart = head_.size(), dataEnd = dataStart + kData;
    // Only where a read starts is judged, since the first block begins at 0 and runs on into the
    // data.
    if (offset > dataStart && offset < dataEnd) readInsideData = true;
    // Counts the bytes asked for, not those delivered, so a short read at the end of the file
    // weighs in full.
    bytesRead += into.size();
    std::size_t n = 0;
    for (; n < into.size(); ++n) {
      const std::uint64_t at = offset + n;
      if (at < dataStart) {
        into[n] = head_[at];
      } else if (at < dataEnd) {
        into[n] = 0;
      } else if (at - dataEnd < tail_.size()) {
        into[n] = tail_[at - dataEnd];
      } else {
        // Past the tail the count falls short of the request, which is how the end of the file
        // shows.
        break;
      }
    }
    return n;
  }
  bool readInsideData = false;
  std::uint64_t bytesRead = 0;

 private:
  Bytes head_, tail_;
};

TEST(HeifHeader, BoxesAcrossABlockBoundaryAreRead) {
  // Every place of the pitm box and what follows around the end of the
  // first block, so that each of its fields in turn lies across it; more
  // bytes after it fill every block read.
  for (std::size_t padding = 3990; padding < 4100; ++padding) {
    // The quarter turn makes the expected size 480 × 640, so a reader that finds the size but
    // loses the turn beyond the boundary fails as well.
    const std::optional<PictureHeader> header =
        Read(hb::Concat({hb::Heif({.primary = {.irot = 1}, .metaPadding = padding}),
                         hb::Box("free", Bytes(8192, 0xAA))}));
    ASSERT_TRUE(header) << padding;
    EXPECT_EQ(header->Upright(), (PixelSize{480, 640})) << padding;
  }
}

TEST(HeifHeader, MediaDataIsPassedOverByItsSize) {
  LongDataFirstSource source;
  const std::optional<PictureHeader> header = ReadHeifHeader(source);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->Upright(), (PixelSize{640, 480}));
  EXPECT_FALSE(source.readInsideData);
  // Three blocks are the whole allowance, against 6 GiB of data, so the media box must be jumped
  // by its size.
  EXPECT_LE(source.bytesRead, 3 * kHeaderBlockBytes);
  // The same order of boxes in a small file held in memory.
  EXPECT_EQ(Read(hb::Heif({.metaAfterData = true}))->Upright(), (PixelSize{640, 480}));
}

TEST(HeifHeader, AnAnimationGivesItsTracksSize) {
  // As browsers play it: the track, though its still picture differs.
  const std::optional<PictureHeader> sequence =
      Read(hb::Heif({.major = "avis",
                     .compatible = {"avif", "msf1"},
                     .track = std::array<std::uint32_t, 2>{320, 200}}));
  ASSERT_TRUE(sequence);
  EXPECT_EQ(sequence->format, PictureFormat::kAvif);
  EXPECT_EQ(sequence->Upright(), (PixelSize{320, 200}));
  // With no metadata box at all, the track alone must be enough.
  const std::optional<PictureHeader> trackOnly = Read(hb::Heif(
      {.major = "avis", .track = std::array<std::uint32_t, 2>{320, 200}, .withMeta = false}));
  ASSERT_TRUE(trackOnly);
  EXPECT_EQ(trackOnly->Upright(), (PixelSize{320, 200}));
  // Turned as its sample entry says.
  const std::optional<PictureHeader> turned =
      Read(hb::Heif({.major = "avis",
                     .primary = {.irot = 2},
                     .track = std::array<std::uint32_t, 2>{320, 200},
                     .trackIrot = 3}));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->orientation, 6);
  EXPECT_EQ(turned->Upright(), (PixelSize{200, 320}));
  // Without a track, its still picture.
  EXPECT_EQ(Read(hb::Heif({.major = "avis"}))->Upright(), (PixelSize{640, 480}));
}

// Overwrites the first occurrence in place. Keep both texts equally long, as the four-letter types
// are, so that the box sizes around them still hold and only the name changes.
Bytes Replaced(Bytes bytes, std::string_view from, std::string_view to) {
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

TEST(HeifHeader, FaultsSayWhatIsWrong) {
  const Bytes avif = hb::Heif();
  // The ispe box: its size field is 4 bytes before its type.
  const std::string text(avif.begin(), avif.end());
  // Stepping back over the size field gives the start of the box, from which the offsets below
  // count.
  const std::size_t ispe = text.find("ispe") - 4;
  Bytes zeroWidth = avif;
  // The width follows size, type, and version with flags, 4 bytes each, so it starts at byte 12.
  std::fill_n(zeroWidth.begin() + static_cast<std::ptrdiff_t>(ispe + 12), 4, 0);
  Bytes longBox = avif;
  // Sizes are big-endian, so byte 3 is the lowest one: this makes the size 240, and the 4 below is
  // less than the 8 bytes of a header.
  longBox[ispe + 3] = 0xF0;  // longer than the ipco box
  Bytes shortBox = avif;
  shortBox[ispe + 3] = 4;  // shorter than its own header
  Bytes badIndex = avif;
  const std::size_t ipma = text.find("ipma") + 4;
  // The offset passes version and flags (4), the entry count (4), the item number (2) and the
  // association count (1). The top bit, 0x80, marks the property as essential; the low seven bits
  // are its index.
  badIndex[ipma + 4 + 4 + 2 + 1] = 0x80 | 9;  // the first association: property 9 of 1
  struct Case {
    const char* name;
    Bytes bytes;
    Kind kind;
    std::string_view reason;
  };
  // A box renamed to an unknown type is passed over, so it counts as missing. The two cuts differ:
  // 60 bytes end inside a box and are cut short, while 28 bytes end exactly after one, so the
  // boxes are whole and only the metadata is lacking.
  const Case cases[] = {
      {"no primary item", Replaced(avif, "pitm", "pitX"), Kind::kDamaged, "no primary item"},
      {"no size", Replaced(avif, "ispe", "ispX"), Kind::kDamaged, "the primary item has no size"},
      {"zero width", zeroWidth, Kind::kDamaged, "a side of zero pixels"},
      {"no pictures", Replaced(avif, "pict", "soun"), Kind::kDamaged,
       "its metadata holds no pictures"},
      {"no meta box", Replaced(avif, "meta", "mXta"), Kind::kDamaged, "no metadata box"},
      {"a box longer than its parent", longBox, Kind::kDamaged, "a box's size does not fit"},
      {"a box shorter than its header", shortBox, Kind::kDamaged, "a box's size does not fit"},
      {"an unknown property", badIndex, Kind::kDamaged, "an association names no property"},
      {"cut in the meta box", Bytes(avif.begin(), avif.begin() + 60), Kind::kCutShort,
       "the file ends inside its boxes"},
      {"cut after the ftyp box", Bytes(avif.begin(), avif.begin() + 28), Kind::kDamaged,
       "no metadata box"},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    EXPECT_FALSE(Read(c.bytes, &fault)) << c.name;
    EXPECT_EQ(fault.kind, c.kind) << c.name;
    // The ftyp box is intact in each case, so the format is known even when the rest fails.
    EXPECT_EQ(fault.format, PictureFormat::kAvif) << c.name;
    EXPECT_EQ(fault.reason, c.reason) << c.name;
  }
}

TEST(HeifHeader, EveryCutOfAFileIsRefusedOrMeasuredRight) {
  const Bytes avif = hb::Heif({.primary = {.irot = 1, .imir = 1}, .other = hb::ItemProperties{}});
  // Starts with the empty file and stops one byte short of the whole. A cut may be refused, with a
  // kind and a reason, or measured in full, but it must not yield the second item's size or an
  // unturned one.
  for (std::size_t n = 0; n < avif.size(); ++n) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = Read(Bytes(avif.begin(), avif.begin() + n), &fault);
    if (header) {
      EXPECT_EQ(header->Upright(), (PixelSize{480, 640})) << n;  // the data alone is cut
    } else {
      EXPECT_NE(fault.kind, Kind::kNone) << n;
      EXPECT_FALSE(fault.reason.empty()) << n;
    }
  }
}

// A meta box of a million empty boxes, made up as it is read.
class ManyBoxesSource : public ByteSource {
 public:
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ++reads;
    // Built once, on the first read, and shared by later ones.
    static const Bytes head = [] {
      Bytes ftyp = hb::Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f'});
      Bytes meta;
      // The 12 bytes are the meta box's own header of 8 and its version and flags of 4; the
      // million boxes of 8 bytes follow.
      hb::Put32(meta, 8 * 1'000'000 + 12);
      meta.insert(meta.end(), {'m', 'e', 't', 'a', 0, 0, 0, 0});
      return hb::Concat({ftyp, meta});
    }();
    constexpr std::uint64_t kEnd = 8 * 1'000'000;
    std::size_t n = 0;
    for (; n < into.size(); ++n) {
      const std::uint64_t at = offset + n;
      if (at < head.size()) {
        into[n] = head[at];
      } else if (at - head.size() < kEnd) {
        const std::uint64_t inBox = (at - head.size()) % 8;
        // 8 is the smallest size a box can have, a header with nothing in it, so a walk gains as
        // little ground as possible with each step.
        into[n] = inBox == 3 ? 8 : inBox >= 4 ? 'f' : 0;  // size 8, type "ffff"
      } else {
        break;
      }
    }
    return n;
  }
  int reads = 0;
};

TEST(HeifHeader, AWalkOverManyBoxesIsCutShort) {
  ManyBoxesSource source;
  HeaderFault fault;
  EXPECT_FALSE(ReadHeifHeader(source, &fault));
  EXPECT_EQ(fault.kind, Kind::kDamaged);
  EXPECT_EQ(fault.reason, "too many boxes");
  // The boxes span 8,000,000 bytes, so reading them all in 200 reads would take 40,000 bytes each;
  // the limit on boxes has to end the walk sooner.
  EXPECT_LE(source.reads, 200);
}

}  // namespace
}  // namespace vimbo
