#include "ui/window_icon.h"

#include <gtest/gtest.h>

#include <QImage>

namespace qlt {
namespace {

// The window manager reads every size of the icon from one window property, sent in one X
// request without the big-requests extension: at most 65535 four-byte units, each size taking
// a width, a height and one unit per pixel.
constexpr long kMaxRequestUnits = 65535;

TEST(WindowIcon, OffersTheDrawnSizesWithinOneXRequest) {
  const QIcon icon = windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> expected = {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                                 QSize(128, 128)};
  EXPECT_EQ(icon.availableSizes(), expected);
  long units = 0;
  for (const QSize size : icon.availableSizes()) units += 2 + long{size.width()} * size.height();
  EXPECT_LE(units, kMaxRequestUnits);
}

// The drawing on its 256-unit grid: a rounded tile inset 12 units leaves the corners
// transparent (to within the scaling's ringing at 16 px); the play symbol covers (90, 128); the
// dark recess lies at (128, 60).
constexpr int kClearAlpha = 8;

TEST(WindowIcon, EverySizeShowsTheDrawing) {
  const QIcon icon = windowIcon();
  for (const QSize size : icon.availableSizes()) {
    const QImage image = icon.pixmap(size).toImage();
    ASSERT_EQ(image.size(), size);
    const int n = size.width();
    const auto at = [&](int x, int y) { return image.pixel(x * n / 256, y * n / 256); };
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(n - 1, 0), QPoint(0, n - 1), QPoint(n - 1, n - 1)})
      EXPECT_LE(qAlpha(image.pixel(corner)), kClearAlpha)
          << n << " px at " << corner.x() << "," << corner.y();
    const QRgb play = at(90, 128);
    EXPECT_EQ(qAlpha(play), 255) << n << " px";
    EXPECT_GE(qGray(play), 200) << n << " px";
    const QRgb well = at(128, 60);
    EXPECT_EQ(qAlpha(well), 255) << n << " px";
    EXPECT_LE(qGray(well), 48) << n << " px";
  }
}

}  // namespace
}  // namespace qlt
