// The program's icon: the design's 16-colour picture at 32 pixels, and the
// same picture drawn anew at the sizes that menus, trays and scaled screens
// ask for.
#include "platform/qt/desktop/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <set>

namespace {

const std::set<QRgb> kSixteenColours = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

QImage Rendering(int size) {
  return vimbo::qt::AppIcon()
      .pixmap(QSize(size, size), 1.0)
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

TEST(AppIcon, HoldsEverySizeFrom16To256) {
  const QList<QSize> sizes = vimbo::qt::AppIcon().availableSizes();
  EXPECT_EQ(
      sizes,
      (QList<QSize>{
          {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
}

TEST(AppIcon, At32PixelsItIsThe16ColourPicture) {
  const QImage icon = Rendering(32);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = icon.pixel(x, y);
      EXPECT_TRUE(qAlpha(pixel) == 0 || kSixteenColours.count(pixel)) << x << "," << y;
    }
  }
  EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0);  // the panel's cut corner
  EXPECT_EQ(icon.pixel(2, 1), 0xFF000000u);
  EXPECT_EQ(icon.pixel(6, 7), 0xFFFF0000u);   // the red track
  EXPECT_EQ(icon.pixel(21, 7), 0xFFFFFFFFu);  // its thumb
  EXPECT_EQ(icon.pixel(6, 15), 0xFF00FF00u);
  EXPECT_EQ(icon.pixel(6, 23), 0xFF0000FFu);
}

TEST(AppIcon, LargerSizesAreDrawnAnewNotEnlarged) {
  for (int size : {64, 256}) {
    const QImage icon = Rendering(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    // The panel's round corner has edge pixels between clear and solid,
    // which enlarged pixels never have.
    int partly = 0;
    for (int y = 0; y < size / 8; ++y) {
      for (int x = 0; x < size / 8; ++x) {
        const int alpha = qAlpha(icon.pixel(x, y));
        partly += alpha > 0 && alpha < 255;
      }
    }
    EXPECT_GT(partly, 0) << size;
    const int s = size / 32;
    EXPECT_EQ(icon.pixel(6 * s, 7 * s), 0xFFFF0000u) << size;
  }
}

TEST(AppIcon, AScaledScreenGetsTheLargerRendering) {
  for (const qreal scale : {1.25, 1.5, 2.0}) {
    const QPixmap pixmap = vimbo::qt::AppIcon().pixmap(QSize(32, 32), scale);
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(32, 32)) << scale;
    EXPECT_GE(pixmap.width(), qRound(32 * scale)) << scale;
  }
}

}  // namespace
