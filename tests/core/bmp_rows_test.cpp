// Bitmap rows read from hand-made bytes, and the canvas they are shrunk on.
#include "core/bmp_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/picture_shrink.h"

namespace vimbo {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Hexadecimal digits in pairs; blanks between them are for reading.
std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') digits += c;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

ReadBytesAt Reader(const std::vector<std::uint8_t>& file) { return ReadBytesOf(file); }

// A 4 by 3 bitmap with 8-bit run-length codes and a palette of black, red,
// green, followed by the codes given.
std::vector<std::uint8_t> Rle8(const char* codes) {
  std::vector<std::uint8_t> file =
      Hex("424d 00000000 00000000 42000000"       // "BM", size, reserved, pixels at 66
          "28000000 04000000 03000000 0100 0800"  // 40-byte header, 4 by 3, 8 bits
          "01000000 00000000 00000000 00000000"   // RLE8
          "03000000 00000000"                     // 3 colours
          "00000000 0000ff00 00ff0000");          // black, red, green
  const std::vector<std::uint8_t> tail = Hex(codes);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

std::map<int, std::vector<std::uint32_t>> Rows(const std::vector<std::uint8_t>& file,
                                               int* fromFile) {
  std::map<int, std::vector<std::uint32_t>> rows;
  const std::optional<BmpLayout> layout = ReadBmpLayout(Reader(file));
  EXPECT_TRUE(layout.has_value());
  if (!layout) return rows;
  *fromFile = ReadBmpRows(*layout, Reader(file), [&](int y, std::span<const std::uint32_t> row) {
    EXPECT_EQ(rows.count(y), 0u) << "row " << y << " twice";
    rows[y].assign(row.begin(), row.end());
  });
  return rows;
}

TEST(BmpRows, RunLengthJumpsAndEarlyEndLeaveColourZero) {
  // Row 0 (the bottom): two red; a jump of 1 across and 1 up; one green at
  // the end of row 1; end of the picture.
  int fromFile = 0;
  const auto rows = Rows(Rle8("0201 00020101 0102 0001"), &fromFile);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(2), (std::vector<std::uint32_t>{kRed, kRed, kBlack, kBlack}));
  EXPECT_EQ(rows.at(1), (std::vector<std::uint32_t>{kBlack, kBlack, kBlack, kGreen}));
  EXPECT_EQ(rows.at(0), (std::vector<std::uint32_t>(4, kBlack)));
  EXPECT_EQ(fromFile, 2);
}

TEST(BmpRows, RunLengthOverrunsAreCutAtTheRowsEnd) {
  // A run of 9 on a row of 4, a literal run of 3 (padded), then more codes
  // than rows.
  int fromFile = 0;
  const auto rows = Rows(Rle8("0901 0000 0003020102 00 0000 0402 0000 0401 0000 0402"), &fromFile);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(2), (std::vector<std::uint32_t>(4, kRed)));
  EXPECT_EQ(rows.at(1), (std::vector<std::uint32_t>{kGreen, kRed, kGreen, kBlack}));
  EXPECT_EQ(rows.at(0), (std::vector<std::uint32_t>(4, kGreen)));
  EXPECT_EQ(fromFile, 3);
}

TEST(BmpRows, HeadersThatDoNotHoldTogetherAreRefused) {
  const std::vector<std::uint8_t> good = Rle8("0001");
  ASSERT_TRUE(ReadBmpLayout(Reader(good)));
  const struct {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"RLE8 at 4 bits", 28, {4, 0}},
      {"5 bits", 28, {5, 0}},
      {"two planes", 26, {2, 0}},
      {"JPEG inside", 30, {4, 0, 0, 0}},
      {"257 colours", 46, {1, 1, 0, 0}},
      {"zero width", 18, {0, 0, 0, 0}},
      {"negative width", 18, {0xFC, 0xFF, 0xFF, 0xFF}},
      {"zero height", 22, {0, 0, 0, 0}},
      {"header of 13 bytes", 14, {13, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_FALSE(ReadBmpLayout(Reader(bad))) << c.name;
  }
  std::vector<std::uint8_t> cutPalette = good;
  cutPalette.resize(60);
  EXPECT_FALSE(ReadBmpLayout(Reader(cutPalette)));
}

TEST(BmpRows, APixelOffsetIntoTheHeadersIsNotBelieved) {
  std::vector<std::uint8_t> file = Rle8("0402 0001");
  file[10] = 20;  // pixels "at 20", inside the info header
  int fromFile = 0;
  const auto rows = Rows(file, &fromFile);
  EXPECT_EQ(rows.at(2), (std::vector<std::uint32_t>(4, kGreen)));
}

TEST(ShrinkingCanvas, EachPixelIsTheAreaItCovers) {
  // Three pixels into two: the middle one is split half and half.
  ShrinkingCanvas canvas(3, 1, 2, 1);
  canvas.AddRow(0, std::vector<std::uint32_t>{0xFF000000, 0xFF0000FF, 0xFF00FF00});
  EXPECT_EQ(canvas.Pixels(), (std::vector<std::uint32_t>{0xFF000055, 0xFF00AA55}));
  EXPECT_TRUE(canvas.Opaque());

  // Rows in any order; two rows into one.
  ShrinkingCanvas rows(1, 2, 1, 1);
  rows.AddRow(1, std::vector<std::uint32_t>{0xFF640000});
  rows.AddRow(0, std::vector<std::uint32_t>{0xFFC80000});
  EXPECT_EQ(rows.Pixels(), (std::vector<std::uint32_t>{0xFF960000}));
}

TEST(ShrinkingCanvas, TransparencyIsAveragedPremultiplied) {
  // Opaque white beside transparent red: half-covered white, no red.
  ShrinkingCanvas canvas(2, 1, 1, 1);
  canvas.AddRow(0, std::vector<std::uint32_t>{0xFFFFFFFF, 0x00FF0000});
  EXPECT_EQ(canvas.Pixels(), (std::vector<std::uint32_t>{0x80808080}));
  EXPECT_FALSE(canvas.Opaque());
  // A row never added counts as transparent black.
  ShrinkingCanvas half(1, 2, 1, 1);
  half.AddRow(0, std::vector<std::uint32_t>{0xFFFFFFFF});
  EXPECT_EQ(half.Pixels(), (std::vector<std::uint32_t>{0x80808080}));
}

}  // namespace
}  // namespace vimbo
