// The desktop's media controls: the player answers on the session bus as
// org.mpris.MediaPlayer2.qlt (object /org/mpris/MediaPlayer2), so media keys and the desktop's
// player applets can play, pause, stop, seek and open files, and show the title and position.
//
// Every call goes through the window's own handlers (a button's control event, the seek bar's
// release, the volume bar's value, openPath), so the panel's indicators and labels follow just
// as when the user works the panel. Changes of state are found by a light poll and announced
// with org.freedesktop.DBus.Properties.PropertiesChanged.
//
// The keyboard's play, pause, play/pause and stop keys pressed over the panel do the same (with
// no desktop to take them first, they reach the focused window), with or without a bus.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <cstdint>

#include "player/module_player.h"

namespace qlt {

class PlayerWindow;

class MprisService : public QObject {
 public:
  // Registers on the session bus as org.mpris.MediaPlayer2.qlt or, when another player holds
  // that name, as that name with ".instance" and the process id. Without a bus the player goes
  // on quietly without media controls; a name the bus refuses is reported in one line on
  // stderr. The media keys over the panel work either way.
  MprisService(PlayerWindow& window, ModulePlayer& player);
  ~MprisService() override;
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  bool registered() const { return registered_; }

  // The root interface.
  void raise();
  void quit();

  // The player interface. Play and pause act as the pause button does; play after a stop (or
  // at the end of the module) opens the same file again as the open button would.
  void play();
  void pause();
  void playPause();
  void stop();
  // Moves by `offsetUs` microseconds from the current position, as a release of the seek bar
  // there would; before 0 is 0, past the end does nothing (there is no next track). True when
  // it moved.
  bool seek(int64_t offsetUs);
  // Moves to `positionUs` when `trackId` is the current track and the position lies in it;
  // true when it moved.
  bool setPosition(const QString& trackId, int64_t positionUs);
  // Opens and plays a local file named by a file: URI; other schemes are ignored.
  void openUri(const QString& uri);

  QString playbackStatus() const;  // "Playing", "Paused" or "Stopped"
  QVariantMap metadata() const;
  int64_t positionUs() const;
  double volume() const;  // 0…1, the volume bar's value ÷ 100
  void setVolume(double volume);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void poll();
  QString trackId() const;
  void seekToMs(int64_t ms);

  PlayerWindow& window_;
  ModulePlayer& player_;
  QTimer poll_;
  bool registered_ = false;
  QString serviceName_;  // the name taken on the bus
  // What was last announced, to tell what changed.
  QString lastStatus_;
  QVariantMap lastMetadata_;
  double lastVolume_ = -1.0;
  // The track's number grows with every new file, so a client can tell one from the next.
  mutable QString lastPath_;
  mutable int trackNumber_ = 0;
  mutable int32_t lastLengthMs_ = 0;
};

}  // namespace qlt
