#include "core/picture_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace vimbo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutLe(Bytes& b, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes Gif(const char* signature, std::uint16_t width, std::uint16_t height) {
  Bytes b(13, 0);
  for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(signature[i]);
  PutLe(b, 6, width, 2);
  PutLe(b, 8, height, 2);
  return b;
}

// A bitmap file header and an info header of the given size.
Bytes Bmp(std::uint32_t infoSize, std::int32_t width, std::int32_t height) {
  Bytes b(14 + 124, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 14, infoSize, 4);
  if (infoSize == 12) {
    PutLe(b, 18, static_cast<std::uint32_t>(width), 2);
    PutLe(b, 20, static_cast<std::uint32_t>(height), 2);
  } else {
    PutLe(b, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(b, 22, static_cast<std::uint32_t>(height), 4);
  }
  return b;
}

TEST(GifHeader, LogicalScreenSize) {
  EXPECT_EQ(GifScreenSize(Gif("GIF89a", 640, 480)), (PixelSize{640, 480}));
  EXPECT_EQ(GifScreenSize(Gif("GIF87a", 1, 65535)), (PixelSize{1, 65535}));
}

TEST(GifHeader, RefusesWhatIsNotAUsableHeader) {
  EXPECT_FALSE(GifScreenSize(Gif("GIF89a", 0, 480)));
  EXPECT_FALSE(GifScreenSize(Gif("GIF89a", 640, 0)));
  EXPECT_FALSE(GifScreenSize(Gif("GIF88a", 640, 480)));
  EXPECT_FALSE(GifScreenSize(Gif("gif89a", 640, 480)));
  const Bytes full = Gif("GIF89a", 640, 480);
  EXPECT_FALSE(GifScreenSize(std::span(full).first(9)));
  EXPECT_FALSE(GifScreenSize({}));
}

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
  EXPECT_FALSE(BmpSize(Bmp(40, -640, 480)));
  EXPECT_FALSE(BmpSize(Bmp(40, 640, INT32_MIN)));  // no positive counterpart
  EXPECT_FALSE(BmpSize(Bmp(12, 0, 5)));
  EXPECT_FALSE(BmpSize(Bmp(8, 640, 480)));  // no such info header
  Bytes notBm = Bmp(40, 640, 480);
  notBm[1] = 'A';
  EXPECT_FALSE(BmpSize(notBm));
  const Bytes full = Bmp(40, 640, 480);
  EXPECT_FALSE(BmpSize(std::span(full).first(25)));
  EXPECT_TRUE(BmpSize(std::span(full).first(26)));
  EXPECT_FALSE(BmpSize({}));
}

}  // namespace
}  // namespace vimbo
