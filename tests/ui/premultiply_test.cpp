/*
 * Checks premultiply on two kinds of input. The first is a one-row ARGB32 image whose pixels pair
 * a red value with an alpha; it must come back as ARGB32_Premultiplied, with red scaled by alpha
 * and rounded to nearest and alpha kept. The others are a 16-bit image and a null image, which
 * must be refused and left unchanged.
 */
#include "ui/premultiply.h"

#include <gtest/gtest.h>

namespace qlt {
namespace {

TEST(Premultiply, ScalesColoursByAlphaAndLeavesOpaquePixels) {
  struct Case {
    int colour, alpha, expected;
  };
  const Case cases[] = {
      {255, 128, 128},                 // 255 × 128 ÷ 255
      {200, 0, 0},                     // fully transparent becomes black
      {200, 254, 199},                 // 199.22
      {1, 128, 1},                     // 0.502 rounds up
      {1, 127, 0},                     // 0.498 rounds down
      {255, 1, 1},     {77, 255, 77},  // opaque: untouched
  };
  QImage image(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
  for (int i = 0; i < image.width(); ++i) {
    const Case& c = cases[i];
    // Blue is set to zero, so it must still be zero after scaling by any alpha.
    image.setPixel(i, 0, qRgba(c.colour, c.colour / 2, 0, c.alpha));
  }
  ASSERT_TRUE(premultiply(image));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < image.width(); ++i) {
    const Case& c = cases[i];
    const uint8_t* p = image.constScanLine(0) + 4 * i;  // B, G, R, A
    EXPECT_EQ(p[2], c.expected) << c.colour << " at alpha " << c.alpha;
    EXPECT_EQ(p[3], c.alpha);
    EXPECT_EQ(p[0], 0);
  }
}

TEST(Premultiply, RefusesImagesThatAreNot32BitsDeep) {
  QImage image(2, 2, QImage::Format_RGB16);
  image.fill(Qt::white);
  const QImage before = image;
  EXPECT_FALSE(premultiply(image));
  EXPECT_EQ(image, before);
  // A default-constructed QImage is null and has no pixels to convert.
  QImage none;
  EXPECT_FALSE(premultiply(none));
}

}  // namespace
}  // namespace qlt
