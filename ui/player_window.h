// The player window: the skinned panel with its buttons, level bars, time labels, volume and
// seek bars, and the event handling that drives the module player from them.
//
// The panel is one frameless top-level widget with a translucent background. It paints the
// skin with per-pixel alpha and carries the controls; whatever a control paints pure black is
// see-through, so the controls appear to sit on the skin. Controls are known by their
// numbers (openButton 0, stopButton 1, pauseButton 2, mainLevelBar 4 and 5, channelLevelBar
// 6 + channel, activityLine 22, totalTimeLabel 26, elapsedTimeLabel 27, volumeBar 28, seekBar
// 29, titleLabel 30, closeImage 31, playIndicator 34, pauseIndicator 36, stopIndicator 38).
#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QProgressBar>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>

#include "player/module_player.h"

namespace qlt {

class DisplayLabel;
class MarqueeLine;

class PlayerWindow : public QWidget {
 public:
  // Shows the open-file dialog and returns the chosen path, "" when cancelled.
  using OpenDialog = std::function<QString(QWidget* parent)>;

  // The dialog the program uses: the desktop's own, titled "Choose a .qlt file", opening in
  // the folder that holds the demo song.
  static QString systemOpenDialog(QWidget* parent);
  static QString demoFolder();

  PlayerWindow(ModulePlayer& player, OpenDialog dialog);
  ~PlayerWindow() override;

  // The control with the given number, or null.
  QWidget* control(int id) const;

  // The handlers of the event loop. A control was activated:
  void controlEvent(int id);
  // The left mouse button went down at `position` (panel coordinates) or up.
  void leftButtonDown(QPoint position);
  void leftButtonUp(bool onPauseButton);
  // A tick of the display timer: time labels, seek bar and level bars.
  void displayUpdate();

  // The event loop's own state.
  QString modulePath;
  int pausedFlag = 0;
  int32_t pausePositionMs = 0;
  int seekDragging = 0;
  float mainLevelLeft = 0.0f, mainLevelRight = 0.0f;
  float channelLevels[16][2] = {};

  // The skin as painted: premultiplied ARGB.
  const QImage& skin() const { return skin_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void setTitleColours(const QColor& text, const QColor& background);
  void retitle();
  void rewriteTitle();
  void leave();

  ModulePlayer& player_;
  OpenDialog dialog_;
  QImage skin_;
  std::map<int, QWidget*> controls_;
  DisplayLabel* titleLabel_ = nullptr;
  DisplayLabel* elapsedTimeLabel_ = nullptr;
  DisplayLabel* totalTimeLabel_ = nullptr;
  QSlider* volumeBar_ = nullptr;
  QSlider* seekBar_ = nullptr;
  QProgressBar* levelBars_[18] = {};
  MarqueeLine* activityLine_ = nullptr;
  QTimer timer_;
  bool movingByHand_ = false;
  QPoint moveOffset_;
};

}  // namespace qlt
