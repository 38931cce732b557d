// How the panel looks: its shape without a compositor and the level bars' colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QProgressBar>
#include <cstdlib>
#include <memory>

#include "ui/embedded_assets.h"
#include "ui/player_window.h"

namespace qlt {
namespace {

struct PanelLook : ::testing::Test {
  ModulePlayer player;
  std::unique_ptr<PlayerWindow> window;

  void SetUp() override {
    window = std::make_unique<PlayerWindow>(player, [](QWidget*) { return QString(); });
    window->show();
  }

  void setBar(int id, int value) {
    static_cast<QProgressBar*>(window->control(id))->setValue(value);
  }
  QImage shot() { return window->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// Each colour channel within `tolerance` of the expected one.
void expectColour(QRgb seen, QColor expected, int tolerance, const char* what) {
  EXPECT_NEAR(qRed(seen), expected.red(), tolerance) << what;
  EXPECT_NEAR(qGreen(seen), expected.green(), tolerance) << what;
  EXPECT_NEAR(qBlue(seen), expected.blue(), tolerance) << what;
}

// The mask keeps the pixels of the skin at least half opaque: its faint outer ring, which
// would show as a dark halo without a compositor, lies outside.
TEST_F(PanelLook, TheShapeKeepsTheSkinsPixelsAtLeastHalfOpaque) {
  // The skin decoded by Qt's own reader, not by the program's.
  const QImage skin = QImage::fromData(qlt_skin_png, static_cast<int>(qlt_skin_png_size))
                          .convertToFormat(QImage::Format_ARGB32);
  const QImage mask = window->shapeMask();
  ASSERT_EQ(mask.size(), skin.size());
  int faint = 0, kept = 0, wrong = 0;
  for (int y = 0; y < skin.height(); ++y) {
    for (int x = 0; x < skin.width(); ++x) {
      const int alpha = qAlpha(skin.pixel(x, y));
      const bool inside = mask.pixelIndex(x, y) == 1;
      if (alpha > 0 && alpha < 32) faint += !inside;
      kept += inside;
      wrong += inside != (alpha >= 128);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(faint, 3000) << "the faint ring is left out";
  EXPECT_GT(kept, 849 * 250);
}

// Colour by height: a quiet bar shows green at the top of its fill, a full one red; the fill
// goes up from the bar's bottom in proportion to the level.
TEST_F(PanelLook, LevelBarsAreColouredByHeight) {
  const QColor green(46, 204, 120), amber(232, 200, 70), red(250, 84, 64), trough(18, 20, 23);
  // Channel 0's bar: x 405..414, y 65..134, 70 pixels; 20 % fills its lowest 14 rows.
  setBar(6, 20);
  setBar(7, 100);
  const QImage image = shot();
  expectColour(image.pixel(409, 134), green, 6, "bottom of the quiet bar");
  // The fill's top row, y 121, has its centre 13.5 pixels up: 0.193 of the length, which lies
  // 0.297 of the way from green to amber.
  const auto mix = [](QColor a, QColor b, double f) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
  };
  expectColour(image.pixel(409, 121), mix(green, amber, 0.297), 6, "top of the quiet bar");
  expectColour(image.pixel(409, 120), trough, 2, "above the quiet bar's fill");
  // The full bar: its top row, 69.5 pixels up (0.993), is 0.98 of the way from amber to red.
  expectColour(image.pixel(424, 65), mix(amber, red, 0.98), 6, "top of the full bar");
  expectColour(image.pixel(424, 134), green, 6, "bottom of the full bar");
}

// The master bars end where the skin's well ends: below it the skin shows.
TEST_F(PanelLook, TheMasterBarsStayInsideTheirWell) {
  const QImage& skin = window->skin();
  // The well's floor is one flat dark colour, give or take the smoothing of its edge; its rim
  // below is much darker.
  const QRgb well = skin.pixel(752, 100);
  const auto inWell = [&](int y) {
    const QRgb p = skin.pixel(752, y);
    return std::abs(qRed(p) - qRed(well)) <= 4 && std::abs(qGreen(p) - qGreen(well)) <= 4 &&
           std::abs(qBlue(p) - qBlue(well)) <= 4;
  };
  int bottom = 100;
  while (inWell(bottom + 1)) ++bottom;
  ASSERT_GT(bottom, 140);
  setBar(4, 100);
  setBar(5, 100);
  const QImage image = shot();
  for (int x : {740, 752, 764, 770, 794}) {
    EXPECT_NE(image.pixel(x, bottom), skin.pixel(x, bottom)) << x << " the bar reaches the floor";
    for (int y = bottom + 1; y < 160; ++y) {
      EXPECT_EQ(image.pixel(x, y), skin.pixel(x, y)) << x << "," << y << " the skin shows";
    }
  }
}

}  // namespace
}  // namespace qlt
