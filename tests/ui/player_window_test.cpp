#include "ui/player_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QTest>
#include <cstdio>
#include <memory>

#include "tests/support/module_builder.h"
#include "ui/controls.h"
#include "ui/embedded_assets.h"

namespace qlt {
namespace {

using test::writeQuarterStepModule;

struct Window : ::testing::Test {
  std::unique_ptr<SoundDevice> device = std::make_unique<SoundDevice>();
  std::unique_ptr<ModulePlayer> player = std::make_unique<ModulePlayer>();
  QString chosen;  // what the fake dialog returns
  int dialogCalls = 0;
  std::unique_ptr<PlayerWindow> window;

  void SetUp() override {
    player->outputDevice = device.get();
    window = std::make_unique<PlayerWindow>(*player, [this](QWidget*) {
      ++dialogCalls;
      return chosen;
    });
    window->show();
  }
  void TearDown() override {
    window.reset();
    stop(*player, 0);
    close(*player);
  }

  QWidget* control(int id) { return window->control(id); }
  QString text(int id) { return static_cast<QLabel*>(control(id))->text(); }
  QSlider* slider(int id) { return static_cast<QSlider*>(control(id)); }
  int bar(int id) { return static_cast<QProgressBar*>(control(id))->value(); }
  void click(int id) { QTest::mouseClick(control(id), Qt::LeftButton); }
  bool shown(int id) { return control(id)->isVisible(); }
  DisplayLabel* title() { return static_cast<DisplayLabel*>(control(30)); }

  // Pretends the player is at `nowMs` of a song of `lengthMs`.
  void fakePosition(int32_t nowMs, int32_t length, PlayState state = PlayState::Playing) {
    player->opened = true;
    player->playState = state;
    player->playedSamples = static_cast<int32_t>(int64_t{nowMs} * 441 / 10);
    player->lengthMs = length;
  }
};

TEST_F(Window, ControlsStandWhereTheLayoutPutsThem) {
  struct Place {
    int id, x, y, w, h;
  };
  const Place places[] = {{31, 759, 35, 47, 18},  {34, 115, 164, 6, 11},  {36, 114, 166, 6, 7},
                          {38, 114, 166, 6, 7},   {0, 105, 12, 57, 57},   {2, 201, 12, 55, 57},
                          {1, 295, 12, 57, 57},   {4, 740, 60, 25, 100},  {5, 770, 60, 25, 100},
                          {6, 405, 65, 10, 70},   {21, 630, 65, 10, 70},  {26, 600, 164, 55, 10},
                          {27, 123, 164, 50, 10}, {28, 680, 55, 50, 105}, {29, 105, 203, 560, 20},
                          {22, 70, 192, 741, 2},  {30, 190, 161, 390, 16}};
  for (const Place& p : places) {
    ASSERT_NE(control(p.id), nullptr) << p.id;
    EXPECT_EQ(control(p.id)->geometry(), QRect(p.x, p.y, p.w, p.h)) << p.id;
  }
  EXPECT_EQ(window->size(), QSize(849, 290));
  EXPECT_EQ(window->windowTitle(), "Alpha Window");
}

TEST_F(Window, StartsWithItsInitialState) {
  EXPECT_FALSE(shown(34));
  EXPECT_FALSE(shown(36));
  EXPECT_FALSE(shown(38));
  EXPECT_EQ(text(30), "qlt mediaplayer");
  EXPECT_EQ(text(26), "");
  EXPECT_EQ(text(27), "");
  EXPECT_EQ(slider(28)->value(), 100);
  EXPECT_EQ(slider(29)->value(), 0);
  EXPECT_EQ(slider(29)->maximum(), 100);
  for (int id = 4; id <= 21; ++id) EXPECT_EQ(bar(id), 0) << id;
  for (int id : {26, 27, 30}) {
    const QFontInfo font(control(id)->font());
    EXPECT_EQ(font.family(), "DSEG14 Classic") << id;
    EXPECT_EQ(control(id)->font().pointSize(), 10) << id;
  }
}

TEST_F(Window, TheGrabShowsThePanelOpaqueAndItsSurroundSeeThrough) {
  const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(849, 290));
  EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shot.pixel(848, 289)), 0);
  EXPECT_EQ(qAlpha(shot.pixel(0, 145)), 0);
  EXPECT_EQ(qAlpha(shot.pixel(424, 100)), 255);
  EXPECT_EQ(qAlpha(shot.pixel(60, 260)), 255);
  // The buttons' faces are painted over the skin.
  EXPECT_EQ(qAlpha(shot.pixel(133, 40)), 255);
  const QRgb face = shot.pixel(110, 20);
  EXPECT_GT(qGray(face), 150) << "the open button's key is light";
}

TEST_F(Window, OpeningAModuleShowsPlayAndItsNameAndPlays) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-open.qlt", 20));
  click(0);
  EXPECT_EQ(dialogCalls, 1);
  EXPECT_TRUE(shown(34));
  EXPECT_FALSE(shown(36));
  EXPECT_FALSE(shown(38));
  EXPECT_TRUE(shown(30));
  EXPECT_EQ(text(30), "window-open.qlt");
  EXPECT_TRUE(isPlaying(*player));
  EXPECT_FALSE(window->pausedFlag);
  EXPECT_TRUE(static_cast<MarqueeLine*>(control(22))->running());
  EXPECT_EQ(title()->textColour(), QColor(247, 247, 247));
  EXPECT_EQ(title()->backgroundColour(), QColor(0, 0, 0));  // see-through
}

TEST_F(Window, ACancelledDialogClosesTheModuleAndShowsAnEmptyTitle) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-cancel.qlt", 20));
  click(0);
  chosen.clear();
  click(0);
  EXPECT_FALSE(player->opened.load());
  EXPECT_FALSE(isPlaying(*player));
  EXPECT_TRUE(shown(34));
  EXPECT_EQ(text(30), "");
}

TEST_F(Window, PauseAndResumeFollowTheStateTable) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-pause.qlt", 20));
  click(0);
  // Played time counts from the last step before the target: 3000 ms for 3100 ms.
  play(*player, 3100);
  ASSERT_EQ(currentTimeMs(*player), 3000);
  click(2);  // pause
  EXPECT_TRUE(window->pausedFlag);
  EXPECT_TRUE(shown(36));
  EXPECT_FALSE(shown(34));
  EXPECT_EQ(window->pausePositionMs, 3000);
  // The 1 ms fade stops the player at its next render.
  std::vector<float> frames(2 * 100);
  render(*player, frames.data(), 100, false);
  EXPECT_FALSE(isPlaying(*player));
  click(2);  // resume
  EXPECT_FALSE(window->pausedFlag);
  EXPECT_TRUE(shown(34));
  EXPECT_FALSE(shown(36));
  EXPECT_TRUE(isPlaying(*player));
  // Resumed from 3000 ms, whose last step before it lies at 2750 ms.
  EXPECT_EQ(currentTimeMs(*player), 2750);
}

TEST_F(Window, AnyOtherLeftButtonReleaseClearsThePauseState) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-release.qlt", 20));
  click(0);
  click(2);
  ASSERT_TRUE(window->pausedFlag);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(400, 260));
  EXPECT_FALSE(window->pausedFlag);
  EXPECT_TRUE(shown(36));  // the indicators stay
}

TEST_F(Window, StopShowsTheStopIndicatorAndClosesThePlayer) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-stop.qlt", 20));
  click(0);
  click(2);  // paused: the pause indicator stays shown after the stop
  click(1);
  EXPECT_TRUE(shown(38));
  EXPECT_FALSE(shown(34));
  EXPECT_TRUE(shown(36));
  EXPECT_FALSE(player->opened.load());
  EXPECT_EQ(text(27), "00:00");
  EXPECT_EQ(slider(29)->value(), 0);
  EXPECT_EQ(window->pausePositionMs, 0);
  EXPECT_EQ(text(30), "window-stop.qlt");
  EXPECT_EQ(title()->textColour(), QColor(247, 247, 247));
  EXPECT_EQ(title()->backgroundColour(), QColor(0, 0, 0));
  // A closed player does not play again until a module is chosen.
  click(2);
  click(2);
  EXPECT_FALSE(isPlaying(*player));
  // Opening hides whichever of the pause and stop indicators is shown and shows play.
  click(2);
  ASSERT_TRUE(shown(36) && shown(38));
  click(0);
  EXPECT_TRUE(shown(34));
  EXPECT_FALSE(shown(36));
  EXPECT_FALSE(shown(38));
  EXPECT_TRUE(isPlaying(*player));
}

TEST_F(Window, VolumeBarSetsTheOutputGain) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-volume.qlt", 20));
  click(0);
  slider(28)->setValue(25);
  EXPECT_FLOAT_EQ(player->audio.outputScale.load(), 0.25f * 32768.0f);
  // The bar counts upward: a press near its bottom end turns the volume down.
  QTest::mouseClick(slider(28), Qt::LeftButton, {}, QPoint(25, 100));
  EXPECT_LT(slider(28)->value(), 10);
  EXPECT_FLOAT_EQ(player->audio.outputScale.load(),
                  static_cast<float>(slider(28)->value() / 100.0) * 32768.0f);
}

TEST_F(Window, DisplayShowsMinutesAndSecondsAndTheSeekRange) {
  struct Case {
    int32_t now, length;
    const char *elapsed, *total;
    int seekMax, seekValue;
  };
  const Case cases[] = {
      {5250, 61500, "00:05", "(01:01)", 61, 5},
      {0, 600000, "00:00", "(10:00)", 600, 0},
      {6000000, 6012000, "100:00", "(100:12)", 6012, 6000},
      {599999, 3600000, "09:59", "(60:00)", 3600, 599},
  };
  for (const Case& c : cases) {
    fakePosition(c.now, c.length);
    window->displayUpdate();
    EXPECT_EQ(text(27), c.elapsed) << c.now;
    EXPECT_EQ(text(26), c.total) << c.length;
    EXPECT_EQ(slider(29)->maximum(), c.seekMax) << c.length;
    EXPECT_EQ(slider(29)->value(), c.seekValue) << c.now;
  }
  player->opened = false;
}

TEST_F(Window, LevelBarsRoundHalfToEvenAndStopAtTheirMaximum) {
  fakePosition(1000, 60000);
  // (0 + 1.875) ÷ 15 = 0.125 → 12.5 → 12; a channel at 0.25 + 0 → 2.5 → 2; 0.375 → 3.75 → 4.
  player->channelMeters[0][0] = 1.875f;
  player->channelMeters[0][1] = 0.0f;
  player->channelMeters[1][0] = 0.25f;
  player->channelMeters[2][1] = 0.375f;
  player->channelMeters[3][0] = 20.0f;
  window->displayUpdate();
  EXPECT_EQ(window->mainLevelLeft, 0.125f + 20.0f / 15.0f + 0.25f / 15.0f);
  EXPECT_EQ(bar(6 + 1), 2);
  EXPECT_EQ(bar(6 + 2), 4);
  EXPECT_EQ(bar(6 + 3), 100);
  EXPECT_EQ(bar(6 + 0), 19);  // 1.875 × 10 = 18.75
  for (auto& channel : player->channelMeters) channel[0] = channel[1] = 0.0f;
  window->mainLevelLeft = 1.875f;
  window->mainLevelRight = 0.0f;
  window->displayUpdate();
  EXPECT_EQ(bar(4), 12);
  // Silent channels: the held values fall by a factor of 15 each tick.
  window->displayUpdate();
  EXPECT_EQ(window->mainLevelLeft, 0.125f / 15.0f);
  EXPECT_EQ(bar(4), 1);
  player->opened = false;
}

TEST_F(Window, AfterTheEndTheLabelsFreezeAndTheBarsDrop) {
  fakePosition(30000, 60000);
  player->channelMeters[5][0] = 0.5f;
  window->displayUpdate();
  ASSERT_EQ(text(27), "00:30");
  ASSERT_EQ(bar(6 + 5), 5);
  fakePosition(31000, 60000, PlayState::Ended);
  window->displayUpdate();
  EXPECT_EQ(text(27), "00:30");
  EXPECT_EQ(slider(29)->value(), 30);
  for (int id = 4; id <= 21; ++id) EXPECT_EQ(bar(id), 0) << id;
  player->opened = false;
}

// Presses go to whatever lies under the point: the seek bar covers x 105..664 and y 203..222,
// so its hit box's right and bottom edges lie on the panel itself.
TEST_F(Window, TheSeekHitBoxCountsItsEdges) {
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{105, 203, true},  {665, 223, true},  {105, 223, true},  {665, 203, true},
                        {665, 210, true},  {400, 223, true},  {400, 210, true},  {104, 210, false},
                        {666, 210, false}, {300, 202, false}, {300, 224, false}, {400, 260, false}};
  for (const Case& c : cases) {
    window->seekDragging = false;
    QWidget* under = window->childAt(c.x, c.y);
    if (!under) under = window.get();
    QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(window.get(), QPoint(c.x, c.y)));
    EXPECT_EQ(window->seekDragging, c.inside) << c.x << "," << c.y;
    window->seekDragging = false;  // no seek on the release
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(window.get(), QPoint(c.x, c.y)));
  }
  window->seekDragging = false;
  window->leftButtonDown(QPoint(-1, -1));  // the pointer outside the panel
  EXPECT_FALSE(window->seekDragging);
}

TEST_F(Window, ReleasingAfterDraggingTheSeekBarPlaysFromItsWholeSeconds) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-seek.qlt", 60));
  click(0);
  window->displayUpdate();
  ASSERT_EQ(slider(29)->maximum(), 59);  // the last step lies at 59.75 s
  QTest::mousePress(slider(29), Qt::LeftButton, {}, QPoint(0, 10));  // (105, 213) on the panel
  EXPECT_TRUE(window->seekDragging);
  QTest::mouseMove(slider(29), QPoint(300, 10));
  const int seconds = slider(29)->value();
  ASSERT_GT(seconds, 10);
  window->displayUpdate();  // while dragging, the display leaves the bar's value alone
  EXPECT_EQ(slider(29)->value(), seconds);
  QTest::mouseRelease(slider(29), Qt::LeftButton, {}, QPoint(300, 10));
  EXPECT_FALSE(window->seekDragging);
  EXPECT_TRUE(isPlaying(*player));
  // Played from the bar's whole seconds; the played time counts from the step before them.
  EXPECT_EQ(currentTimeMs(*player), seconds * 1000 - 250);
}

// A press soon after a release reaches the bar as a double click; it still seeks.
TEST_F(Window, AQuickSecondPressOnTheSeekBarSeeksToo) {
  chosen = QString::fromStdString(writeQuarterStepModule("/window-reseek.qlt", 60));
  click(0);
  window->displayUpdate();
  QTest::mouseDClick(slider(29), Qt::LeftButton, {}, QPoint(400, 10));
  EXPECT_TRUE(window->seekDragging);
  const int seconds = slider(29)->value();
  ASSERT_GT(seconds, 10);
  QTest::mouseRelease(slider(29), Qt::LeftButton, {}, QPoint(400, 10));
  EXPECT_FALSE(window->seekDragging);
  EXPECT_EQ(currentTimeMs(*player), seconds * 1000 - 250);
}

TEST_F(Window, APressOnThePanelDragsItWhileControlsKeepTheirClicks) {
  const QPoint start = window->pos();
  QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(400, 260));
  QTest::mouseMove(window.get(), QPoint(450, 270));
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(450, 270));
  EXPECT_EQ(window->pos(), start + QPoint(50, 10));
  // A press on a button is the button's: it does not move the panel.
  chosen = QString::fromStdString(writeQuarterStepModule("/window-drag.qlt", 20));
  const QPoint before = window->pos();
  click(0);
  EXPECT_EQ(dialogCalls, 1);
  EXPECT_EQ(window->pos(), before);
}

// The dialog opens where the demo song is: beside the program, or else in a cache folder to
// which the demo carried inside the program is written.
TEST_F(Window, TheDialogOpensWhereTheDemoIs) {
  std::string pattern = ::testing::TempDir() + "/qlt-cache-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string cache = pattern;
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const QString folder = PlayerWindow::demoFolder();
  unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(folder.startsWith(QString::fromStdString(cache))) << folder.toStdString();
  QFile demo(folder + "/demo.qlt");
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  EXPECT_EQ(demo.readAll(), QByteArray(reinterpret_cast<const char*>(qlt_demo_qlt),
                                       static_cast<qsizetype>(qlt_demo_qlt_size)));
  // And the player opens it.
  chosen = folder + "/demo.qlt";
  click(0);
  EXPECT_TRUE(isPlaying(*player));
}

TEST_F(Window, ATypedCharacterOrTheCloseImageEndsTheProgram) {
  QTest::keyClick(window.get(), Qt::Key_A);
  EXPECT_FALSE(window->isVisible());
  window->show();
  QTest::keyClick(window.get(), Qt::Key_Left);  // no character
  EXPECT_TRUE(window->isVisible());
  click(31);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace qlt
