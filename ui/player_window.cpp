#include "ui/player_window.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "synth/dsp/math.h"
#include "ui/controls.h"
#include "ui/embedded_assets.h"
#include "ui/image_decoder.h"
#include "ui/panel_controls.h"
#include "ui/premultiply.h"

namespace qlt {

namespace {

constexpr int kWidth = 849, kHeight = 290;
constexpr int kTimerMs = 10;

// How often the activity line's marquee steps while a module is open, ms.
constexpr int kMarqueeStepMs = 20;

// Minutes or seconds as at least two digits.
QString twoDigits(int64_t value) {
  return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

// The least alpha (0-255) a skin pixel needs to lie inside the window's mask: about half.
constexpr int kMaskAlphaThreshold = 128;

int barValue(double level) { return std::clamp(roundToInt(level), 0, 100); }

}  // namespace

// The folder the dialog opens in: the one beside the program that holds the demo song, or,
// where there is none (an installed program), a cache folder to which the demo carried inside
// the program is written, so that there is always something to play.
QString PlayerWindow::demoFolder() {
  const QString beside = QCoreApplication::applicationDirPath();
  if (QFileInfo::exists(beside + QStringLiteral("/demo.qlt"))) return beside;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
  QFile demo(cache + QStringLiteral("/demo.qlt"));
  const QByteArray bytes(reinterpret_cast<const char*>(qlt_demo_qlt),
                         static_cast<qsizetype>(qlt_demo_qlt_size));
  if (demo.size() != bytes.size() && demo.open(QIODevice::WriteOnly)) demo.write(bytes);
  return cache;
}

// The demo stays one click away: its folder is added to the dialog's places.
QString PlayerWindow::systemOpenDialog(QWidget* parent, const QString& startFolder) {
  QFileDialog dialog(parent, QStringLiteral("Choose a .qlt file"), startFolder,
                     QStringLiteral("QLT files (*.qlt)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  QList<QUrl> places = dialog.sidebarUrls();
  const QString demo = demoFolder();
  if (!demo.isEmpty()) places.append(QUrl::fromLocalFile(demo));
  dialog.setSidebarUrls(places);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

void PlayerWindow::nameApplication() {
  QApplication::setApplicationName(QStringLiteral("qlt-player"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qlt-player"));
}

PlayerWindow::PlayerWindow(ModulePlayer& player, PlainOpenDialog dialog)
    : PlayerWindow(player, [plain = std::move(dialog)](QWidget* parent, const QString&) {
        return plain ? plain(parent) : QString();
      }) {}

PlayerWindow::PlayerWindow(ModulePlayer& player, OpenDialog dialog)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window),
      player_(player),
      dialog_(std::move(dialog)) {
  setWindowTitle(QStringLiteral("Alpha Window"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  setAcceptDrops(true);

  skin_ = decodePng(qlt_skin_png, qlt_skin_png_size);
  const bool premultiplied = premultiply(skin_);
  if (!premultiplied) skin_ = QImage();
  // Without a compositor a translucent window shows black where it is transparent: the mask
  // keeps the area around the panel see-through there. It keeps the pixels at least half
  // opaque, so the faint outer ring of the skin's soft edge does not show as a dark halo.
  // Where a compositor runs the soft edge is blended and no mask is needed.
  if (premultiplied && QGuiApplication::platformName() == QLatin1String("xcb") &&
      !compositorRuns()) {
    setMask(QBitmap::fromImage(shapeMask()));
  }

  buildPanelControls(this, panel_, [this](ControlId id) { controlEvent(id); });
  // Centred on the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  qApp->installEventFilter(this);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { displayUpdate(); });
  timer_.start(kTimerMs);
}

PlayerWindow::~PlayerWindow() { qApp->removeEventFilter(this); }

QImage PlayerWindow::shapeMask() const { return alphaMask(skin_, kMaskAlphaThreshold); }

QWidget* PlayerWindow::control(ControlId id) const {
  const auto found = panel_.byId.find(id);
  return found == panel_.byId.end() ? nullptr : found->second;
}

void PlayerWindow::setTitleColours(const QColor& text, const QColor& background) {
  panel_.titleLabel->setColours(text, background);
}

// The title shows the file-name part of the module's path.
void PlayerWindow::retitle() {
  const int slash = std::max(modulePath.lastIndexOf('/'), modulePath.lastIndexOf('\\'));
  panel_.titleLabel->setText(modulePath.mid(slash + 1));
}

// Blanks the title (black on black is see-through), writes the file name again and lights it.
void PlayerWindow::rewriteTitle() {
  setTitleColours(QColor(0, 0, 0), QColor(0, 0, 0));
  retitle();
  setTitleColours(QColor(247, 247, 247), QColor(0, 0, 0));
}

void PlayerWindow::leave() {
  timer_.stop();
  close();
}

// Opens and starts the module at `path` (not empty). Returns "" or why it cannot play, and
// then sets `brief` to the few words the title shows.
QString PlayerWindow::openModule(const QString& path, QString& brief) {
  const std::string name = path.toStdString();
  // The player says only that it could not open the file; the system says why.
  if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
    std::fclose(file);
  } else {
    brief = QString::fromLocal8Bit(std::strerror(errno));
    return brief;
  }
  openFile(player_, name);
  if (!player_.opened.load()) {
    const QString reason = QString::fromStdString(player_.lastError);
    // A folder opens but does not read; anything else that was read was no module.
    brief = QFileInfo(path).isDir() ? reason : QStringLiteral("not a qlt module");
    return reason.isEmpty() ? brief : reason;
  }
  play(player_, 0);
  setVolume(player_, static_cast<float>(panel_.volumeBar->value() / 100.0));
  return QString();
}

void PlayerWindow::openPath(const QString& path) {
  stop(player_, 0);
  qlt::close(player_);
  panel_.titleLabel->hide();
  modulePath = path;
  QString failure, brief;
  if (!path.isEmpty()) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) lastFolder_ = folder;
    failure = openModule(path, brief);
  }
  panel_.byId[ControlId::PauseIndicator]->hide();
  panel_.byId[ControlId::StopIndicator]->hide();
  panel_.titleLabel->show();
  setTitleColours(QColor(247, 247, 247), QColor(0, 0, 0));
  if (failure.isEmpty()) {
    panel_.byId[ControlId::PlayIndicator]->show();
    retitle();
    panel_.activityLine->setMarquee(true, kMarqueeStepMs);
    return;
  }
  // Nothing plays: no play indicator, no activity, and the title says why in brief.
  panel_.byId[ControlId::PlayIndicator]->hide();
  panel_.activityLine->setMarquee(false, kMarqueeStepMs);
  panel_.titleLabel->setText(
      displayCapitals(brief, panel_.titleLabel->font(), panel_.titleLabel->width()));
  std::fprintf(stderr, "qlt-player: %s: %s\n", path.toLocal8Bit().constData(),
               failure.toLocal8Bit().constData());
  std::fflush(stderr);
}

QString PlayerWindow::dialogFolder() const {
  if (!lastFolder_.isEmpty()) return lastFolder_;
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (!music.isEmpty() && QFileInfo(music).isDir()) return music;
  return QDir::homePath();
}

void PlayerWindow::controlEvent(ControlId id) {
  switch (id) {
    case ControlId::OpenButton:
      stop(player_, 0);
      qlt::close(player_);
      panel_.titleLabel->hide();
      openPath(dialog_ ? dialog_(this, dialogFolder()) : QString());
      break;
    case ControlId::StopButton:
      panel_.byId[ControlId::PlayIndicator]->hide();
      panel_.byId[ControlId::StopIndicator]->show();
      rewriteTitle();
      stop(player_, 0);
      qlt::close(player_);
      pausePositionMs = 0;
      panel_.seekBar->setValue(0);
      panel_.elapsedTimeLabel->setText(QStringLiteral("00:00"));
      break;
    case ControlId::VolumeBar:
      setVolume(player_, static_cast<float>(panel_.volumeBar->value() / 100.0));
      break;
    case ControlId::PauseButton:
      if (!pausedFlag) {
        pausePositionMs = currentTimeMs(player_);
        panel_.byId[ControlId::PlayIndicator]->hide();
        panel_.byId[ControlId::PauseIndicator]->show();
        rewriteTitle();
        stop(player_, 1);
        pausedFlag = true;
      } else {
        panel_.byId[ControlId::PauseIndicator]->hide();
        panel_.byId[ControlId::PlayIndicator]->show();
        rewriteTitle();
        play(player_, pausePositionMs);
        pausedFlag = false;
      }
      break;
    case ControlId::CloseImage:
      leave();
      break;
    default:
      break;
  }
}

void PlayerWindow::leftButtonDown(QPoint position) {
  if (inSeekHitBox(position)) seekDragging = true;
}

void PlayerWindow::leftButtonUp(bool onPauseButton) {
  if (seekDragging) {
    stop(player_, 1);
    play(player_, panel_.seekBar->value() * 1000);
    seekDragging = false;
  }
  // The release that completes a click on the pause button leaves the pause state to the
  // button, which toggles it.
  if (!onPauseButton) pausedFlag = false;
}

void PlayerWindow::displayUpdate() {
  if (!isPlaying(player_)) {
    for (QProgressBar* bar : panel_.levelBars) bar->setValue(0);
    return;
  }
  const int64_t now = currentTimeMs(player_);
  const int64_t elapsedMinutes = now / 60000;
  const int64_t elapsedSeconds = now / 1000 - elapsedMinutes * 60;
  const int64_t total = lengthMs(player_);
  const int64_t totalMinutes = total / 60000;
  const int64_t totalSeconds = total / 1000 - totalMinutes * 60;
  panel_.totalTimeLabel->setText(QStringLiteral("(") + twoDigits(totalMinutes) +
                                 QStringLiteral(":") + twoDigits(totalSeconds) +
                                 QStringLiteral(")"));
  panel_.elapsedTimeLabel->setText(twoDigits(elapsedMinutes) + QStringLiteral(":") +
                                   twoDigits(elapsedSeconds));
  panel_.seekBar->setMaximum(static_cast<int>(totalMinutes * 60 + totalSeconds));
  if (!seekDragging)
    panel_.seekBar->setValue(static_cast<int>(elapsedMinutes * 60 + elapsedSeconds));

  mainLevels(player_, mainLevelLeft, mainLevelRight);
  panel_.levelBars[0]->setValue(barValue(mainLevelLeft * 100.0));
  panel_.levelBars[1]->setValue(barValue(mainLevelRight * 100.0));
  for (int c = 0; c < kChannelCount; ++c) {
    channelLevel(player_, c, channelLevels[c][0], channelLevels[c][1]);
    panel_.levelBars[2 + c]->setValue(barValue((channelLevels[c][0] + channelLevels[c][1]) * 10.0));
  }
}

void PlayerWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (skin_.isNull()) {
    painter.fillRect(rect(), Qt::transparent);
  } else {
    painter.drawImage(0, 0, skin_);
  }
}

// A press on the panel itself (no control took it) drags the panel.
void PlayerWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  movingByHand_ = !(windowHandle() && windowHandle()->startSystemMove());
  moveOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
  if (movingByHand_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - moveOffset_);
  }
}

void PlayerWindow::mouseReleaseEvent(QMouseEvent*) { movingByHand_ = false; }

namespace {

// The first local file among the dragged URLs, or "".
QString droppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return QString();
}

}  // namespace

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event) {
  const QString file = droppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  openPath(file);
}

// Sees every press, release and typed character over the panel and its controls before the
// control itself handles it.
bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool ours = widget && (widget == this || isAncestorOf(widget));
  if (!ours) return false;
  switch (event->type()) {
    // A press soon after a release arrives as a double click: it is a press all the same.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        leftButtonDown(mapFromGlobal(mouse->globalPosition().toPoint()));
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton)
        leftButtonUp(widget == panel_.byId[ControlId::PauseButton]);
      break;
    }
    case QEvent::KeyPress: {
      // Any typed character ends the program.
      if (!static_cast<QKeyEvent*>(event)->text().isEmpty()) {
        leave();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace qlt
