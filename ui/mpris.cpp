#include "ui/mpris.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSlider>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/mpris_adaptors.h"
#include "ui/player_window.h"

namespace qlt {

namespace {

const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.qlt");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The track id clients get when no module is loaded.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// How often the window's state is compared with what was last announced, ms.
constexpr int kPollMs = 200;
constexpr int64_t kMicrosecondsPerMs = 1000;
constexpr int kMsPerSecond = 1000;
// The volume bar runs from 0 to this.
constexpr double kVolumeBarMaximum = 100.0;

bool shown(const PlayerWindow& window, ControlId id) {
  const QWidget* widget = window.control(id);
  return widget && !widget->isHidden();
}

}  // namespace

MprisService::MprisService(PlayerWindow& window, ModulePlayer& player)
    : window_(window), player_(player) {
  qApp->installEventFilter(this);
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // No session bus (a console, a service): the player simply has no media controls.
  if (!bus.isConnected()) return;
  if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return;
  // A second player takes a name of its own, as the media controls' convention allows.
  QString name = kServiceName;
  if (bus.interface()->isServiceRegistered(name)) {
    name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
  }
  if (!bus.registerService(name)) {
    std::fprintf(stderr, "qlt-player: %s: cannot take the name on the session bus\n",
                 name.toLocal8Bit().constData());
    bus.unregisterObject(kObjectPath);
    return;
  }
  registered_ = true;
  serviceName_ = name;
  lastStatus_ = playbackStatus();
  lastMetadata_ = metadata();
  lastVolume_ = volume();
  QObject::connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
  poll_.start(kPollMs);
}

MprisService::~MprisService() {
  qApp->removeEventFilter(this);
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(serviceName_);
  bus.unregisterObject(kObjectPath);
}

void MprisService::raise() {
  window_.show();
  window_.raise();
  window_.activateWindow();
}

// As the panel's close image does.
void MprisService::quit() { window_.controlEvent(ControlId::CloseImage); }

// Paused: the pause indicator is lit and the pause button would resume. Playing: the module
// sounds. Anything else (nothing open, stopped, a failed open, the module's end) is Stopped.
QString MprisService::playbackStatus() const {
  if (!player_.opened.load()) return QStringLiteral("Stopped");
  if (window_.pausedFlag && shown(window_, ControlId::PauseIndicator)) {
    return QStringLiteral("Paused");
  }
  return isPlaying(player_) ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

void MprisService::play() {
  const QString status = playbackStatus();
  if (status == QLatin1String("Paused")) {
    window_.controlEvent(ControlId::PauseButton);
  } else if (status == QLatin1String("Stopped") && !window_.modulePath.isEmpty()) {
    window_.openPath(window_.modulePath);
  }
  poll();
}

void MprisService::pause() {
  if (playbackStatus() != QLatin1String("Playing")) return;
  // Playing with the flag still set (a pause, then a stop and a new start): the button must
  // pause, as it does after any release elsewhere on the panel.
  window_.pausedFlag = false;
  window_.controlEvent(ControlId::PauseButton);
  poll();
}

void MprisService::playPause() {
  if (playbackStatus() == QLatin1String("Playing")) {
    pause();
  } else {
    play();
  }
}

// A module that is open (playing, paused or at its end) is stopped as the stop button does.
void MprisService::stop() {
  if (!player_.opened.load()) return;
  // Closing forgets the length; the stopped module stays the track, with its length.
  lastLengthMs_ = lengthMs(player_);
  window_.controlEvent(ControlId::StopButton);
  poll();
}

// As a drag of the seek bar released at `ms` (to its step, the whole second): the module
// plays on from there.
void MprisService::seekToMs(int64_t ms) {
  auto* bar = static_cast<QSlider*>(window_.control(ControlId::SeekBar));
  const int lengthSeconds = lengthMs(player_) / kMsPerSecond;
  bar->setMaximum(std::max(bar->maximum(), lengthSeconds));
  bar->setValue(static_cast<int>(ms / kMsPerSecond));
  window_.seekDragging = true;
  window_.leftButtonUp(false);
  poll();
}

bool MprisService::seek(int64_t offsetUs) {
  if (!player_.opened.load()) return false;
  const int64_t target = std::max<int64_t>(0, (positionUs() + offsetUs) / kMicrosecondsPerMs);
  if (target > lengthMs(player_)) return false;
  seekToMs(target);
  return true;
}

bool MprisService::setPosition(const QString& trackId, int64_t positionUs) {
  if (!player_.opened.load() || trackId != this->trackId()) return false;
  if (positionUs < 0 || positionUs > lengthMs(player_) * kMicrosecondsPerMs) return false;
  seekToMs(positionUs / kMicrosecondsPerMs);
  return true;
}

void MprisService::openUri(const QString& uri) {
  const QUrl url(uri);
  if (!url.isLocalFile()) return;
  window_.openPath(url.toLocalFile());
  poll();
}

// Each new file is a new track.
QString MprisService::trackId() const {
  const QString& path = window_.modulePath;
  if (path.isEmpty()) return kNoTrack;
  if (path != lastPath_) {
    lastPath_ = path;
    ++trackNumber_;
  }
  return QStringLiteral("/org/qlt/track/") + QString::number(trackNumber_);
}

// A module is loaded when one is open, or was until the stop button closed it; a file that
// failed to open shows no indicator and is no track.
QVariantMap MprisService::metadata() const {
  const bool loaded = player_.opened.load() || shown(window_, ControlId::StopIndicator);
  if (window_.modulePath.isEmpty() || !loaded) {
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
  }
  if (player_.opened.load()) lastLengthMs_ = lengthMs(player_);
  return {
      {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))},
      {QStringLiteral("xesam:title"), QFileInfo(window_.modulePath).fileName()},
      {QStringLiteral("mpris:length"),
       QVariant::fromValue(static_cast<qlonglong>(lastLengthMs_ * kMicrosecondsPerMs))},
  };
}

int64_t MprisService::positionUs() const {
  if (!player_.opened.load()) return 0;
  const QString status = playbackStatus();
  const int64_t ms =
      status == QLatin1String("Paused") ? window_.pausePositionMs : currentTimeMs(player_);
  return ms * kMicrosecondsPerMs;
}

double MprisService::volume() const {
  const auto* bar = static_cast<const QSlider*>(window_.control(ControlId::VolumeBar));
  return bar->value() / kVolumeBarMaximum;
}

// As the user setting the volume bar: its control event sets the player's gain.
void MprisService::setVolume(double volume) {
  auto* bar = static_cast<QSlider*>(window_.control(ControlId::VolumeBar));
  bar->setValue(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * kVolumeBarMaximum)));
  poll();
}

// Media keys over the panel or its controls. They type no character, so the window's own
// filter (a typed character ends the program) lets them pass.
bool MprisService::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !(widget == &window_ || window_.isAncestorOf(widget))) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  switch (key->key()) {
    case Qt::Key_MediaPlay:
      play();
      return true;
    case Qt::Key_MediaPause:
      pause();
      return true;
    case Qt::Key_MediaTogglePlayPause:
      playPause();
      return true;
    case Qt::Key_MediaStop:
      stop();
      return true;
    default:
      return false;
  }
}

void MprisService::poll() {
  if (!registered_) return;
  QVariantMap changed;
  const QString status = playbackStatus();
  if (status != lastStatus_) changed.insert(QStringLiteral("PlaybackStatus"), status);
  const QVariantMap now = metadata();
  if (now != lastMetadata_) changed.insert(QStringLiteral("Metadata"), now);
  const double level = volume();
  if (level != lastVolume_) changed.insert(QStringLiteral("Volume"), level);
  if (changed.isEmpty()) return;
  lastStatus_ = status;
  lastMetadata_ = now;
  lastVolume_ = level;
  QDBusMessage signal =
      QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace qlt
