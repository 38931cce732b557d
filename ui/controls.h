// The panel's own controls, drawn over the skin: image buttons and image controls, the
// LCD-style text labels, the activity line's marquee, and sliders that jump to a click.
//
// Pure black is the panel's see-through colour: a control that would paint it leaves the
// skin showing instead.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qlt {

// True for the see-through colour, RGB(0, 0, 0).
bool isKey(const QColor& colour);

// An image with its pure black pixels made see-through.
QPixmap keyed(const QImage& decoded);

// The embedded LCD-style face at 10 pt, installed from memory the first time it is asked for.
QFont displayFont();

// `text` as the display face can show it at full size in `width` pixels: in capitals, any
// character the face lacks as a blank, and cut short at the end when it is too long.
QString displayCapitals(const QString& text, const QFont& font, int width);

// An image button: its face, darkened a little while pressed.
class ImageButton : public QAbstractButton {
 public:
  ImageButton(const QPixmap& face, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap face_;
};

// An image control; with `clicked` it reports a press and release over it.
class ImageControl : public QLabel {
 public:
  ImageControl(const QPixmap& image, std::function<void()> clicked, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> clicked_;
};

// A text label in the display font, its text centred on the digits' height. LCD faces fill
// their whole em with the digits, so a text taller or wider than the label is drawn scaled
// down to fit it rather than cut off; the label's font stays as set. A black background (or
// text) is see-through.
class DisplayLabel : public QLabel {
 public:
  DisplayLabel(const QString& text, QWidget* parent);
  void setColours(const QColor& text, const QColor& background);
  QColor textColour() const { return text_; }
  QColor backgroundColour() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor text_{245, 245, 245};
  QColor background_{0, 0, 0};
};

// The activity line: a thin bar whose marquee, once started, sweeps a light across it.
class MarqueeLine : public QWidget {
 public:
  explicit MarqueeLine(QWidget* parent);
  // Starts (or stops) the sweep, one step every `intervalMs`.
  void setMarquee(bool on, int intervalMs);
  bool running() const { return step_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kSegment = 120;  // length of the light, pixels
  QTimer step_;
  int phase_ = 0;
};

// A vertical level bar coloured by height: green at the bottom through amber to red at the
// top, the gradient fixed to the bar's whole length, so that a low level shows only the green
// that lies below it. Only the top `drawnHeight` pixels of the widget are drawn (the rest
// leaves the skin showing), and the level fills that height.
class LevelBar : public QProgressBar {
 public:
  LevelBar(int drawnHeight, QWidget* parent);
  int drawnHeight() const { return drawnHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int drawnHeight_;
};

// Sliders jump to where they are clicked instead of stepping a page towards it.
class JumpingSliderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

}  // namespace qlt
