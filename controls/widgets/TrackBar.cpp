#include "controls/widgets/TrackBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "controls/DrawingRoutines.h"
#include "controls/Resources.h"
#include "controls/SystemColors.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kTrackBarDefaultWidth = 65;
constexpr int kTrackBarDefaultHeight = 17;
constexpr int kTrackInset = 3;         // left and right of the track
constexpr int kTrackBottomSpace = 6;   // below the track, where the thumb sits
constexpr int kStyledThumbWidth = 16;   // room for the style's thumb
constexpr int kClassicThumbLeft = 4;   // from the thumb's centre
constexpr int kClassicThumbTop = 9;    // from the bottom

// The classic thumb, shared by every bar: "TrackbarThumb" in the button colours, its top-left colour transparent.
const QImage& ClassicThumb() {
  static const QImage thumb = [] {
    QImage image = LoadSysColorBitmap("TrackbarThumb").convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == transparent) image.setPixel(x, y, 0);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }();
  return thumb;
}

}  // namespace

TAdvTrackBar::TAdvTrackBar(QWidget* parent)
    : TAdvHelpControl(parent), FColor(SystemColor(TSystemColor::clBtnFace)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  resize(ScaleDpi(*this, kTrackBarDefaultWidth), ScaleDpi(*this, kTrackBarDefaultHeight));
}

QSize TAdvTrackBar::sizeHint() const { return QSize(ScaleDpi(*this, kTrackBarDefaultWidth), HintHeight()); }

// Narrower, the thumb still has room to move or the interior text would be cut; lower, the thumb would be cut.
QSize TAdvTrackBar::minimumSizeHint() const {
  // The interior lies inside the track's two bevels (the style's groove and its edge); the owner keeps one pixel.
  const int text = FInteriorText.isEmpty() ? 0 : fontMetrics().horizontalAdvance(FInteriorText) + 5;
  return QSize(std::max(ScaleDpi(*this, 2 * (kTrackInset + kStyledThumbWidth)), 2 * ScaleDpi(*this, kTrackInset) + text),
               HintHeight());
}

int TAdvTrackBar::InteriorHeight() const { return FInteriorText.isEmpty() ? 0 : fontMetrics().height(); }

// The classic interior lies inside two bevels above the thumb's space.
int TAdvTrackBar::HintHeight() const {
  return std::max(ScaleDpi(*this, kTrackBarDefaultHeight), InteriorHeight() + 4 + ScaleDpi(*this, kTrackBottomSpace));
}

void TAdvTrackBar::SetInteriorText(const QString& value) {
  if (value == FInteriorText) return;
  FInteriorText = value;
  updateGeometry();
  update();
}

void TAdvTrackBar::changeEvent(QEvent* event) {
  TAdvHelpControl::changeEvent(event);
  if (event->type() == QEvent::FontChange && !FInteriorText.isEmpty()) updateGeometry();
}

void TAdvTrackBar::SetMin(int value) {
  if (value == FMin) return;
  FMin = value;
  if (FMax < FMin) FMax = FMin;
  if (FPosition < FMin) SetPosition(FMin);
  UpdateThumbPos();
  update();
}

void TAdvTrackBar::SetMax(int value) {
  if (value == FMax) return;
  FMax = value;
  if (FMin > FMax) FMin = FMax;
  if (FPosition > FMax) SetPosition(FMax);
  UpdateThumbPos();
  update();
}

void TAdvTrackBar::SetPosition(int value) {
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition) return;
  FPosition = value;
  UpdateThumbPos();
  update();
}

void TAdvTrackBar::SetColor(const QColor& value) {
  if (value == FColor) return;
  FColor = value;
  update();
}

void TAdvTrackBar::Redraw() {
  if (!FChanging) repaint();
}

void TAdvTrackBar::Change() {
  const QScopedValueRollback changing(FChanging, true);
  if (OnChange) OnChange(*this);
}

void TAdvTrackBar::UpdateThumbPos() {
  if (FOffset <= 0) return;
  FThumbPos = platform::MulDiv(FPosition - FMin, ThumbRange(), FMax - FMin) + FOffset;
}

void TAdvTrackBar::TrackTo(int x) {
  const int thumb = std::max(FOffset, std::min(x, width() - FOffset - 1));
  if (thumb == FThumbPos) return;
  FThumbPos = thumb;
  // A bar with a single thumb position divides by zero, which MulDiv answers with −1: keep Position in range.
  FPosition = std::clamp(platform::MulDiv(thumb - FOffset, FMax - FMin, ThumbRange()) + FMin, FMin, FMax);
  repaint();
  Change();
}

void TAdvTrackBar::paintEvent(QPaintEvent*) {
  if (VisualStylesActive()) return PaintStyled();
  QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  const QRect track(ScaleDpi(*this, kTrackInset), 0, width() - 2 * ScaleDpi(*this, kTrackInset),
                    height() - ScaleDpi(*this, kTrackBottomSpace));
  canvas.fill(FColor);
  DrawBevelFrame(painter, track, SystemColor(TSystemColor::clBtnShadow), SystemColor(TSystemColor::clBtnHighlight));
  const QRect inner = track.adjusted(1, 1, -1, -1);
  DrawBevelFrame(painter, inner, SystemColor(TSystemColor::cl3DDkShadow), SystemColor(TSystemColor::clBtnFace));
  const QRect interior = inner.adjusted(1, 1, -1, -1);
  FOffset = interior.left() + 1;
  if (OnPaintInterior) OnPaintInterior(*this, painter, interior);
  if (FThumbPos == 0) UpdateThumbPos();
  DrawThumb(painter, FThumbPos);
  painter.end();
  QPainter(this).drawImage(0, 0, canvas);
}

void TAdvTrackBar::DrawThumb(QPainter& painter, int x) {
  painter.drawImage(x - ScaleDpi(*this, kClassicThumbLeft), height() - ScaleDpi(*this, kClassicThumbTop),
                    ClassicThumb());
}

// The style's own slider, on the parent's background: its groove filled up to the thumb, the owner's interior
// painted into the groove, then the thumb, centred on the thumb position. The thumb's centre runs over the bar's
// thumb range, so the style is given that range in pixels as its value range.
void TAdvTrackBar::PaintStyled() {
  QPainter painter(this);
  QStyleOptionSlider option;
  option.initFrom(this);
  option.orientation = Qt::Horizontal;
  const int length = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
  FOffset = ScaleDpi(*this, kTrackInset) + length / 2;
  if (FThumbPos == 0) UpdateThumbPos();
  const int range = std::max(ThumbRange(), 0);
  option.rect = QRect(FOffset - length / 2, 0, range + length, height());
  option.minimum = 0;
  option.maximum = range;
  option.sliderPosition = option.sliderValue = std::clamp(FThumbPos - FOffset, 0, range);
  option.subControls = QStyle::SC_SliderGroove;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  if (OnPaintInterior) {
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QRect interior = groove.adjusted(1, 1, -1, -1);
    // A groove lower than the interior height gets a taller interior on its middle line.
    if (const int least = InteriorHeight(); interior.height() < least) {
      interior.setTop(std::max(interior.center().y() - least / 2, 0));
      interior.setHeight(std::min(least, height() - interior.top()));
    }
    OnPaintInterior(*this, painter, interior);
  }
  option.subControls = QStyle::SC_SliderHandle;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void TAdvTrackBar::resizeEvent(QResizeEvent* event) {
  UpdateThumbPos();
  update();
  TAdvHelpControl::resizeEvent(event);
}

void TAdvTrackBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || (event->type() == QEvent::MouseMove && FMouseDown)) {
    FMouseDown = true;
    TrackTo(event->position().toPoint().x());
  }
  event->accept();
}

void TAdvTrackBar::mouseMoveEvent(QMouseEvent* event) {
  if (FMouseDown) {
    // Descendants that extend the press see every step of a drag.
    mousePressEvent(event);
    return;
  }
  event->accept();
}

void TAdvTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  FMouseDown = false;
  event->accept();
}

}  // namespace zt
