// SIGINT and SIGTERM end a playing player as the program ends it: the event loop quits, the
// audio output closes, and the process dies of the signal. Each case runs in a child process
// (a death test), with SDL's dummy audio driver and Qt's offscreen platform.
#include "ui/exit_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "audio/sdl_device.h"
#include "player/module_player.h"
#include "tests/support/module_builder.h"
#include "ui/player_window.h"

namespace qlt {
namespace {

// How the child ends when something other than the signal ended it.
constexpr int kDidNotPlay = 3;
constexpr int kSignalIgnored = 4;
constexpr int kAudioStillOpen = 5;
constexpr int kSignalDelayMs = 300;  // the module is playing by then
constexpr int kPatienceMs = 2000;    // the longest a quit on a signal may take

// Opens a module through the window, plays it on the sound device, sends `number` to this
// process once the event loop runs, and ends the way qlt-player ends.
[[noreturn]] void playThenSignal(const std::string& path, int number) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int argc = 1;
  char name[] = "exit-signals-test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const ExitSignals exitSignals;
  SoundDevice device;
  device.driver = &sdlDriver();
  ModulePlayer player;
  player.outputDevice = &device;
  int status = 0;
  {
    PlayerWindow window(player, [&path](QWidget*) { return QString::fromStdString(path); });
    window.show();
    window.controlEvent(ControlId::OpenButton);
    if (!player.audio.deviceOpen || player.playState != PlayState::Playing) std::_Exit(kDidNotPlay);
    QTimer::singleShot(kSignalDelayMs, [number] { ::kill(::getpid(), number); });
    QTimer::singleShot(kSignalDelayMs + kPatienceMs, [] { std::_Exit(kSignalIgnored); });
    status = app.exec();
  }
  stop(player, 0);
  close(player);
  if (player.audio.deviceOpen) std::_Exit(kAudioStillOpen);
  std::exit(exitStatus(exitSignals, status));
}

TEST(ExitSignals, ASignalEndsAPlayingPlayerAndTheProcessDiesOfIt) {
  const std::string path = test::writeQuarterStepModule("/exit-signals.qlt", 20);
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    EXPECT_EXIT(playThenSignal(path, number), ::testing::KilledBySignal(number), "");
  }
}

}  // namespace
}  // namespace qlt
