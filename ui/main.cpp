// qlt-player: the desktop player for synthesizer music modules.
#include <QApplication>
#include <memory>

#include "audio/sdl_device.h"
#include "player/module_player.h"
#include "ui/exit_signals.h"
#include "ui/player_window.h"
#include "ui/window_icon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qlt-player"));
  const qlt::ExitSignals exitSignals;  // before the sound device opens
  QApplication::setWindowIcon(qlt::windowIcon());
  auto device = std::make_unique<qlt::SoundDevice>();
  device->driver = &qlt::sdlDriver();
  auto player = std::make_unique<qlt::ModulePlayer>();
  player->outputDevice = device.get();
  int status = 0;
  {
    qlt::PlayerWindow window(*player, qlt::PlayerWindow::systemOpenDialog);
    window.show();
    status = app.exec();
  }
  // Stop the feeder thread before the player goes away.
  qlt::stop(*player, 0);
  qlt::close(*player);
  return qlt::exitStatus(exitSignals, status);
}
