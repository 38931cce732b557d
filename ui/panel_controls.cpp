/*
 * Creates the panel's controls as children of the panel widget at fixed pixel places. Each widget
 * is named "control" plus its number and recorded in PanelControls by id; the ones the window
 * drives are also kept by field. The build helpers run in a fixed order, so later siblings are
 * drawn over earlier ones. Buttons, the close image and the volume bar report to the Activated
 * callback. The seek bar has no callback here: its drags start from presses that inSeekHitBox
 * accepts.
 */
#include "ui/panel_controls.h"

#include <QRect>

#include "ui/controls.h"
#include "ui/embedded_assets.h"
#include "ui/image_decoder.h"

namespace qlt {

namespace {

// The seek bar's place on the panel, pixels.
constexpr QRect kSeekBarRect(105, 203, 560, 20);

// The master level bars stand at y 60..159, but the well the skin draws for them ends at y 157
// (its dark rim at 158, the light lip at 159): they are drawn down to the well's last row.
constexpr int kMainLevelBarDrawnHeight = 98;
// Channel bars are drawn over their whole widget: the same 70 pixels is their widget height in
// buildLevelBars.
constexpr int kChannelLevelBarHeight = 70;

// The horizontal seek slider: a 6-pixel groove filled up to a round 14-pixel handle.
const char* const kSeekBarStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: rgb(22, 25, 28);"
    " border: 1px solid rgb(70, 76, 82); }"
    "QSlider::sub-page:horizontal { border-radius: 3px; background: qlineargradient(x1: 0, y1: 0,"
    " x2: 1, y2: 0, stop: 0 rgb(60, 150, 210), stop: 1 rgb(110, 215, 255)); }"
    "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(250, 250, 250),"
    " stop: 1 rgb(190, 196, 202)); border: 1px solid rgb(60, 64, 70); }";

// The vertical volume slider: the same, filled from the bottom.
const char* const kVolumeBarStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:vertical { width: 6px; border-radius: 3px; background: rgb(22, 25, 28);"
    " border: 1px solid rgb(70, 76, 82); }"
    "QSlider::add-page:vertical { border-radius: 3px; background: qlineargradient(x1: 0, y1: 1,"
    " x2: 0, y2: 0, stop: 0 rgb(60, 150, 210), stop: 1 rgb(110, 215, 255)); }"
    "QSlider::handle:vertical { height: 14px; margin: 0 -6px; border-radius: 7px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(250, 250, 250),"
    " stop: 1 rgb(190, 196, 202)); border: 1px solid rgb(60, 64, 70); }";

// Every JPEG face and indicator goes through keyed after decoding, as the close image's PNG does.
QPixmap jpegPixmap(const unsigned char* bytes, unsigned int size) {
  return keyed(decodeJpeg(bytes, size));
}

// Coordinates are the panel's own. The name comes from the enum's number, so SeekBar (29) becomes
// "control29". A second place with the same id replaces the earlier entry in byId.
void place(PanelControls& controls, ControlId id, QWidget* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, y, w, h);
  widget->setObjectName(QStringLiteral("control%1").arg(static_cast<int>(id)));
  controls.byId[id] = widget;
}

// The close image and the three state indicators, which start hidden.
void buildImages(QWidget* panel, PanelControls& controls, const Activated& activated) {
  place(controls, ControlId::CloseImage,
        new ImageControl(
            keyed(decodePng(qlt_close_png, qlt_close_png_size)),
            [activated] { activated(ControlId::CloseImage); }, panel),
        759, 35, 47, 18);
  struct Indicator {
    ControlId id;
    const unsigned char* image;
    unsigned int size;
    int x, y, w, h;
  };
  // The pause and stop indicators share one rectangle, so the stop indicator, built later, lies
  // above the pause one.
  for (const Indicator& i : {Indicator{ControlId::PlayIndicator, qlt_play_indicator_jpg,
                                       qlt_play_indicator_jpg_size, 115, 164, 6, 11},
                             Indicator{ControlId::PauseIndicator, qlt_pause_indicator_jpg,
                                       qlt_pause_indicator_jpg_size, 114, 166, 6, 7},
                             Indicator{ControlId::StopIndicator, qlt_stop_indicator_jpg,
                                       qlt_stop_indicator_jpg_size, 114, 166, 6, 7}}) {
    // Passes no callback, unlike the close image.
    auto* indicator = new ImageControl(jpegPixmap(i.image, i.size), {}, panel);
    place(controls, i.id, indicator, i.x, i.y, i.w, i.h);
    // The window shows these as the play state changes.
    indicator->hide();
  }
}

void buildButtons(QWidget* panel, PanelControls& controls, const Activated& activated) {
  struct Button {
    ControlId id;
    int x, w;
    const unsigned char* face;
    unsigned int size;
  };
  // All three buttons stand at y 12 and are 57 pixels high: open spans x 105..161, pause 201..255,
  // stop 295..351.
  for (const Button& b :
       {Button{ControlId::OpenButton, 105, 57, qlt_open_button_jpg, qlt_open_button_jpg_size},
        Button{ControlId::PauseButton, 201, 55, qlt_pause_button_jpg, qlt_pause_button_jpg_size},
        Button{ControlId::StopButton, 295, 57, qlt_stop_button_jpg, qlt_stop_button_jpg_size}}) {
    auto* button = new ImageButton(jpegPixmap(b.face, b.size), panel);
    place(controls, b.id, button, b.x, 12, b.w, 57);
    // The lambda copies the id; b refers into a temporary list that is gone once the loop ends.
    const ControlId id = b.id;
    // With the panel as context, the connection ends when the panel is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, panel, [activated, id] { activated(id); });
  }
}

// The two main level bars at the right, then the channels' narrower ones in a row.
void buildLevelBars(QWidget* panel, PanelControls& controls) {
  for (int i = 0; i < kLevelBarCount; ++i) {
    auto* bar = new LevelBar(i < 2 ? kMainLevelBarDrawnHeight : kChannelLevelBarHeight, panel);
    // The 0..100 range matches barValue in the window, which clamps every level into it.
    bar->setRange(0, 100);
    bar->setValue(0);
    // Bar ids follow MainLevelBarLeft in order: i 0 gives 4, i 1 gives 5, and i 2 gives 6,
    // FirstChannelLevelBar.
    const auto id = static_cast<ControlId>(static_cast<int>(ControlId::MainLevelBarLeft) + i);
    if (i < 2) {
      // The main bars stand at x 740 and 770. Each is 25 wide and 100 tall, though only 98 rows
      // are drawn.
      place(controls, id, bar, 740 + 30 * i, 60, 25, 100);
    } else {
      // Channel bars are 10 wide with a 5-pixel gap between them; i 3, the second channel, lands
      // at x 420.
      place(controls, id, bar, 405 + 15 * (i - 2), 65, 10, kChannelLevelBarHeight);
    }
    controls.levelBars[i] = bar;
  }
}

void buildLabelsAndSliders(QWidget* panel, PanelControls& controls, const Activated& activated) {
  controls.totalTimeLabel = new DisplayLabel(QString(), panel);
  place(controls, ControlId::TotalTimeLabel, controls.totalTimeLabel, 600, 164, 55, 10);
  controls.totalTimeLabel->setColours(QColor(247, 247, 247), QColor(41, 46, 49));
  controls.elapsedTimeLabel = new DisplayLabel(QString(), panel);
  place(controls, ControlId::ElapsedTimeLabel, controls.elapsedTimeLabel, 123, 164, 50, 10);
  controls.elapsedTimeLabel->setColours(QColor(245, 245, 245), QColor(41, 46, 49));

  // One style serves both sliders. setStyle does not take ownership, so the panel is made its
  // parent to delete it.
  auto* jumping = new JumpingSliderStyle;
  jumping->setParent(panel);
  controls.volumeBar = new QSlider(Qt::Vertical, panel);
  controls.volumeBar->setStyle(jumping);
  controls.volumeBar->setRange(0, 100);
  controls.volumeBar->setStyleSheet(QLatin1String(kVolumeBarStyle));
  controls.volumeBar->setFocusPolicy(Qt::NoFocus);
  place(controls, ControlId::VolumeBar, controls.volumeBar, 680, 55, 50, 105);
  controls.volumeBar->setValue(100);  // setting it is not the user's change: no control event
  // The connection is made only after the first setValue, which keeps that value from reaching
  // activated. Any later setValue, such as one made through the media controls, does reach it.
  QObject::connect(controls.volumeBar, &QSlider::valueChanged, panel,
                   [activated] { activated(ControlId::VolumeBar); });

  controls.seekBar = new QSlider(Qt::Horizontal, panel);
  controls.seekBar->setStyle(jumping);
  // The range is provisional: displayUpdate sets the maximum to the module's length in whole
  // seconds (3:25 gives 205). A release plays from value × 1000 ms.
  controls.seekBar->setRange(0, 100);
  controls.seekBar->setTickPosition(QSlider::NoTicks);
  controls.seekBar->setStyleSheet(QLatin1String(kSeekBarStyle));
  controls.seekBar->setFocusPolicy(Qt::NoFocus);
  // Taking the rectangle from kSeekBarRect keeps the widget and inSeekHitBox in agreement.
  place(controls, ControlId::SeekBar, controls.seekBar, kSeekBarRect.x(), kSeekBarRect.y(),
        kSeekBarRect.width(), kSeekBarRect.height());

  controls.activityLine = new MarqueeLine(panel);
  place(controls, ControlId::ActivityLine, controls.activityLine, 70, 192, 741, 2);

  // The title shows this text until a file is opened.
  controls.titleLabel = new DisplayLabel(QStringLiteral("qlt mediaplayer"), panel);
  place(controls, ControlId::TitleLabel, controls.titleLabel, 190, 161, 390, 16);
  controls.titleLabel->setColours(QColor(245, 245, 245), QColor(0, 0, 0));
}

}  // namespace

void buildPanelControls(QWidget* panel, PanelControls& controls, const Activated& activated) {
  // In this order, which is also the order in which they lie over one another.
  buildImages(panel, controls, activated);
  buildButtons(panel, controls, activated);
  buildLevelBars(panel, controls);
  buildLabelsAndSliders(panel, controls, activated);
}

bool inSeekHitBox(QPoint position) {
  // Both bounds are inclusive: right is 105 + 560 = 665 and bottom is 203 + 20 = 223. A press at
  // (665, 223) counts, one pixel past the widget's last one at (664, 222).
  const int right = kSeekBarRect.left() + kSeekBarRect.width();
  const int bottom = kSeekBarRect.top() + kSeekBarRect.height();
  return position.x() >= kSeekBarRect.left() && position.x() <= right &&
         position.y() >= kSeekBarRect.top() && position.y() <= bottom;
}

}  // namespace qlt
