// The player window: the skinned panel with its buttons, level bars, time labels, volume and
// seek bars, and the event handling that drives the module player from them.
//
// The panel is one frameless top-level widget with a translucent background. It paints the
// skin with per-pixel alpha and carries the controls; whatever a control paints pure black is
// see-through, so the controls appear to sit on the skin. Controls are known by their numbers
// (ControlId), which also name their widgets ("control" and the number).
#pragma once

#include <QDragEnterEvent>
#include <QDropEvent>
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
#include "synth/constants.h"
#include "ui/panel_controls.h"

namespace qlt {

class DisplayLabel;
class MarqueeLine;

class PlayerWindow : public QWidget {
 public:
  // Shows the open-file dialog, opening in `startFolder`, and returns the chosen path, "" when
  // cancelled.
  using OpenDialog = std::function<QString(QWidget* parent, const QString& startFolder)>;
  // A dialog that is not told where to start.
  using PlainOpenDialog = std::function<QString(QWidget* parent)>;

  // The dialog the program uses: the desktop's own, titled "Choose a .qlt file", opening in
  // `startFolder`, with the folder that holds the demo song among its places.
  static QString systemOpenDialog(QWidget* parent, const QString& startFolder);
  static QString demoFolder();

  // Names the application "qlt-player": its window class on X and its desktop file. Called
  // before the first window is made.
  static void nameApplication();

  PlayerWindow(ModulePlayer& player, OpenDialog dialog);
  PlayerWindow(ModulePlayer& player, PlainOpenDialog dialog);
  ~PlayerWindow() override;

  // The control with the given number, or null.
  QWidget* control(ControlId id) const;
  QWidget* control(int number) const { return control(static_cast<ControlId>(number)); }

  // Closes what plays and opens and plays the module at `path`, as the open button does with
  // the dialog's answer ("" closes and opens nothing). A file that cannot be read or is no
  // module is reported on the title and on stderr, and nothing plays.
  void openPath(const QString& path);

  // Where the open dialog starts: the folder of the last module asked for in this run, else
  // the user's music folder when it exists, else home.
  QString dialogFolder() const;

  // The handlers of the event loop. A control was activated:
  void controlEvent(ControlId id);
  // The left mouse button went down at `position` (panel coordinates) or up.
  void leftButtonDown(QPoint position);
  void leftButtonUp(bool onPauseButton);
  // A tick of the display timer: time labels, seek bar and level bars.
  void displayUpdate();

  // The event loop's own state.
  QString modulePath;
  bool pausedFlag = false;
  int32_t pausePositionMs = 0;
  bool seekDragging = false;
  float mainLevelLeft = 0.0f, mainLevelRight = 0.0f;
  float channelLevels[kChannelCount][2] = {};

  // The skin as painted: premultiplied ARGB.
  const QImage& skin() const { return skin_; }
  // The window's shape where no compositor blends its soft edge: the skin's pixels that are at
  // least about half opaque, as a one-bit image (1 = inside).
  QImage shapeMask() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A local file dropped on the panel is opened and played.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setTitleColours(const QColor& text, const QColor& background);
  void retitle();
  void rewriteTitle();
  void leave();
  QString openModule(const QString& path, QString& brief);

  ModulePlayer& player_;
  OpenDialog dialog_;
  QImage skin_;
  PanelControls panel_;
  QTimer timer_;
  QString lastFolder_;  // of the last module asked for, "" before the first
  bool movingByHand_ = false;
  QPoint moveOffset_;
};

}  // namespace qlt
