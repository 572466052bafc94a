/*
 * Checks that ReadAnyPictureHeader recognises a picture by its bytes and finds its stored size and
 * orientation, using files built in memory by the byte helpers. Tables pair such files with the
 * header expected, or with the fault when they are damaged, cut short or no picture at all. For
 * the window's formats the answer must equal that of ReadPictureHeader on the same bytes, and the
 * PNG, WebP and JPEG XL readers are also tried on each other's files. CountingSource counts the
 * reads, so a reader that fetches picture data it does not need fails.
 */
#include "core/web_picture_header.h"

#include <gtest/gtest.h>

#include <string>

#include "core/jxl_header.h"
#include "core/png_header.h"
#include "core/webp_header.h"
#include "heif_bytes.h"
#include "picture_bytes.h"
#include "picture_corpus.h"
#include "web_picture_bytes.h"

namespace vimbo {
namespace {

namespace pb = picture_bytes;
using Bytes = std::vector<std::uint8_t>;
using Kind = HeaderFault::Kind;

// Appends to its own copy of the first part, so a caller's array stays as it was.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The Exif body of a WebP chunk: the TIFF structure, with or without the
// mark a JPEG's segment has.
Bytes WebpExif(int orientation, bool bigEndian, bool mark) {
  Bytes body = pb::ExifBody(orientation, bigEndian);
  // The mark is "Exif" and two zero bytes, 6 in all, in front of the TIFF structure.
  if (!mark) body.erase(body.begin(), body.begin() + 6);
  return body;
}

// A source that counts its reads.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : inner_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Counts calls whatever their length or result, since the tests limit round trips to the
    // source and not bytes.
    ++reads;
    return inner_.ReadAt(offset, into);
  }
  int reads = 0;

 private:
  MemorySource inner_;
};

struct SizeCase {
  std::string name;
  Bytes bytes;
  PictureFormat format;
  // The sides as the file writes them, before any turn is applied.
  PixelSize stored;
  // Numbered as in Exif, 1 to 8, with 1 for a picture that needs no turning.
  int orientation;
};

TEST(WebPictureHeader, ReadsSizeAndOrientationOfEachKind) {
  // The Exif chunk is always written, and flag only decides whether the VP8X chunk announces it.
  // That makes it possible to build a file whose chunk must be ignored.
  const auto extendedWithExif = [](int orientation, bool bigEndian, bool mark, bool flag) {
    return pb::Riff({pb::Vp8xChunk(300, 200, flag ? pb::kVp8xExif : 0),
                     pb::Vp8Chunk(300, 200),
                     {"EXIF", WebpExif(orientation, bigEndian, mark)}});
  };
  // Lossy WebP sides have 14 bits, so 0xC000 | 400 is written as 49552 and read as 400. In an
  // extended WebP the canvas counts, not the 1 by 1 frame inside. The ICCP chunk of 20001 bytes is
  // followed by a padding byte; a reader that forgets it looks for the next chunk one byte too
  // early and misses the Exif. JPEG XL ratio 7 means 2:1, so the width of 1 handed in gives way to
  // 2 * (2^30 - 1) = 0x7FFFFFFE.
  const std::vector<SizeCase> cases = {
      {"PNG RGB", pb::Png(3, 2), PictureFormat::kPng, {3, 2}, 1},
      {"PNG of the largest sides", pb::WithPngSize(pb::Png(1, 1), 0x7FFFFFFF, 0x7FFFFFFF),
       PictureFormat::kPng, {0x7FFFFFFF, 0x7FFFFFFF}, 1},
      {"PNG grey of 1 bit", pb::Png(9, 1, {.colorType = 0, .depth = 1}), PictureFormat::kPng,
       {9, 1}, 1},
      {"PNG palette", pb::Png(5, 7, {.colorType = 3, .depth = 4}), PictureFormat::kPng, {5, 7}, 1},
      {"APNG: the canvas", pb::Png(20, 10, {.animated = true}), PictureFormat::kPng, {20, 10}, 1},
      {"WebP lossy", pb::Riff({pb::Vp8Chunk(400, 301)}), PictureFormat::kWebp, {400, 301}, 1},
      // The top two bits of each side scale the picture up; they are no
      // part of its size.
      {"WebP lossy with scaling bits", pb::Riff({pb::Vp8Chunk(0xC000 | 400, 0x4000 | 301)}),
       PictureFormat::kWebp, {400, 301}, 1},
      {"WebP lossless", pb::Riff({pb::Vp8lChunk(16384, 1)}), PictureFormat::kWebp, {16384, 1}, 1},
      {"WebP extended", pb::Riff({pb::Vp8xChunk(1 << 24, 1, 0), pb::Vp8lChunk(1, 1)}),
       PictureFormat::kWebp, {1 << 24, 1}, 1},
      {"WebP animation: the canvas",
       pb::Riff({pb::Vp8xChunk(500, 90, pb::kVp8xAnimation), {"ANIM", Bytes(6, 0)}}),
       PictureFormat::kWebp, {500, 90}, 1},
      {"WebP Exif little-endian", extendedWithExif(6, false, false, true), PictureFormat::kWebp,
       {300, 200}, 6},
      {"WebP Exif big-endian behind its mark", extendedWithExif(8, true, true, true),
       PictureFormat::kWebp, {300, 200}, 8},
      {"WebP Exif mirrored", extendedWithExif(2, false, false, true), PictureFormat::kWebp,
       {300, 200}, 2},
      // Decoders look for the chunk only when the flags announce it.
      {"WebP Exif chunk the flags do not name", extendedWithExif(6, false, false, false),
       PictureFormat::kWebp, {300, 200}, 1},
      {"WebP whose flags name Exif it lacks",
       pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif), pb::Vp8Chunk(30, 20)}),
       PictureFormat::kWebp, {30, 20}, 1},
      {"WebP Exif after a large odd chunk",
       pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif), {"ICCP", Bytes(20001, 7)},
                 pb::Vp8Chunk(30, 20), {"EXIF", WebpExif(5, false, false)}}),
       PictureFormat::kWebp, {30, 20}, 5},
      {"JPEG XL in 8-pixel units", pb::JxlCodestream(256, 8), PictureFormat::kJxl, {256, 8}, 1},
      {"JPEG XL of 9-bit sides", pb::JxlCodestream(511, 3), PictureFormat::kJxl, {511, 3}, 1},
      {"JPEG XL of 30-bit sides", pb::JxlCodestream(5, 1 << 30), PictureFormat::kJxl,
       {5, 1 << 30}, 1},
      {"JPEG XL of 2:1 at the largest height", pb::JxlCodestream(1, (1 << 30) - 1, {.ratio = 7}),
       PictureFormat::kJxl, {0x7FFFFFFE, (1 << 30) - 1}, 1},
      {"JPEG XL of 16:9", pb::JxlCodestream(1920, 1080), PictureFormat::kJxl, {1920, 1080}, 1},
      // The ratio's width is rounded down: 12/10 of 7 is 8.4.
      {"JPEG XL of 12:10 rounded", pb::JxlCodestream(8, 7), PictureFormat::kJxl, {8, 7}, 1},
      {"JPEG XL written out", pb::JxlCodestream(200, 100, {.ratio = 0}), PictureFormat::kJxl,
       {200, 100}, 1},
      {"JPEG XL all default", pb::JxlCodestream(33, 17, {.allDefault = true}),
       PictureFormat::kJxl, {33, 17}, 1},
      {"JPEG XL turned", pb::JxlCodestream(33, 17, {.orientation = 6}), PictureFormat::kJxl,
       {33, 17}, 6},
      {"JPEG XL transposed", pb::JxlCodestream(33, 17, {.orientation = 5}), PictureFormat::kJxl,
       {33, 17}, 5},
      {"JPEG XL upside down", pb::JxlCodestream(33, 17, {.orientation = 3}), PictureFormat::kJxl,
       {33, 17}, 3},
      {"JPEG XL container, one box",
       pb::JxlContainer({pb::Box("jxlc", pb::JxlCodestream(70, 50, {.orientation = 8}))}),
       PictureFormat::kJxl, {70, 50}, 8},
      {"JPEG XL container, parts split in the size header",
       [] {
         const Bytes cs = pb::JxlCodestream(1000, 3000, {.orientation = 7});
         // The codestream's mark takes 2 bytes, so the first part holds just one byte of the size
         // header. The size can be found only by joining both parts.
         const Bytes head(cs.begin(), cs.begin() + 3), rest(cs.begin() + 3, cs.end());
         // Each jxlp box begins with a 4-byte number for its part, and the top bit marks the last
         // one: 0x80, 0, 0, 1 is part 1 and the end. The Exif and jxll boxes have to be stepped
         // over, and the orientation of 7 comes from the codestream.
         return pb::JxlContainer({pb::Box("Exif", Bytes(40, 1)),
                                  pb::Box("jxlp", Cat({0, 0, 0, 0}, head)),
                                  pb::Box("jxll", {5}),
                                  pb::Box("jxlp", Cat({0x80, 0, 0, 1}, rest))});
       }(),
       PictureFormat::kJxl, {1000, 3000}, 7},
      {"JPEG XL container, a box of 64-bit size",
       [] {
         const Bytes cs = pb::JxlCodestream(64, 64);
         // The size includes the box's own 16-byte header. Only the lowest of its eight bytes is
         // filled in below, so header and codestream together must stay under 256 bytes.
         const auto size = static_cast<std::uint8_t>(16 + cs.size());
         // A 32-bit size of 1 says that the real size follows the box name as 64 bits.
         return pb::JxlContainer(
             {Cat({0, 0, 0, 1, 'j', 'x', 'l', 'c', 0, 0, 0, 0, 0, 0, 0, size}, cs)});
       }(),
       PictureFormat::kJxl, {64, 64}, 1},
      {"JPEG XL container, a last box to the end",
       pb::JxlContainer({Cat({0, 0, 0, 0, 'j', 'x', 'l', 'c'}, pb::JxlCodestream(12, 34))}),
       PictureFormat::kJxl, {12, 34}, 1},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.bytes);
    HeaderFault fault;
    const std::optional<PictureHeader> header = ReadAnyPictureHeader(source, &fault);
    ASSERT_TRUE(header.has_value()) << static_cast<int>(fault.kind);
    EXPECT_EQ(header->format, c.format);
    // Compares the stored sides and not Upright(), so a reader that swapped them itself would fail
    // here for the turned pictures.
    EXPECT_EQ(header->stored, c.stored);
    EXPECT_EQ(header->orientation, c.orientation);
    // A success must leave no refusal behind, not even one from a format that was tried first.
    EXPECT_EQ(fault.kind, Kind::kNone);
  }
}

TEST(WebPictureHeader, QuarterTurnsSwapTheSides) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // Orientations 5 to 8 contain a quarter turn, so 30 by 20 becomes 20 by 30. Those from 1 to 4
    // only mirror or turn by half, which keeps the sides in place.
    const PixelSize expected = orientation >= 5 ? PixelSize{20, 30} : PixelSize{30, 20};
    const Bytes webp = pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif),
                                 pb::Vp8Chunk(30, 20),
                                 {"EXIF", WebpExif(orientation, false, false)}});
    MemorySource webpSource(webp);
    EXPECT_EQ(ReadAnyPictureHeader(webpSource)->Upright(), expected);
    // JPEG XL keeps the orientation in its codestream and WebP in an Exif chunk, but the eight
    // numbers mean the same and must swap the sides alike.
    const Bytes jxl = pb::JxlCodestream(30, 20, {.orientation = orientation});
    MemorySource jxlSource(jxl);
    EXPECT_EQ(ReadAnyPictureHeader(jxlSource)->Upright(), expected);
  }
}

struct RefusalCase {
  std::string name;
  Bytes bytes;
  Kind kind;
  // A refusal still names the format once the bytes have shown it; kJpeg is expected where they
  // match none.
  PictureFormat format;
};

TEST(WebPictureHeader, RefusesWithAReason) {
  const Bytes png = pb::Png(4, 4);
  // Works on a copy, so the files below stay whole for the other cases. at() throws on an offset
  // outside the file instead of writing past its end.
  auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
  };
  // The RIFF header takes 12 bytes and the chunk header 8, so the frame starts at byte 20. The
  // lowest bit there is set for a frame that is no key frame, and the start code lies at 23 to 25;
  // hence the offsets 20 and 24 in the cases.
  const Bytes lossy = pb::Riff({pb::Vp8Chunk(40, 30)});
  // 1:3 is none of the format's fixed ratios, so both sides are written out with at least 13 bits
  // each. With their prefixes that makes 34 bits or more behind the 2-byte mark, and a cut at 4
  // bytes falls within them.
  const Bytes jxl = pb::JxlCodestream(1000, 3000);
  // The RIFF size still counts the Exif chunk after a cut, which makes the file cut short. In the
  // size test a file that lacks the announced chunk is accepted, because its RIFF size ends where
  // the file does.
  const Bytes exifWebp = pb::Riff({pb::Vp8xChunk(30, 20, pb::kVp8xExif),
                                   pb::Vp8Chunk(30, 20),
                                   {"EXIF", WebpExif(6, false, false)}});
  // In a PNG the first chunk's name is at byte 12, its data at 16 to 28 and its checksum at 29 to
  // 32, so a cut at 30 ends within the checksum. The canvas of 2^16 by 2^16 has sides that fit
  // their 24 bits, but its product is one more than the 2^32 - 1 allowed. The cut at 12 + 20 + 8 +
  // 3 counts the signature box, the file type box, a box header and 3 bytes of codestream.
  const std::vector<RefusalCase> cases = {
      {"PNG cut in its signature", pb::Cut(png, 5), Kind::kCutShort, PictureFormat::kPng},
      {"PNG cut in IHDR", pb::Cut(png, 30), Kind::kCutShort, PictureFormat::kPng},
      {"PNG whose IHDR checksum fails", changed(png, 29, png[29] ^ 1), Kind::kDamaged,
       PictureFormat::kPng},
      {"PNG with another chunk first",
       [&] {
         // Turns the name IHDR into IDDR. The checksum covers the name and no longer fits either,
         // so this file has two faults of one kind. The short file in the next case ends before
         // its checksum, where only the name can make it kDamaged and not kCutShort.
         Bytes b = changed(png, 12, 'I');
         return changed(b, 13, 'D');
       }(),
       Kind::kDamaged, PictureFormat::kPng},
      {"short PNG with another chunk first", pb::Cut(changed(changed(png, 12, 'i'), 13, 'T'), 20),
       Kind::kDamaged, PictureFormat::kPng},
      {"PNG of RGB in 4 bits", pb::Png(4, 4, {.colorType = 2, .depth = 4}), Kind::kDamaged,
       PictureFormat::kPng},
      {"PNG of a width beyond 2^31-1", pb::WithPngSize(png, 0x80000000u, 1), Kind::kDamaged,
       PictureFormat::kPng},
      {"PNG of zero height", pb::WithPngSize(png, 4, 0), Kind::kDamaged, PictureFormat::kPng},
      {"WebP cut before its first chunk", pb::Cut(lossy, 16), Kind::kCutShort,
       PictureFormat::kWebp},
      {"WebP cut in its frame header", pb::Cut(lossy, 25), Kind::kCutShort, PictureFormat::kWebp},
      {"WebP lossy that is no key frame", changed(lossy, 20, lossy[20] | 1), Kind::kDamaged,
       PictureFormat::kWebp},
      {"WebP lossy without start code", changed(lossy, 24, 0x02), Kind::kDamaged,
       PictureFormat::kWebp},
      {"WebP lossy of zero width", pb::Riff({pb::Vp8Chunk(0xC000, 30)}), Kind::kDamaged,
       PictureFormat::kWebp},
      {"WebP lossless of a later version",
       [] {
         Bytes b = pb::Riff({pb::Vp8lChunk(4, 4)});
         // The version takes the top three bits of this byte, the last of the four that hold the
         // sides, so 0x20 turns version 0 into 1.
         b[24] |= 0x20;
         return b;
       }(),
       Kind::kDamaged, PictureFormat::kWebp},
      {"WebP lossless without signature", changed(pb::Riff({pb::Vp8lChunk(4, 4)}), 20, 0x2E),
       Kind::kDamaged, PictureFormat::kWebp},
      // Shown turned once whole: no size until then.
      {"WebP cut before its Exif chunk", pb::Cut(exifWebp, exifWebp.size() - 40), Kind::kCutShort,
       PictureFormat::kWebp},
      {"WebP cut within its Exif chunk", pb::Cut(exifWebp, exifWebp.size() - 10), Kind::kCutShort,
       PictureFormat::kWebp},
      {"WebP canvas of 2^32 pixels", pb::Riff({pb::Vp8xChunk(1 << 16, 1 << 16, 0)}), Kind::kDamaged,
       PictureFormat::kWebp},
      {"WebP of an unknown first chunk", pb::Riff({{"ALPH", Bytes(10, 0)}}), Kind::kDamaged,
       PictureFormat::kWebp},
      {"WebP whose chunk outgrows the RIFF size", changed(lossy, 4, 20), Kind::kDamaged,
       PictureFormat::kWebp},
      {"JPEG XL cut in its size header", pb::Cut(jxl, 4), Kind::kCutShort, PictureFormat::kJxl},
      {"JPEG XL mark alone", pb::Cut(jxl, 2), Kind::kCutShort, PictureFormat::kJxl},
      {"JPEG XL of a width beyond 2^31-1", pb::JxlCodestream(1, 1 << 30, {.ratio = 7}),
       Kind::kDamaged, PictureFormat::kJxl},
      {"JPEG XL container cut in its signature", pb::Cut(pb::JxlContainer({}), 10), Kind::kCutShort,
       PictureFormat::kJxl},
      {"JPEG XL container without codestream", pb::JxlContainer({pb::Box("Exif", Bytes(8, 0))}),
       Kind::kCutShort, PictureFormat::kJxl},
      {"JPEG XL container cut in its codestream box",
       pb::Cut(pb::JxlContainer({pb::Box("jxlc", jxl)}), 12 + 20 + 8 + 3), Kind::kCutShort,
       PictureFormat::kJxl},
      {"JPEG XL container holding no codestream in its box",
       pb::JxlContainer({pb::Box("jxlc", {0xFF, 0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}),
       Kind::kDamaged, PictureFormat::kJxl},
      {"JPEG XL container with a box smaller than its header",
       pb::JxlContainer({Bytes{0, 0, 0, 4, 'j', 'x', 'l', 'c'}}), Kind::kDamaged,
       PictureFormat::kJxl},
      {"JPEG XL container with two whole codestreams",
       pb::JxlContainer({pb::Box("jxlc", {0xFF, 0x0A}), pb::Box("jxlc", jxl)}), Kind::kDamaged,
       PictureFormat::kJxl},
      {"text", pb::FromText("RIFF, PNG or JXL?"), Kind::kNotAPicture, PictureFormat::kJpeg},
      {"RIFF of another kind", pb::FromText("RIFF\x04\0\0\0WAVEfmt "), Kind::kNotAPicture,
       PictureFormat::kJpeg},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.bytes);
    HeaderFault fault;
    // An EXPECT is enough here, as nothing dereferences the result and the remaining cases can
    // still run.
    EXPECT_FALSE(ReadAnyPictureHeader(source, &fault).has_value());
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.format, c.format);
  }
}

// The window's formats come out exactly as their own reader gives them,
// refusals included.
TEST(WebPictureHeader, WindowFormatsAsTheirOwnReaderReadsThem) {
  for (const pb::NamedPicture& p : pb::SampleAndMutatedPictures()) {
    SCOPED_TRACE(p.name);
    // Each reader gets a source of its own, so neither depends on what the other has read.
    MemorySource own(p.bytes), any(p.bytes);
    HeaderFault ownFault, anyFault;
    const std::optional<PictureHeader> expected = ReadPictureHeader(own, &ownFault);
    const std::optional<PictureHeader> header = ReadAnyPictureHeader(any, &anyFault);
    // Must stop the test on a mismatch, since the branch below dereferences both headers after
    // looking at only one.
    ASSERT_EQ(header.has_value(), expected.has_value());
    if (header) {
      EXPECT_EQ(header->format, expected->format);
      EXPECT_EQ(header->stored, expected->stored);
      EXPECT_EQ(header->orientation, expected->orientation);
    } else {
      EXPECT_EQ(anyFault.kind, ownFault.kind);
      EXPECT_EQ(anyFault.format, ownFault.format);
    }
  }
}

TEST(WebPictureHeader, ReadsAFileOnceWhereItsHeaderLies) {
  const Bytes bigPng = pb::Png(300, 300);
  const std::vector<std::pair<std::string, Bytes>> oneBlock = {
      {"PNG", bigPng},
      {"WebP", pb::Riff({pb::Vp8Chunk(4000, 3000), {"XMP ", Bytes(10000, 0)}})},
      {"JPEG XL container",
       pb::JxlContainer({pb::Box("jxlc", Cat(pb::JxlCodestream(5, 5), Bytes(10000, 0)))})},
      {"JPEG", Cat(pb::Jpeg(64, 48), Bytes(5000, 0))},
  };
  for (const auto& [name, bytes] : oneBlock) {
    SCOPED_TRACE(name);
    // A file that fits into one block would be read in a single call anyway and prove nothing.
    ASSERT_GT(bytes.size(), kHeaderBlockBytes);
    CountingSource source(bytes);
    EXPECT_TRUE(ReadAnyPictureHeader(source).has_value());
    // Recognising the format and reading its header have to share the first block; a second fetch
    // of the same bytes would make this 2.
    EXPECT_EQ(source.reads, 1);
  }
  // An Exif chunk behind 40 MB of frames: a read for the chunk headers
  // passed over, none for what they hold.
  std::vector<pb::RiffChunk> chunks = {pb::Vp8xChunk(64, 64, pb::kVp8xExif | pb::kVp8xAnimation)};
  for (int i = 0; i < 40; ++i) chunks.push_back({"ANMF", Bytes(1 << 20, 0)});
  chunks.push_back({"EXIF", WebpExif(6, false, false)});
  const Bytes webp = pb::Riff(chunks);
  CountingSource source(webp);
  const std::optional<PictureHeader> header = ReadAnyPictureHeader(source);
  ASSERT_TRUE(header.has_value());
  // Shows that the reader really got to the chunk at the end, since giving up early would also
  // keep the count of reads low.
  EXPECT_EQ(header->orientation, 6);
  // One read for the first block, one for each of the 40 frames passed over and two for the Exif
  // chunk. It is an upper bound, so fewer are welcome, while fetching the frames block by block
  // would go far beyond it.
  EXPECT_LE(source.reads, 1 + 40 + 2);
}

// Each reader on its own knows only its format.
TEST(WebPictureHeader, EachReaderTakesOnlyItsFormat) {
  const Bytes png = pb::Png(2, 2), webp = pb::Riff({pb::Vp8lChunk(2, 2)});
  const Bytes jxl = pb::JxlCodestream(2, 2);
  for (const Bytes* bytes : {&png, &webp, &jxl}) {
    MemorySource a(*bytes), b(*bytes), c(*bytes);
    HeaderFault fa, fb, fc;
    // Each has_value() adds 0 or 1, so the sum is the number of readers that accepted the file.
    const int taken = ReadPngHeader(a, &fa).has_value() + ReadWebpHeader(b, &fb).has_value() +
                      ReadJxlHeader(c, &fc).has_value();
    EXPECT_EQ(taken, 1);
    // The other two must say that the file is not theirs, and not that it is damaged, as a wrong
    // signature is no fault in a picture of another format.
    EXPECT_EQ((fa.kind == Kind::kNotAPicture) + (fb.kind == Kind::kNotAPicture) +
                  (fc.kind == Kind::kNotAPicture),
              2);
  }
}

std::optional<PictureHeader> ReadAny(const pb::Bytes& bytes, HeaderFault* fault) {
  MemorySource source(bytes);
  return ReadAnyPictureHeader(source, fault);
}

TEST(WebPictureHeader, TheFormatComesFromTheBytes) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"34\"></svg>";
  struct Case {
    const char* name;
    pb::Bytes bytes;
    // Empty for bytes that are no picture; the size is then not looked at.
    std::optional<PictureFormat> format;
    PixelSize size;
  };
  // The AVIF is stored as 90 by 60 and its irot of 1 is a quarter turn, so it stands as 60 by 90.
  // The HEIF case names no size and gets the helper's own. The video has the same kind of
  // container as those two and differs in its brands, so the container alone must not be enough.
  const Case cases[] = {
      {"AVIF",
       heif_bytes::Heif({.primary = {.width = 90, .height = 60, .irot = 1}}),
       PictureFormat::kAvif,
       {60, 90}},
      {"HEIF",
       heif_bytes::Heif({.major = "heic", .compatible = {"mif1"}}),
       PictureFormat::kHeif,
       {640, 480}},
      {"SVG", pb::FromText(svg), PictureFormat::kSvg, {12, 34}},
      {"JPEG", pb::Jpeg(20, 10), PictureFormat::kJpeg, {20, 10}},
      {"a video", heif_bytes::Heif({.major = "isom", .compatible = {"mp41"}}), std::nullopt, {}},
      {"text", pb::FromText("width=\"1\" height=\"1\""), std::nullopt, {}},
      {"nothing", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    HeaderFault fault;
    const std::optional<PictureHeader> header = ReadAny(c.bytes, &fault);
    if (!c.format) {
      EXPECT_FALSE(header) << c.name;
      EXPECT_EQ(fault.kind, Kind::kNotAPicture) << c.name;
      continue;
    }
    ASSERT_TRUE(header) << c.name << ": " << fault.reason;
    EXPECT_EQ(header->format, *c.format) << c.name;
    EXPECT_EQ(header->Upright(), c.size) << c.name;
  }
  HeaderFault fault;
  // This text has two faults, the missing namespace and a width in em. The namespace is the one
  // reported, and the SVG reader's reason must come through unchanged.
  EXPECT_FALSE(ReadAny(pb::FromText("<svg width=\"1em\"/>"), &fault));
  EXPECT_EQ(fault.reason, "the svg element is not in the SVG namespace");
}

}  // namespace
}  // namespace vimbo
