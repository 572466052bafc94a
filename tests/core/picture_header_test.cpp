/*
 * Checks how the size, format and orientation of JPEG, GIF and BMP files are read from their first
 * bytes, and how failures are told apart. Small builders here and in picture_bytes make pictures
 * in memory, which the tests then cut, patch or extend by segments before handing them to
 * ReadPictureHeader or to the single-format readers. Two byte sources serve the tests on cost: one
 * counts reads, the other makes up a huge JPEG as it is read. Refusal is an empty optional, with
 * the cause in an optional HeaderFault.
 */
#include "core/picture_header.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "picture_bytes.h"
#include "picture_corpus.h"

namespace vimbo {
namespace {

namespace pb = picture_bytes;
using Bytes = std::vector<std::uint8_t>;

// Writes the low bytes of the value, lowest first: 640 is 0x0280 and becomes 80 02. The buffer
// must already reach to at + size, as nothing is appended.
void PutLe(Bytes& b, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Six bytes of signature, two 16-bit sizes at 6 and 8, and three zero bytes that end the screen
// descriptor. Unlike the builder in picture_bytes it takes the signature, so wrong ones can be
// tried; that text must have at least six characters.
Bytes Gif(const char* signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(13, 0);
  for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(signature[i]);
  PutLe(b, 6, width, 2);
  PutLe(b, 8, height, 2);
  return b;
}

// A bitmap file header and an info header of the given size.
Bytes Bmp(std::uint32_t infoSize, std::int32_t width, std::int32_t height) {
  // Room for the longest info header is there whatever infoSize says, so a refusal comes from the
  // fields and not from missing bytes.
  Bytes b(14 + 124, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 14, infoSize, 4);
  // The 12-byte core header has 16-bit sizes at 18 and 20, the longer ones 32-bit sizes at 18 and
  // 22. The cast keeps the bits of a negative height: -480 is stored as 0xFFFFFE20.
  if (infoSize == 12) {
    PutLe(b, 18, static_cast<std::uint32_t>(width), 2);
    PutLe(b, 20, static_cast<std::uint32_t>(height), 2);
  } else {
    PutLe(b, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(b, 22, static_cast<std::uint32_t>(height), 4);
  }
  return b;
}

// A refused picture gives an empty optional, which equals no size, so a comparison with an
// expected size fails instead of dereferencing nothing.
std::optional<PixelSize> Upright(const Bytes& bytes) {
  const std::optional<PictureHeader> header = ReadPictureHeader(bytes);
  if (!header) return std::nullopt;
  return header->Upright();
}

// A source that counts what is read from it.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Calls are counted even when they return nothing, while bytes counts what was really
    // delivered, so a short read at the end adds less than was asked for.
    ++reads;
    const std::size_t n = inner_.ReadAt(offset, into);
    bytes += n;
    return n;
  }
  int reads = 0;
  std::uint64_t bytes = 0;

 private:
  ByteSource& inner_;
};

// A JPEG of `count` comment segments of the longest length before its
// frame, made up as it is read: gigabytes that are never in memory.
class CommentsFirstSource : public ByteSource {
 public:
  // At() supplies the two start bytes itself, so they are dropped from the real JPEG here; the
  // rest of that JPEG follows the comments.
  explicit CommentsFirstSource(std::uint64_t count) : count_(count) {
    const Bytes jpeg = pb::Jpeg(640, 480, {.jfif = false});
    tail_.assign(jpeg.begin() + 2, jpeg.end());
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t n = 0;
    // Filled byte by byte, since a request may cross from one segment to the next or into the
    // tail. Past the tail it stops, and the short count marks the end.
    for (; n < into.size(); ++n) {
      const std::optional<std::uint8_t> b = At(offset + n);
      if (!b) break;
      into[n] = *b;
    }
    return n;
  }

 private:
  // Two marker bytes, then the largest 16-bit length, which counts its own two bytes but not the
  // marker: 65537 bytes in all, 65533 of them text.
  static constexpr std::uint64_t kSegment = 2 + 0xFFFF;
  // Works out the byte at an offset from its place in the layout. With one comment, offset 2 is
  // the marker's 0xFF, and offset 2 + 65537 = 65539 is the first byte of the tail.
  std::optional<std::uint8_t> At(std::uint64_t at) const {
    if (at < 2) return at == 0 ? 0xFF : 0xD8;
    at -= 2;
    if (at < count_ * kSegment) {
      switch (at % kSegment) {
        case 0:
          return 0xFF;
        case 1:
          return 0xFE;
        case 2:
          return 0xFF;
        case 3:
          return 0xFF;
        default:
          return 'c';
      }
    }
    at -= count_ * kSegment;
    if (at < tail_.size()) return tail_[at];
    return std::nullopt;
  }
  std::uint64_t count_;
  Bytes tail_;
};

TEST(PictureHeader, EverySamplePictureIsMeasuredAsItsKind) {
  // Every JPEG colour form, baseline and progressive, with and without
  // Exif; still, animated and offset GIFs; every BMP info header.
  for (const pb::NamedPicture& p : pb::SamplePictures()) {
    const std::optional<PictureHeader> header = ReadPictureHeader(p.bytes);
    ASSERT_TRUE(header) << p.name;
    // The sample names must end in a three-letter suffix, since it decides the expected format;
    // whatever is not "jpg" or "gif" is expected to be a BMP.
    const std::string suffix = p.name.substr(p.name.size() - 3);
    const PictureFormat format = suffix == "jpg"   ? PictureFormat::kJpeg
                                 : suffix == "gif" ? PictureFormat::kGif
                                                   : PictureFormat::kBmp;
    EXPECT_EQ(header->format, format) << p.name;
  }
  EXPECT_EQ(Upright(pb::Jpeg(321, 123, {.color = pb::JpegColor::kAdobeCmyk, .progressive = true})),
            (PixelSize{321, 123}));
}

// Orientations 5 to 8 include a quarter turn, so width and height change places; 1 to 4 only
// mirror or turn by half. Both byte orders are tried because an Exif body states its own.
TEST(PictureHeader, ExifOrientationTurnsTheSize) {
  const Bytes jpeg = pb::Jpeg(640, 480);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool bigEndian : {false, true}) {
      const std::optional<PictureHeader> header =
          ReadPictureHeader(pb::WithExifOrientation(jpeg, orientation, bigEndian));
      ASSERT_TRUE(header);
      EXPECT_EQ(header->orientation, orientation);
      EXPECT_EQ(header->Upright(), (orientation >= 5 ? PixelSize{480, 640} : PixelSize{640, 480}))
          << orientation << " big-endian " << bigEndian;
    }
  }
}

TEST(PictureHeader, OrientationBehindOtherSegments) {
  const Bytes jpeg = pb::Jpeg(640, 480);
  // WithSegment puts the new segment ahead of those added earlier, so in the nested calls below
  // the outer one comes first in the file.
  const Bytes exif = pb::ExifBody(6);
  // An XMP segment before the Exif one (as many editors write them).
  EXPECT_EQ(Upright(pb::WithSegment(pb::WithSegment(jpeg, 0xE1, exif), 0xE1, pb::XmpBody())),
            (PixelSize{480, 640}));
  // The first Exif segment decides.
  EXPECT_EQ(Upright(pb::WithSegment(pb::WithSegment(jpeg, 0xE1, exif), 0xE1, pb::ExifBody(1))),
            (PixelSize{640, 480}));
  // Behind another entry of the directory.
  Bytes twoEntries = pb::FromText(std::string_view("Exif\0\0MM\0\x2A\0\0\0\x08\0\x02", 16));
  // Each directory entry has 12 bytes: tag, type, count and value. The second is tag 0x0112, type
  // 3 (a short), count 1, with the 6 in the first two of its four value bytes. The last four zeros
  // say that no further directory follows.
  for (std::uint8_t b : {0x01, 0x0F, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0,  // the maker, a text
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}) {
    twoEntries.push_back(b);
  }
  EXPECT_EQ(Upright(pb::WithSegment(jpeg, 0xE1, twoEntries)), (PixelSize{480, 640}));
  // Far into the file, behind a large segment.
  const Bytes icc(60000, 0x11);
  EXPECT_EQ(Upright(pb::WithSegment(pb::WithSegment(jpeg, 0xE1, exif), 0xE2, icc)),
            (PixelSize{480, 640}));
}

// A bad orientation must not cost the picture its size: each body here is ignored and 640 x 480
// comes back unturned.
TEST(PictureHeader, OrientationThatDoesNotCountIsUpright) {
  const Bytes jpeg = pb::Jpeg(640, 480);
  auto withBody = [&](Bytes body) { return Upright(pb::WithSegment(jpeg, 0xE1, body)); };
  const PixelSize upright{640, 480};
  Bytes outOfRange = pb::ExifBody(9);
  EXPECT_EQ(withBody(outOfRange), upright);
  Bytes notShort = pb::ExifBody(6);
  // The offsets add up the layout: 6 bytes of "Exif" and zeros, 8 of the TIFF header, 2 for the
  // entry count, then the entry with its type at 2, count at 4 and value at 8. Each patch sets the
  // first byte of a field, the low one in little-endian order.
  notShort[6 + 8 + 2 + 2] = 4;  // a LONG
  EXPECT_EQ(withBody(notShort), upright);
  Bytes twoValues = pb::ExifBody(6);
  twoValues[6 + 8 + 2 + 4] = 2;
  EXPECT_EQ(withBody(twoValues), upright);
  Bytes pastTheEnd = pb::ExifBody(6);
  pastTheEnd[6 + 4] = 0x40;  // the directory lies past the segment
  EXPECT_EQ(withBody(pastTheEnd), upright);
  Bytes backwards = pb::ExifBody(6);
  // Offset 4 points back into the 8-byte TIFF header itself.
  backwards[6 + 4] = 4;  // directories are followed forwards only
  EXPECT_EQ(withBody(backwards), upright);
  Bytes noOrder = pb::ExifBody(6);
  noOrder[6] = 'X';
  EXPECT_EQ(withBody(noOrder), upright);
  Bytes cut = pb::ExifBody(6);
  // The value starts at byte 8 of the entry, so keeping 9 bytes leaves half of the 16-bit
  // orientation.
  cut.resize(6 + 8 + 2 + 9);  // the entry's value is cut off
  EXPECT_EQ(withBody(cut), upright);
  Bytes xmpOnly = pb::XmpBody();
  EXPECT_EQ(withBody(xmpOnly), upright);
}

TEST(PictureHeader, RefusesJpegsThatCannotBeDecoded) {
  const Bytes jpeg = pb::Jpeg(64, 48);
  Bytes twelveBit = jpeg;
  Bytes lossless = jpeg;
  // Finds the baseline frame marker FF C0. Behind it come two bytes of length and then the sample
  // precision, hence at + 4; turning the marker into FF C3 declares a lossless frame.
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      twelveBit[at + 4] = 12;
      lossless[at + 1] = 0xC3;
    }
  }
  Bytes noScan = jpeg;
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    // Keeps only the scan's marker and its length. The loop runs over the untouched jpeg, so
    // shrinking the copy does not disturb it.
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) noScan.resize(at + 4);
  }
  // The two size cases around 65500 fix the limit: 65501 is refused here, 65500 is accepted below,
  // though the 16-bit field could hold more. In "segment past the end" the length 0x6E6F promises
  // 28271 bytes and one byte follows it.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"zero width", pb::WithJpegSize(jpeg, 0, 48)},
      {"zero height", pb::WithJpegSize(jpeg, 64, 0)},
      {"too wide", pb::WithJpegSize(jpeg, 65501, 48)},
      {"12-bit", twelveBit},
      {"lossless", lossless},
      {"no frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}},
      {"cut before the scan", noScan},
      {"end before a scan", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"segment past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x6E, 0x6F, 't'}},
      {"only the start", {0xFF, 0xD8}},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadPictureHeader(c.bytes)) << c.name;
  EXPECT_EQ(Upright(pb::WithJpegSize(jpeg, 65500, 1)), (PixelSize{65500, 1}));
}

TEST(PictureHeader, GifsAndBmpsOfEveryKind) {
  EXPECT_EQ(Upright(pb::Gif(640, 480)), (PixelSize{640, 480}));
  // The logical screen, whatever the frames cover.
  EXPECT_EQ(Upright(pb::Gif(300, 200, {{10, 20, 5, 6}, {0, 0, 300, 2}})), (PixelSize{300, 200}));
  for (int info : {12, 40, 108, 124}) {
    for (bool topDown : {false, true}) {
      // A core header has no negative height, so it cannot store a picture top-down.
      if (info == 12 && topDown) continue;
      const std::optional<PictureHeader> header = ReadPictureHeader(pb::Bmp(30, 20, topDown, info));
      ASSERT_TRUE(header) << info;
      EXPECT_EQ(header->format, PictureFormat::kBmp);
      EXPECT_EQ(header->Upright(), (PixelSize{30, 20})) << info << ' ' << topDown;
    }
  }
  // Five letters of the signature match and the sixth does not, so text that merely starts like a
  // GIF is refused.
  EXPECT_FALSE(ReadPictureHeader(pb::FromText("GIF89 text")));
  EXPECT_FALSE(ReadPictureHeader(Bytes{}));
  EXPECT_FALSE(ReadPictureHeader(pb::FromText("\x89PNG\r\n\x1a\n")));
}

// A damaged picture is told from bytes that are no picture at all, and one
// cut short from one damaged otherwise.
TEST(PictureHeader, FaultTellsDamagedAndCutShortPicturesFromOtherBytes) {
  using Kind = HeaderFault::Kind;
  const Bytes jpeg = pb::Jpeg(64, 48);
  const Bytes gif = pb::Gif(640, 480);
  const Bytes bmp = pb::Bmp(30, 20);
  const Bytes coreBmp = pb::Bmp(30, 20, false, 12);
  auto cut = [](const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // The bytes with the 16-bit fields from at on set to zero.
  auto zeroed = [](Bytes bytes, std::size_t at, std::size_t count) {
    // The count is in bytes: 2 at offset 6 clears a GIF's width, 4 at offset 22 a BMP's height.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
    return bytes;
  };
  // The cuts are placed by field: a GIF of 8 bytes ends before its height, a BMP of 24 in the
  // middle of it, a core BMP of 20 just before it. Four bytes, "GIF8", are already enough to be
  // called a GIF cut short. Rows that are no picture name kJpeg only to fill the field.
  const struct {
    const char* name;
    Bytes bytes;
    Kind kind;
    PictureFormat format;
  } cases[] = {
      {"JPEG cut in its tables", cut(jpeg, 30), Kind::kCutShort, PictureFormat::kJpeg},
      {"JPEG cut after its start", {0xFF, 0xD8}, Kind::kCutShort, PictureFormat::kJpeg},
      {"JPEG segment past the end",
       {0xFF, 0xD8, 0xFF, 0xE0, 0x6E, 0x6F, 't'},
       Kind::kCutShort,
       PictureFormat::kJpeg},
      {"JPEG ending before a scan", {0xFF, 0xD8, 0xFF, 0xD9}, Kind::kDamaged, PictureFormat::kJpeg},
      // The walk reads a later block, which begins like a GIF.
      {"JPEG cut in a table",
       {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x22, 'G', 'I', 'F', '8', '9', 'a'},
       Kind::kCutShort,
       PictureFormat::kJpeg},
      {"JPEG of zero width", pb::WithJpegSize(jpeg, 0, 48), Kind::kDamaged, PictureFormat::kJpeg},
      {"GIF cut in its screen", cut(gif, 8), Kind::kCutShort, PictureFormat::kGif},
      {"GIF cut in its signature", cut(gif, 4), Kind::kCutShort, PictureFormat::kGif},
      {"GIF of zero width", zeroed(gif, 6, 2), Kind::kDamaged, PictureFormat::kGif},
      {"BMP cut in its info header", cut(bmp, 24), Kind::kCutShort, PictureFormat::kBmp},
      {"core BMP cut in its header", cut(coreBmp, 20), Kind::kCutShort, PictureFormat::kBmp},
      {"BMP of zero height", zeroed(bmp, 22, 4), Kind::kDamaged, PictureFormat::kBmp},
      {"PNG", pb::FromText("\x89PNG\r\n\x1a\n"), Kind::kNotAPicture, PictureFormat::kJpeg},
      {"text", pb::FromText("just some words"), Kind::kNotAPicture, PictureFormat::kJpeg},
      {"nothing", Bytes{}, Kind::kNotAPicture, PictureFormat::kJpeg},
  };
  for (const auto& c : cases) {
    MemorySource source(c.bytes);
    // A fresh fault for each case, so that a kind left by the one before cannot satisfy the check.
    HeaderFault fault;
    EXPECT_FALSE(ReadPictureHeader(source, &fault)) << c.name;
    EXPECT_EQ(fault.kind, c.kind) << c.name;
    if (c.kind != Kind::kNotAPicture) {
      EXPECT_EQ(fault.format, c.format) << c.name;
    }
  }
  // A picture that is read leaves the fault as it was.
  MemorySource whole(jpeg);
  HeaderFault fault;
  EXPECT_TRUE(ReadPictureHeader(whole, &fault));
  EXPECT_EQ(fault.kind, Kind::kNone);
}

TEST(PictureHeader, ReadsOnlyBlocksThatHoldTheHeader) {
  // A camera picture: an Exif segment with a thumbnail of 40 KB before the
  // frame: the first block, then one block where the frame is.
  const Bytes camera = pb::WithSegment(pb::Jpeg(4000, 3000), 0xE1, pb::ExifBody(6, true, 40000));
  MemorySource memory(camera);
  CountingSource counted(memory);
  const std::optional<PictureHeader> header = ReadPictureHeader(counted);
  ASSERT_TRUE(header);
  // Orientation 6 lies in the first block and the size far behind it; 3000 x 4000 shows that both
  // were found.
  EXPECT_EQ(header->Upright(), (PixelSize{3000, 4000}));
  EXPECT_EQ(counted.reads, 2);
  EXPECT_LE(counted.bytes, 2 * kHeaderBlockBytes);

  const Bytes small = pb::Gif(10, 10);
  MemorySource gifMemory(small);
  CountingSource gif(gifMemory);
  EXPECT_TRUE(ReadPictureHeader(gif));
  EXPECT_EQ(gif.reads, 1);
}

TEST(PictureHeader, SegmentsBeforeTheFrameArePassedOverNotRead) {
  // 200 MB of comments: one small read per segment.
  CommentsFirstSource comments(3200);
  CountingSource counted(comments);
  const std::optional<PictureHeader> header = ReadPictureHeader(counted);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->stored, (PixelSize{640, 480}));
  EXPECT_LE(counted.reads, 3202);
  EXPECT_LE(counted.bytes, std::uint64_t{3202} * kHeaderBlockBytes);
  // Metadata over more of the file than the reads allow is refused.
  CommentsFirstSource endless(std::uint64_t{1} << 40);
  CountingSource refused(endless);
  EXPECT_FALSE(ReadPictureHeader(refused));
  EXPECT_EQ(refused.reads, kMaxHeaderBlocks);
}

TEST(GifHeader, LogicalScreenSize) {
  EXPECT_EQ(GifScreenSize(Gif("GIF89a", 640, 480)), (PixelSize{640, 480}));
  // 65535 would come out negative if the field were read as signed.
  EXPECT_EQ(GifScreenSize(Gif("GIF87a", 1, 65535)), (PixelSize{1, 65535}));
}

TEST(GifHeader, RefusesWhatIsNotAUsableHeader) {
  EXPECT_FALSE(GifScreenSize(Gif("GIF89a", 0, 480)));
  EXPECT_FALSE(GifScreenSize(Gif("GIF89a", 640, 0)));
  EXPECT_FALSE(GifScreenSize(Gif("GIF88a", 640, 480)));
  EXPECT_FALSE(GifScreenSize(Gif("gif89a", 640, 480)));
  const Bytes full = Gif("GIF89a", 640, 480);
  // The height takes bytes 8 and 9, so ten bytes are the least that will do; nine cut it in half.
  EXPECT_FALSE(GifScreenSize(std::span(full).first(9)));
  EXPECT_FALSE(GifScreenSize({}));
}

// A negative height means rows stored from the top down, and its absolute value is the size: -480
// gives 480.
TEST(BmpHeader, EveryInfoHeaderForm) {
  struct Case {
    std::uint32_t infoSize;
    std::int32_t width, height;
    PixelSize size;
  };
  const Case cases[] = {
      {40, 640, 480, {640, 480}}, {40, 640, -480, {640, 480}},  // stored top-down
      {124, 3, -2, {3, 2}},       {108, 1, 1, {1, 1}},
      {64, 20, 10, {20, 10}},     {12, 320, 200, {320, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BmpSize(Bmp(c.infoSize, c.width, c.height)), c.size) << c.infoSize << ' ' << c.height;
  }
}

TEST(BmpHeader, RefusesWhatIsNotAUsableHeader) {
  EXPECT_FALSE(BmpSize(Bmp(40, 0, 480)));
  EXPECT_FALSE(BmpSize(Bmp(40, 640, 0)));
  // Only the height may be negative; a negative width has no such meaning and is refused.
  EXPECT_FALSE(BmpSize(Bmp(40, -640, 480)));
  // Negating INT32_MIN overflows an int, so it has to be caught before the sign is dropped.
  EXPECT_FALSE(BmpSize(Bmp(40, 640, INT32_MIN)));  // no positive counterpart
  EXPECT_FALSE(BmpSize(Bmp(12, 0, 5)));
  EXPECT_FALSE(BmpSize(Bmp(8, 640, 480)));  // no such info header
  Bytes notBm = Bmp(40, 640, 480);
  notBm[1] = 'A';
  EXPECT_FALSE(BmpSize(notBm));
  const Bytes full = Bmp(40, 640, 480);
  EXPECT_FALSE(BmpSize(std::span(full).first(25)));
  // The 32-bit height ends at 22 + 4 = 26, so 26 bytes suffice even though the info header claims
  // 40, and 25 do not.
  EXPECT_TRUE(BmpSize(std::span(full).first(26)));
  EXPECT_FALSE(BmpSize({}));
}

}  // namespace
}  // namespace vimbo
