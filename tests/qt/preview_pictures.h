// Bitmaps, GIFs and JPEGs of every kind the previews read, written byte by
// byte (bitmaps), through giflib's encoder (GIFs) or libjpeg's (JPEGs), for
// the preview tests and the preview benchmark.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <vector>

namespace pictures {

// Pixels as palette indices (for 1, 4 and 8 bits and GIF) or as colours.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<QRgb> palette;
  std::vector<std::uint8_t> indices;  // width * height, row by row from the top
  std::vector<QRgb> colours;          // width * height, row by row from the top
};

// Indices in runs and steps over a palette of the given size.
Picture Indexed(int width, int height, int paletteSize);
// Gradients with fine detail; alpha falls from left to right when asked.
Picture Coloured(int width, int height, bool withAlpha = false);

struct BmpKind {
  int headerSize = 40;  // 12, 16, 40, 52, 56, 64, 108 or 124
  int bits = 24;
  int compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  bool topDown = false;
  // Red, green, blue, alpha masks for 16 and 32 bits with bit fields, or
  // in headers that carry them.
  std::array<std::uint32_t, 4> masks{};
  // 0: the palette's own size.
  int coloursUsed = 0;
};

QByteArray Bmp(const Picture& picture, const BmpKind& kind);

struct GifFrame {
  int left = 0;
  int top = 0;
  bool interlaced = false;
  bool localPalette = false;
  int transparent = -1;  // the transparent index, -1 for none
};

// A GIF of the picture's indices; frames after the first repeat its pixels
// with the indices turned round, so a decoder that shows a later frame is
// seen. The screen is at least the picture's size at the frame's place.
QByteArray Gif(const Picture& picture, int screenWidth, int screenHeight, int background,
               const std::vector<GifFrame>& frames);

// One scan of a JPEG: the components it codes (indices into the frame),
// its band of coefficients and its successive approximation.
struct JpegScan {
  std::vector<int> components;
  int first = 0, last = 0;
  int high = 0, low = 0;
};

enum class JpegSpace { kGrey, kYCbCr, kAdobeRgb, kAdobeCmyk, kYcck };

struct JpegKind {
  JpegSpace space = JpegSpace::kYCbCr;
  // Horizontal and vertical sampling of each component; empty: all 1 by 1.
  std::vector<std::pair<int, int>> sampling{};
  int restartInterval = 0;  // in units of blocks; 0 for none
  bool progressive = true;
  // The scans of a progressive JPEG; empty: libjpeg's usual progression.
  std::vector<JpegScan> scans{};
  int quality = 90;
};

// The image as a JPEG of that kind. CMYK and YCCK store the image's red,
// green and blue as the first three channels, as Adobe does (inverted ink),
// and a black channel that varies across the picture.
QByteArray Jpeg(const QImage& image, const JpegKind& kind);

// The JPEG decoded by libjpeg at an eighth of its size, colours converted as
// the toolkit converts them (CMYK: each colour times black).
QImage JpegEighth(const QByteArray& jpeg);

}  // namespace pictures
