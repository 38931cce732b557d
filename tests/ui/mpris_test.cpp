// The desktop's media controls drive the panel through its own handlers: the indicators, the
// labels, the seek and volume bars follow each call as they follow the user's clicks. Run
// without a session bus (the calls work all the same; nothing is registered).
#include "ui/mpris.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusObjectPath>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "tests/support/module_builder.h"
#include "ui/player_window.h"

namespace qlt {
namespace {

QString writeModule(const std::string& name, int seconds) {
  return QString::fromStdString(test::writeQuarterStepModule(name, seconds));
}

struct MediaControls : ::testing::Test {
  std::unique_ptr<SoundDevice> device = std::make_unique<SoundDevice>();
  std::unique_ptr<ModulePlayer> player = std::make_unique<ModulePlayer>();
  std::unique_ptr<PlayerWindow> window;
  std::unique_ptr<MprisService> service;

  void SetUp() override {
    // A bus address that leads nowhere: the service must not reach the user's own desktop.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qlt-test-bus", 1);
    player->outputDevice = device.get();
    window = std::make_unique<PlayerWindow>(*player, [](QWidget*) { return QString(); });
    window->show();
    service = std::make_unique<MprisService>(*window, *player);
  }
  void TearDown() override {
    service.reset();
    window.reset();
    stop(*player, 0);
    qlt::close(*player);
  }

  bool shown(ControlId id) { return window->control(id)->isVisible(); }
  QString text(ControlId id) { return static_cast<QLabel*>(window->control(id))->text(); }
  QSlider* slider(ControlId id) { return static_cast<QSlider*>(window->control(id)); }
  QString track() {
    return service->metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
  }
};

TEST_F(MediaControls, WithoutABusNothingIsRegisteredAndNothingPlays) {
  EXPECT_FALSE(service->registered());
  EXPECT_EQ(service->playbackStatus(), "Stopped");
  EXPECT_EQ(track(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  service->play();  // nothing to play
  EXPECT_FALSE(shown(ControlId::PlayIndicator));
  EXPECT_EQ(service->playbackStatus(), "Stopped");
}

TEST_F(MediaControls, PauseAndPlayWorkThePauseButton) {
  window->openPath(writeModule("/mpris-pause.qlt", 20));
  EXPECT_EQ(service->playbackStatus(), "Playing");
  // Played time counts from the last step before the target: 3000 ms for 3100 ms.
  play(*player, 3100);
  service->pause();
  EXPECT_EQ(service->playbackStatus(), "Paused");
  EXPECT_TRUE(shown(ControlId::PauseIndicator));
  EXPECT_FALSE(shown(ControlId::PlayIndicator));
  EXPECT_EQ(service->positionUs(), 3000000);
  service->pause();  // already paused: stays so
  EXPECT_EQ(service->playbackStatus(), "Paused");
  service->playPause();
  EXPECT_EQ(service->playbackStatus(), "Playing");
  EXPECT_TRUE(shown(ControlId::PlayIndicator));
  EXPECT_FALSE(shown(ControlId::PauseIndicator));
  service->playPause();
  EXPECT_EQ(service->playbackStatus(), "Paused");
  service->play();
  EXPECT_EQ(service->playbackStatus(), "Playing");
  EXPECT_FALSE(window->pausedFlag);
}

// A pause left set by a stop does not turn the next pause into a resume.
TEST_F(MediaControls, PauseAfterAPausedStopAndAReplayPauses) {
  window->openPath(writeModule("/mpris-stale.qlt", 20));
  service->pause();
  service->stop();
  service->play();
  ASSERT_EQ(service->playbackStatus(), "Playing");
  service->pause();
  EXPECT_EQ(service->playbackStatus(), "Paused");
  EXPECT_TRUE(shown(ControlId::PauseIndicator));
}

TEST_F(MediaControls, StopWorksTheStopButtonAndPlayOpensTheFileAgain) {
  window->openPath(writeModule("/mpris-stop.qlt", 20));
  play(*player, 5000);
  service->stop();
  EXPECT_EQ(service->playbackStatus(), "Stopped");
  EXPECT_TRUE(shown(ControlId::StopIndicator));
  EXPECT_FALSE(shown(ControlId::PlayIndicator));
  EXPECT_EQ(text(ControlId::ElapsedTimeLabel), "00:00");
  EXPECT_EQ(service->positionUs(), 0);
  // The stopped module is still the track, with its title and length.
  const QVariantMap stopped = service->metadata();
  EXPECT_EQ(stopped.value("xesam:title").toString(), "mpris-stop.qlt");
  EXPECT_EQ(stopped.value("mpris:length").toLongLong(), 19750000);
  service->play();
  EXPECT_EQ(service->playbackStatus(), "Playing");
  EXPECT_TRUE(shown(ControlId::PlayIndicator));
  EXPECT_FALSE(shown(ControlId::StopIndicator));
  EXPECT_EQ(text(ControlId::TitleLabel), "mpris-stop.qlt");
  EXPECT_EQ(currentTimeMs(*player), 0);
}

// As a release of the seek bar: to its whole second, the played time counting from the step
// before it.
TEST_F(MediaControls, SeekingMovesTheSeekBarAndPlaysFromThere) {
  window->openPath(writeModule("/mpris-seek.qlt", 60));
  const QString id = track();
  EXPECT_TRUE(service->setPosition(id, 7600000));
  EXPECT_EQ(slider(ControlId::SeekBar)->value(), 7);
  EXPECT_EQ(currentTimeMs(*player), 6750);
  EXPECT_TRUE(service->seek(10000000));  // 16.75 s: the bar's 16
  EXPECT_EQ(slider(ControlId::SeekBar)->value(), 16);
  EXPECT_EQ(currentTimeMs(*player), 15750);
  EXPECT_TRUE(service->seek(-100000000));  // before the start: the start
  EXPECT_EQ(currentTimeMs(*player), 0);
  struct Ignored {
    const char* why;
    QString track;
    int64_t us;
  };
  const Ignored ignored[] = {{"another track", "/org/qlt/track/other", 5000000},
                             {"before the start", id, -1},
                             {"past the end", id, 59750001}};
  for (const Ignored& c : ignored) {
    play(*player, 3000);
    EXPECT_FALSE(service->setPosition(c.track, c.us)) << c.why;
    EXPECT_EQ(currentTimeMs(*player), 2750) << c.why;
  }
  EXPECT_FALSE(service->seek(60000000)) << "past the end";
  EXPECT_EQ(currentTimeMs(*player), 2750);
}

TEST_F(MediaControls, VolumeIsTheVolumeBarInHundredths) {
  window->openPath(writeModule("/mpris-volume.qlt", 20));
  service->setVolume(0.4);
  EXPECT_EQ(slider(ControlId::VolumeBar)->value(), 40);
  EXPECT_FLOAT_EQ(player->audio.outputScale.load(), 0.4f * 32768.0f);
  EXPECT_DOUBLE_EQ(service->volume(), 0.4);
  service->setVolume(1.7);
  EXPECT_EQ(slider(ControlId::VolumeBar)->value(), 100);
  service->setVolume(-0.5);
  EXPECT_EQ(slider(ControlId::VolumeBar)->value(), 0);
}

TEST_F(MediaControls, OpenUriOpensLocalFilesOnlyAndEachIsANewTrack) {
  window->openPath(writeModule("/mpris-first.qlt", 20));
  const QString first = track();
  const QString second = writeModule("/mpris second.qlt", 20);
  service->openUri(QUrl::fromLocalFile(second).toString());
  EXPECT_EQ(text(ControlId::TitleLabel), "mpris second.qlt");
  EXPECT_TRUE(shown(ControlId::PlayIndicator));
  EXPECT_EQ(service->metadata().value("xesam:title").toString(), "mpris second.qlt");
  EXPECT_NE(track(), first);
  service->openUri("https://example.org/x.qlt");
  EXPECT_EQ(text(ControlId::TitleLabel), "mpris second.qlt");
}

// Without a desktop to take them first, the keys reach the panel: they work its buttons and,
// typing no character, leave it open.
TEST_F(MediaControls, MediaKeysOverThePanelWorkItsButtons) {
  window->openPath(writeModule("/mpris-keys.qlt", 20));
  struct Press {
    Qt::Key key;
    const char* status;
    ControlId lit;
  };
  const Press presses[] = {{Qt::Key_MediaTogglePlayPause, "Paused", ControlId::PauseIndicator},
                           {Qt::Key_MediaTogglePlayPause, "Playing", ControlId::PlayIndicator},
                           {Qt::Key_MediaPause, "Paused", ControlId::PauseIndicator},
                           {Qt::Key_MediaPlay, "Playing", ControlId::PlayIndicator},
                           {Qt::Key_MediaStop, "Stopped", ControlId::StopIndicator},
                           {Qt::Key_MediaPlay, "Playing", ControlId::PlayIndicator}};
  for (const Press& p : presses) {
    QKeyEvent press(QEvent::KeyPress, p.key, Qt::NoModifier);
    QApplication::sendEvent(window->control(ControlId::SeekBar), &press);
    EXPECT_EQ(service->playbackStatus(), p.status) << p.key;
    EXPECT_TRUE(shown(p.lit)) << p.key;
  }
  EXPECT_TRUE(window->isVisible());
}

// A file that does not open is no track and does not play.
TEST_F(MediaControls, AFailedOpenIsNoTrack) {
  service->openUri(QUrl::fromLocalFile("/nonexistent/mpris.qlt").toString());
  EXPECT_EQ(service->playbackStatus(), "Stopped");
  EXPECT_EQ(track(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

}  // namespace
}  // namespace qlt
