#include "ui/player_window.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>

#include "synth/dsp/math.h"
#include "ui/controls.h"
#include "ui/embedded_assets.h"
#include "ui/image_decoder.h"
#include "ui/premultiply.h"

namespace qlt {

namespace {

constexpr int kWidth = 849, kHeight = 290;
constexpr int kTimerMs = 10;

const char* const kLevelBarStyle =
    "QProgressBar { border: none; background: rgb(18, 20, 23); }"
    "QProgressBar::chunk:vertical { background: qlineargradient(x1: 0, y1: 1, x2: 0, y2: 0,"
    " stop: 0 rgb(46, 204, 120), stop: 0.65 rgb(232, 200, 70), stop: 1 rgb(250, 84, 64)); }";

const char* const kSeekBarStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: rgb(22, 25, 28);"
    " border: 1px solid rgb(70, 76, 82); }"
    "QSlider::sub-page:horizontal { border-radius: 3px; background: qlineargradient(x1: 0, y1: 0,"
    " x2: 1, y2: 0, stop: 0 rgb(60, 150, 210), stop: 1 rgb(110, 215, 255)); }"
    "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(250, 250, 250),"
    " stop: 1 rgb(190, 196, 202)); border: 1px solid rgb(60, 64, 70); }";

const char* const kVolumeBarStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:vertical { width: 6px; border-radius: 3px; background: rgb(22, 25, 28);"
    " border: 1px solid rgb(70, 76, 82); }"
    "QSlider::add-page:vertical { border-radius: 3px; background: qlineargradient(x1: 0, y1: 1,"
    " x2: 0, y2: 0, stop: 0 rgb(60, 150, 210), stop: 1 rgb(110, 215, 255)); }"
    "QSlider::handle:vertical { height: 14px; margin: 0 -6px; border-radius: 7px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(250, 250, 250),"
    " stop: 1 rgb(190, 196, 202)); border: 1px solid rgb(60, 64, 70); }";

QPixmap jpegPixmap(const unsigned char* bytes, unsigned int size) {
  return keyed(decodeJpeg(bytes, size));
}

// Minutes or seconds as at least two digits.
QString twoDigits(int64_t value) {
  return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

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

QString PlayerWindow::systemOpenDialog(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a .qlt file"), demoFolder(),
                                      QStringLiteral("QLT files (*.qlt)"));
}

PlayerWindow::PlayerWindow(ModulePlayer& player, OpenDialog dialog)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window),
      player_(player),
      dialog_(std::move(dialog)) {
  setWindowTitle(QStringLiteral("Alpha Window"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);

  skin_ = decodePng(qlt_skin_png, qlt_skin_png_size);
  const bool premultiplied = premultiply(skin_);
  if (!premultiplied) skin_ = QImage();
  // Without a compositing window manager a translucent window shows black where it is
  // transparent: the mask keeps the area around the panel see-through there too.
  if (premultiplied && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // Set bits (colour 1, black) are the pixels that stay in the window.
    QImage mask(skin_.size(), QImage::Format_Mono);
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    mask.fill(0);
    for (int y = 0; y < skin_.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(skin_.constScanLine(y));
      for (int x = 0; x < skin_.width(); ++x) {
        if (qAlpha(row[x]) > 0) mask.setPixel(x, y, 1);
      }
    }
    setMask(QBitmap::fromImage(mask));
  }

  buildControls();
  // Centred on the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  qApp->installEventFilter(this);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { displayUpdate(); });
  timer_.start(kTimerMs);
}

PlayerWindow::~PlayerWindow() { qApp->removeEventFilter(this); }

void PlayerWindow::buildControls() {
  auto place = [this](int id, QWidget* widget, int x, int y, int w, int h) {
    widget->setGeometry(x, y, w, h);
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    controls_[id] = widget;
  };

  place(
      31,
      new ImageControl(
          keyed(decodePng(qlt_close_png, qlt_close_png_size)), [this] { controlEvent(31); }, this),
      759, 35, 47, 18);
  place(34,
        new ImageControl(jpegPixmap(qlt_play_indicator_jpg, qlt_play_indicator_jpg_size), {}, this),
        115, 164, 6, 11);
  place(
      36,
      new ImageControl(jpegPixmap(qlt_pause_indicator_jpg, qlt_pause_indicator_jpg_size), {}, this),
      114, 166, 6, 7);
  place(38,
        new ImageControl(jpegPixmap(qlt_stop_indicator_jpg, qlt_stop_indicator_jpg_size), {}, this),
        114, 166, 6, 7);
  for (int id : {34, 36, 38}) controls_[id]->hide();

  struct Button {
    int id, x, w;
    const unsigned char* face;
    unsigned int size;
  };
  for (const Button& b : {Button{0, 105, 57, qlt_open_button_jpg, qlt_open_button_jpg_size},
                          Button{2, 201, 55, qlt_pause_button_jpg, qlt_pause_button_jpg_size},
                          Button{1, 295, 57, qlt_stop_button_jpg, qlt_stop_button_jpg_size}}) {
    auto* button = new ImageButton(jpegPixmap(b.face, b.size), this);
    place(b.id, button, b.x, 12, b.w, 57);
    const int id = b.id;
    QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { controlEvent(id); });
  }

  for (int i = 0; i < 18; ++i) {
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setOrientation(Qt::Vertical);
    bar->setTextVisible(false);
    bar->setStyleSheet(QLatin1String(kLevelBarStyle));
    if (i < 2) {
      place(4 + i, bar, 740 + 30 * i, 60, 25, 100);
    } else {
      place(4 + i, bar, 405 + 15 * (i - 2), 65, 10, 70);
    }
    levelBars_[i] = bar;
  }

  totalTimeLabel_ = new DisplayLabel(QString(), this);
  place(26, totalTimeLabel_, 600, 164, 55, 10);
  totalTimeLabel_->setColours(QColor(247, 247, 247), QColor(41, 46, 49));
  elapsedTimeLabel_ = new DisplayLabel(QString(), this);
  place(27, elapsedTimeLabel_, 123, 164, 50, 10);
  elapsedTimeLabel_->setColours(QColor(245, 245, 245), QColor(41, 46, 49));

  auto* jumping = new JumpingSliderStyle;
  jumping->setParent(this);
  volumeBar_ = new QSlider(Qt::Vertical, this);
  volumeBar_->setStyle(jumping);
  volumeBar_->setRange(0, 100);
  volumeBar_->setStyleSheet(QLatin1String(kVolumeBarStyle));
  volumeBar_->setFocusPolicy(Qt::NoFocus);
  place(28, volumeBar_, 680, 55, 50, 105);
  volumeBar_->setValue(100);  // setting it is not the user's change: no control event
  QObject::connect(volumeBar_, &QSlider::valueChanged, this, [this] { controlEvent(28); });

  seekBar_ = new QSlider(Qt::Horizontal, this);
  seekBar_->setStyle(jumping);
  seekBar_->setRange(0, 100);
  seekBar_->setTickPosition(QSlider::NoTicks);
  seekBar_->setStyleSheet(QLatin1String(kSeekBarStyle));
  seekBar_->setFocusPolicy(Qt::NoFocus);
  place(29, seekBar_, 105, 203, 560, 20);

  activityLine_ = new MarqueeLine(this);
  place(22, activityLine_, 70, 192, 741, 2);

  titleLabel_ = new DisplayLabel(QStringLiteral("qlt mediaplayer"), this);
  place(30, titleLabel_, 190, 161, 390, 16);
  titleLabel_->setColours(QColor(245, 245, 245), QColor(0, 0, 0));
}

QWidget* PlayerWindow::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void PlayerWindow::setTitleColours(const QColor& text, const QColor& background) {
  titleLabel_->setColours(text, background);
}

// The title shows the file-name part of the module's path.
void PlayerWindow::retitle() {
  const int slash = std::max(modulePath.lastIndexOf('/'), modulePath.lastIndexOf('\\'));
  titleLabel_->setText(modulePath.mid(slash + 1));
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

void PlayerWindow::controlEvent(int id) {
  switch (id) {
    case 0: {  // openButton
      stop(player_, 0);
      qlt::close(player_);
      titleLabel_->hide();
      modulePath = dialog_ ? dialog_(this) : QString();
      if (!modulePath.isEmpty()) {
        openFile(player_, modulePath.toStdString());
        play(player_, 0);
        setVolume(player_, static_cast<float>(volumeBar_->value() / 100.0));
      }
      controls_[36]->hide();
      controls_[38]->hide();
      controls_[34]->show();
      titleLabel_->show();
      retitle();
      setTitleColours(QColor(247, 247, 247), QColor(0, 0, 0));
      activityLine_->setMarquee(true, 20);
      break;
    }
    case 1:  // stopButton
      controls_[34]->hide();
      controls_[38]->show();
      rewriteTitle();
      stop(player_, 0);
      qlt::close(player_);
      pausePositionMs = 0;
      seekBar_->setValue(0);
      elapsedTimeLabel_->setText(QStringLiteral("00:00"));
      break;
    case 28:  // volumeBar
      setVolume(player_, static_cast<float>(volumeBar_->value() / 100.0));
      break;
    case 2:  // pauseButton
      if (pausedFlag == 0) {
        pausePositionMs = currentTimeMs(player_);
        controls_[34]->hide();
        controls_[36]->show();
        rewriteTitle();
        stop(player_, 1);
        pausedFlag = 1;
      } else if (pausedFlag == 1) {
        controls_[36]->hide();
        controls_[34]->show();
        rewriteTitle();
        play(player_, pausePositionMs);
        pausedFlag = 0;
      }
      break;
    case 31:  // closeImage
      leave();
      break;
    default:
      break;
  }
}

void PlayerWindow::leftButtonDown(QPoint position) {
  // The seek bar's rectangle, its edges included.
  if (position.x() >= 105 && position.x() <= 665 && position.y() >= 203 && position.y() <= 223) {
    seekDragging = 1;
  }
}

void PlayerWindow::leftButtonUp(bool onPauseButton) {
  if (seekDragging == 1) {
    stop(player_, 1);
    play(player_, seekBar_->value() * 1000);
    seekDragging = 0;
  }
  // The release that completes a click on the pause button leaves the pause state to the
  // button, which toggles it.
  if (!onPauseButton) pausedFlag = 0;
}

void PlayerWindow::displayUpdate() {
  if (!isPlaying(player_)) {
    for (QProgressBar* bar : levelBars_) bar->setValue(0);
    return;
  }
  const int64_t now = currentTimeMs(player_);
  const int64_t elapsedMinutes = now / 60000;
  const int64_t elapsedSeconds = now / 1000 - elapsedMinutes * 60;
  const int64_t total = lengthMs(player_);
  const int64_t totalMinutes = total / 60000;
  const int64_t totalSeconds = total / 1000 - totalMinutes * 60;
  totalTimeLabel_->setText(QStringLiteral("(") + twoDigits(totalMinutes) + QStringLiteral(":") +
                           twoDigits(totalSeconds) + QStringLiteral(")"));
  elapsedTimeLabel_->setText(twoDigits(elapsedMinutes) + QStringLiteral(":") +
                             twoDigits(elapsedSeconds));
  seekBar_->setMaximum(static_cast<int>(totalMinutes * 60 + totalSeconds));
  if (seekDragging != 1) seekBar_->setValue(static_cast<int>(elapsedMinutes * 60 + elapsedSeconds));

  mainLevels(player_, mainLevelLeft, mainLevelRight);
  levelBars_[0]->setValue(barValue(mainLevelLeft * 100.0));
  levelBars_[1]->setValue(barValue(mainLevelRight * 100.0));
  for (int c = 0; c < 16; ++c) {
    channelLevel(player_, c, channelLevels[c][0], channelLevels[c][1]);
    levelBars_[2 + c]->setValue(barValue((channelLevels[c][0] + channelLevels[c][1]) * 10.0));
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
      if (mouse->button() == Qt::LeftButton) leftButtonUp(widget == controls_[2]);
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
