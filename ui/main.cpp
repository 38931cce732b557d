// qlt-player: the desktop player for synthesizer music modules.
//
//   qlt-player [FILE]      with a file, opens and plays it at once
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "audio/sdl_device.h"
#include "player/module_player.h"
#include "ui/exit_signals.h"
#include "ui/mpris.h"
#include "ui/player_window.h"
#include "ui/window_icon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qlt::PlayerWindow::nameApplication();
  // Qt has taken its own options out of the arguments by now.
  const QStringList arguments = QApplication::arguments();
  const char* const usage = "usage: qlt-player [FILE]\n";
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  // A file whose name starts with "-" is given as ./-name.
  if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1].startsWith('-'))) {
    std::fputs(usage, stderr);
    return 2;
  }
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
    qlt::MprisService mediaControls(window, *player);
    if (arguments.size() == 2) window.openPath(arguments[1]);
    status = app.exec();
  }
  // Stop the feeder thread before the player goes away.
  qlt::stop(*player, 0);
  qlt::close(*player);
  return qlt::exitStatus(exitSignals, status);
}
