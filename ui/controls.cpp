/*
 * Implements the panel's drawn controls, together with helpers for the skin's see-through colour
 * and the embedded display font. keyed turns pure-black pixels transparent, and isKey lets the
 * labels skip painting black. displayFont installs the embedded face once. displayCapitals and
 * DisplayLabel both fit text to that face, measuring and drawing spaces as its full-width blank
 * "!". Each control paints itself in paintEvent, and the marquee is advanced by its own timer.
 */
#include "ui/controls.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <algorithm>

#include "ui/embedded_assets.h"

namespace qlt {

// The comparison includes alpha, so only opaque black is the key; QColor(0, 0, 0, 128) is not.
bool isKey(const QColor& colour) { return colour == QColor(0, 0, 0); }

QPixmap keyed(const QImage& decoded) {
  // Converted to ARGB32 so that each pixel is one 32-bit QRgb and the mask below applies to any
  // source format.
  QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Only the RGB bits are tested, so black at any alpha becomes fully transparent, while every
      // other pixel keeps its alpha.
      if ((row[x] & 0x00FFFFFFu) == 0) row[x] = 0;
    }
  }
  return QPixmap::fromImage(image);
}

namespace {

// The display font's family name; the font stays installed for the whole run.
QString displayFontFamily() {
  // The static lambda runs on the first call only; fromRawData wraps the embedded bytes without
  // copying them.
  static const QString family = [] {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(qlt_display_font_ttf),
                                static_cast<int>(qlt_display_font_ttf_size));
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(bytes));
    // If the font cannot be installed, the family is an empty string.
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

}  // namespace

// Builds a fresh QFont on each call, but the family behind it is resolved only once.
QFont displayFont() {
  QFont font(displayFontFamily());
  font.setPointSize(10);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

namespace {

// The face's space is a narrow gap; its blank of a full character's width is "!", so a label
// draws spaces as "!".
QString withWideBlanks(QString text) {
  text.replace(QLatin1Char(' '), QLatin1Char('!'));
  return text;
}

}  // namespace

QString displayCapitals(const QString& text, const QFont& font, int width) {
  const QFontMetricsF metrics(font);
  // The face's own glyphs, without the substitutes the system would draw in their place.
  const QRawFont face = QRawFont::fromFont(font);
  QString shown = text.toUpper();
  for (QChar& c : shown) {
    // A literal "!" is blanked too, since it would otherwise draw as the wide blank; the same goes
    // for any character the face lacks.
    if (c == QLatin1Char('!') || !face.supportsCharacter(c)) c = QLatin1Char(' ');
  }
  // Collapses runs of blanks into one and drops them at both ends before measuring.
  shown = shown.simplified();
  // Measured with spaces as "!" because that is how DisplayLabel draws them; one character is
  // chopped from the end until the text fits or is empty.
  while (!shown.isEmpty() && metrics.horizontalAdvance(withWideBlanks(shown)) > width) {
    shown.chop(1);
  }
  // A chop can leave a trailing blank, which is removed here.
  return shown.trimmed();
}

ImageButton::ImageButton(const QPixmap& face, QWidget* parent)
    : QAbstractButton(parent), face_(face) {
  // NoFocus keeps a click from taking keyboard focus away from the window.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, face_);
  // While the button is pressed, its face is overlaid with black at alpha 40 of 255.
  if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

ImageControl::ImageControl(const QPixmap& image, std::function<void()> clicked, QWidget* parent)
    : QLabel(parent), clicked_(std::move(clicked)) {
  setPixmap(image);
  if (clicked_) setCursor(Qt::PointingHandCursor);
}

void ImageControl::mousePressEvent(QMouseEvent* event) {
  // Accepting the left press keeps it from reaching the parent; without a callback, the label
  // behaves as usual.
  if (clicked_ && event->button() == Qt::LeftButton) {
    event->accept();
  } else {
    QLabel::mousePressEvent(event);
  }
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
  // The callback fires only when the release happens inside the control, so dragging off before
  // release cancels the click.
  if (clicked_ && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    clicked_();
  } else {
    QLabel::mouseReleaseEvent(event);
  }
}

DisplayLabel::DisplayLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAlignment(Qt::AlignCenter);
  setFont(displayFont());
}

void DisplayLabel::setColours(const QColor& text, const QColor& background) {
  text_ = text;
  background_ = background;
  update();
}

void DisplayLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!isKey(background_)) painter.fillRect(rect(), background_);
  if (isKey(text_) || text().isEmpty()) return;
  const QString shown = withWideBlanks(text());
  const QFontMetricsF metrics(font());
  // The tight box of "8" gives the digits' real height, which the vertical centring and the height
  // scale both use.
  const QRectF digit = metrics.tightBoundingRect(QStringLiteral("8"));
  const qreal advance = metrics.horizontalAdvance(shown);
  if (advance <= 0.0 || digit.height() <= 0.0) return;
  // The scale never exceeds 1: an advance of 200 px in a label 100 px wide gives 0.5, while
  // shorter text keeps its size.
  const qreal scale = std::min({1.0, width() / advance, height() / digit.height()});
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  painter.setPen(text_);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.scale(scale, scale);
  // The baseline is offset so that the middle of the digit box lands on the label's centre, and
  // the text's half-advance lands there horizontally.
  painter.drawText(QPointF(-advance / 2.0, -(digit.top() + digit.bottom()) / 2.0), shown);
}

MarqueeLine::MarqueeLine(QWidget* parent) : QWidget(parent) {
  QObject::connect(&step_, &QTimer::timeout, this, [this] {
    // The light moves 4 px per tick and wraps at width plus the segment length, so it leaves the
    // bar entirely before starting again.
    phase_ = (phase_ + 4) % (width() + kSegment);
    update();
  });
}

void MarqueeLine::setMarquee(bool on, int intervalMs) {
  if (on) {
    step_.start(intervalMs);
  } else {
    step_.stop();
  }
  update();
}

void MarqueeLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 27, 30));
  // When stopped, only the dark bar is drawn.
  if (!step_.isActive()) return;
  QLinearGradient glow(phase_ - kSegment, 0, phase_, 0);
  glow.setColorAt(0.0, QColor(80, 200, 255, 0));
  glow.setColorAt(0.8, QColor(110, 215, 255));
  glow.setColorAt(1.0, QColor(80, 200, 255, 0));
  painter.fillRect(QRect(phase_ - kSegment, 0, kSegment, height()), glow);
}

LevelBar::LevelBar(int drawnHeight, QWidget* parent)
    : QProgressBar(parent), drawnHeight_(drawnHeight) {
  setOrientation(Qt::Vertical);
  setTextVisible(false);
}

void LevelBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect body(0, 0, width(), std::min(drawnHeight_, height()));
  painter.fillRect(body, QColor(18, 20, 23));
  const int span = maximum() - minimum();
  if (span <= 0 || body.height() <= 0) return;
  const int level = std::clamp(value() - minimum(), 0, span);
  // Rounded to the nearest pixel: a body 100 px high at level 1 of a span of 3 fills (100 + 1) / 3
  // = 33 px.
  const int filled = (body.height() * level + span / 2) / span;  // pixels, from the bottom
  QLinearGradient colours(0, body.height(), 0, 0);
  colours.setColorAt(0.0, QColor(46, 204, 120));
  colours.setColorAt(0.65, QColor(232, 200, 70));
  colours.setColorAt(1.0, QColor(250, 84, 64));
  painter.fillRect(QRect(0, body.height() - filled, width(), filled), colours);
}

int JumpingSliderStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
  // The left button jumps straight to the clicked spot; every other hint falls through to the base
  // style.
  if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace qlt
