#include "ui/window_icon.h"

#include <gtest/gtest.h>

#include <QImage>

namespace qlt {
namespace {

// The icon's drawing: a rounded tile inset 12 px on a transparent 256 px square, with a white
// play symbol whose left edge runs at x = 64 from y = 78 to 178.
constexpr int kIconSize = 256;

TEST(WindowIcon, IsTheFullSizeDrawingWithItsTransparentCornersAndPlaySymbol) {
  const QIcon icon = windowIcon();
  ASSERT_FALSE(icon.isNull());
  ASSERT_TRUE(icon.availableSizes().contains(QSize(kIconSize, kIconSize)));
  const QImage image = icon.pixmap(QSize(kIconSize, kIconSize)).toImage();
  ASSERT_EQ(image.size(), QSize(kIconSize, kIconSize));
  for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
    EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
  const QRgb play = image.pixel(90, 128);  // inside the play symbol
  EXPECT_EQ(qAlpha(play), 255);
  EXPECT_GE(qRed(play), 230);
  EXPECT_GE(qGreen(play), 230);
  EXPECT_GE(qBlue(play), 230);
  const QRgb well = image.pixel(128, 60);  // the dark recess above the symbols
  EXPECT_EQ(qAlpha(well), 255);
  EXPECT_LE(qRed(well), 40);
}

}  // namespace
}  // namespace qlt
