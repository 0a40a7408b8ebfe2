/*
 * Draws the time scale and turns mouse positions into frames. FrameX and FrameAt convert between
 * frames and pixels for painting and mouse handling alike, so what is drawn and what is hit agree.
 * Painting has two layers: a cached pixmap with groove, ticks and numbers, rebuilt only when
 * stale, and the thumb and keys drawn over it each time. A press either jumps to a key or begins a
 * drag, during which TrackMouse stores each new frame before it fires OnChange.
 */
#include "tools/animation/AnimationTimeSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtWidgets/qdrawutil.h>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "controls/animation/AnimationIndicator.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

namespace {

// Pixels (at 96 DPI) a mark needs on a ruler.
constexpr int kMarkPlace = 5;

// Slider geometry at 96 DPI.
constexpr int kMargin = 8;
// The groove's middle, 15 + 1, is also the thumb's, 8 + 8, so the thumb sits centred on it.
constexpr int kGrooveTop = 15;
constexpr int kGrooveHeight = 2;
// Counted up from the lower edge; the strip below the marks holds the frame numbers.
constexpr int kMarkBottomFromEnd = 14;
constexpr int kShortMark = 4;
constexpr int kLongMark = 8;
constexpr int kThumbTop = 8;
// Odd, so that with a margin of 8 the thumb reaches equally far, 8 pixels, to both sides of its
// frame's x.
constexpr int kThumbWidth = 17;
constexpr int kThumbHeight = 16;
constexpr int kThumbBarTop = 12;
constexpr int kThumbBarHeight = 8;
// Height of the strip for key markers, which ends just above the thumb at 8. It also serves as the
// distance within which a click picks a key.
constexpr int kKeyBand = 7;
constexpr int kLabelRightGap = 2;

// Indexes in the shared animation image list.
constexpr int kKeyImage = 0;
constexpr int kCurrentKeyImage = 1;

int Saturated(std::int64_t value) {
  return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

// Draws one pixel wide, with bottom excluded. The solid fill comes first so that the gaps of the
// pattern show the button colour and not what lies beneath.
void DrawDottedLine(QPainter& painter, const QPalette& palette, int x, int top, int bottom) {
  if (bottom <= top) return;
  const QRect line(x, top, 1, bottom - top);
  painter.fillRect(line, palette.button());
  painter.fillRect(line, QBrush(palette.buttonText().color(), Qt::Dense4Pattern));
}

}  // namespace

// Counts how many gaps of minimum size fit the width and raises the step until the marks need no
// more. For width 484 and 100 frames at 96 DPI, 483 / 5 gives 96 gaps, so 97 marks fit; step 1
// needs 100 and step 2 needs 50. The result is step 2, long marks every 10 and numbers every 20.
TRulerTicks RulerTickSpacing(const QWidget& control, int width, int count) {
  const std::int64_t places = std::max(width - 1, 0) / std::max(ScaleDpi(control, kMarkPlace), 1);
  std::int64_t step = 1;
  int n = 0;
  while ((static_cast<std::int64_t>(count) + step - 1) / step > places + 1) {
    step *= 2;
    // Doubling alone would give 1, 2, 4; the added quarter turns 4 into 5 and 40 into 50, which
    // yields 1, 2, 5, 10, 20, 50.
    if (n % 3 == 1) step += step / 4;
    ++n;
  }
  TRulerTicks ticks;
  ticks.Step = Saturated(step);
  // For steps of the 5 kind the long marks come at every second step, so step 5 has them at 10 and
  // not at 25.
  ticks.GroupSpacing = Saturated(n % 3 == 2 ? 2 * step : 5 * step);
  ticks.SectionSpacing = Saturated(10 * step);
  return ticks;
}

TAnimationTimeSlider::TAnimationTimeSlider(QWidget* parent) : QWidget(parent) {
  // Qt then does not clear the background, so each paint must cover the whole widget; the scale
  // pixmap does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAnimationTimeSlider::SetFrameCount(int value) {
  if (value == FFrameCount) return;
  FFrameCount = value;
  // Ticks and numbers depend on the count. A new current frame needs no rebuild, as the thumb is
  // not part of the pixmap.
  FScaleValid = false;
  update();
}

void TAnimationTimeSlider::SetFrameIndex(int value) {
  if (value == FFrameIndex || FMouseDown) return;
  FFrameIndex = value;
  update();
}

void TAnimationTimeSlider::SetKeyCount(int value) {
  value = std::max(value, 0);
  if (value == KeyCount()) return;
  // A changed count resets all keys, not just the added ones, so the caller has to set each key
  // again.
  FKeys.assign(static_cast<std::size_t>(value), 1);
  update();
}

void TAnimationTimeSlider::SetKey(int index, int frame) {
  FKeys.at(static_cast<std::size_t>(index)) = frame;
  update();
}

int TAnimationTimeSlider::S(int value) const { return ScaleDpi(*this, value); }

// Distance from the first frame's mark to the last one's; the extra pixel is the width of the last
// mark itself. A width of 417 at 96 DPI gives 400.
int TAnimationTimeSlider::UsableWidth() const { return width() - 2 * S(kMargin) - S(1); }

int TAnimationTimeSlider::MarkBottom() const { return height() - S(kMarkBottomFromEnd); }

int TAnimationTimeSlider::FrameX(int frame) const {
  // A document of one frame (parameter text may carry it) has no scale to spread over.
  if (FFrameCount < 2) return S(kMargin);
  const std::int64_t f = std::clamp(frame, 1, FFrameCount);
  // The 64-bit product cannot overflow for long animations. With 400 usable pixels and 101 frames,
  // frame 51 stands at 8 + 400 * 50 / 100 = 208.
  return S(kMargin) + static_cast<int>(UsableWidth() * (f - 1) / (FFrameCount - 1));
}

int TAnimationTimeSlider::FrameAt(int x) const {
  const int usable = UsableWidth();
  // Guards both divisions below against zero.
  if (FFrameCount < 2 || usable <= 0) return 1;
  const std::int64_t gaps = FFrameCount - 1;
  // Adding half a gap before the division rounds to the nearest frame. With 400 pixels and 100
  // gaps, x 209 gives 203 * 100 / 400 + 1 = 51, and x 210, midway to the next mark, gives 52.
  const std::int64_t f = (x - S(kMargin) + usable / (2 * gaps)) * gaps / usable + 1;
  return static_cast<int>(std::clamp<std::int64_t>(f, 1, FFrameCount));
}

std::vector<TSliderMark> TAnimationTimeSlider::Marks() const {
  const TRulerTicks ticks = RulerTickSpacing(*this, width() - 2 * S(kMargin), FFrameCount);
  std::vector<TSliderMark> marks;
  // Adds one mark and decides on its number. With 105 frames and a section of 20, frame 80 is
  // numbered because 80 + 10 is below 105, while frame 100 stays without a number and 105 gets a
  // right-aligned one.
  auto add = [&](int frame) {
    TSliderLabel label = TSliderLabel::slNone;
    if (FFrameCount < 2) {
      label = TSliderLabel::slCentred;
    } else if (frame == 1 || frame == FFrameCount || frame % ticks.SectionSpacing == 0) {
      // A section's label too close to the last frame's would run into it.
      if (static_cast<std::int64_t>(frame) + ticks.SectionSpacing / 2 < FFrameCount)
        label = TSliderLabel::slCentred;
      else if (frame == FFrameCount)
        label = TSliderLabel::slRightAligned;
    }
    marks.push_back({frame, FrameX(frame), frame % ticks.GroupSpacing == 0, label});
  };
  add(1);
  if (FFrameCount < 2) return marks;
  // Frame 1 is already added, so steps 1 and 2 begin at 2; larger steps begin at their first
  // multiple. The 64-bit counter cannot overflow when a large step is added near the end.
  for (std::int64_t f = ticks.Step <= 2 ? 2 : ticks.Step; f < FFrameCount; f += ticks.Step) add(static_cast<int>(f));
  add(FFrameCount);
  return marks;
}

void TAnimationTimeSlider::RebuildScale() {
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels for a sharp picture; with the ratio set, the painter still works in the
  // widget's own coordinates.
  FScaleBitmap = QPixmap(size().expandedTo(QSize(0, 0)) * ratio);
  FScaleBitmap.setDevicePixelRatio(ratio);
  FScaleValid = true;
  // An empty widget gives a null pixmap, on which no painter can begin.
  if (FScaleBitmap.isNull()) return;
  QPainter painter(&FScaleBitmap);
  const QPalette& colors = palette();
  painter.fillRect(rect(), colors.window());
  qDrawShadePanel(&painter, QRect(S(kMargin), S(kGrooveTop), width() - 2 * S(kMargin), S(kGrooveHeight)), colors,
                  true, 1, &colors.button());
  painter.setPen(colors.buttonText().color());
  painter.setFont(font());
  const int markBottom = MarkBottom();
  const int markTop = markBottom - S(kShortMark);
  const int groupMarkTop = markBottom - S(kLongMark);
  const QFontMetrics metrics(font());
  for (const TSliderMark& mark : Marks()) {
    if (mark.Label != TSliderLabel::slNone) {
      DrawDottedLine(painter, colors, mark.X, 0, markTop);
      const QString text = QString::number(mark.Frame);
      const int textWidth = metrics.horizontalAdvance(text);
      const int left = mark.Label == TSliderLabel::slCentred ? mark.X - textWidth / 2
                                                             : width() - S(kLabelRightGap) - textWidth;
      // The point is the text's baseline. Digits have no descenders, so they can stand on the
      // lower edge.
      painter.drawText(QPoint(left, height()), text);
    }
    // drawLine includes its end point, hence the 1 subtracted.
    painter.drawLine(mark.X, mark.Long ? groupMarkTop : markTop, mark.X, markBottom - 1);
  }
}

void TAnimationTimeSlider::paintEvent(QPaintEvent*) {
  // A resize does not clear the flag, so the size is compared here; the ratio changes when the
  // window moves to a screen with another scale.
  if (!FScaleValid || FScaleBitmap.deviceIndependentSize().toSize() != size() ||
      FScaleBitmap.devicePixelRatio() != devicePixelRatioF())
    RebuildScale();
  QPainter painter(this);
  painter.drawPixmap(0, 0, FScaleBitmap);
  DrawThumb(painter);
  DrawKeys(painter);
}

void TAnimationTimeSlider::DrawThumb(QPainter& painter) {
  const QPalette& colors = palette();
  const int x = FrameX(FFrameIndex);
  DrawDottedLine(painter, colors, x, 0, MarkBottom());
  // mousePressEvent tests the same rectangle, so a change here must be made there too.
  const QRect thumb(x - S(kMargin), S(kThumbTop), S(kThumbWidth), S(kThumbHeight));
  qDrawShadePanel(&painter, thumb, colors, false, 1, &colors.button());
  qDrawShadePanel(&painter, thumb.adjusted(S(2), S(2), -S(2), -S(2)), colors, true, 1);
  painter.fillRect(QRect(x - S(1), S(kThumbBarTop), S(3), S(kThumbBarHeight)), colors.buttonText());
}

void TAnimationTimeSlider::DrawKeys(QPainter& painter) {
  const TAdvImageList& images = AnimationImageList();
  const int top = S(kKeyBand / 2) - images.Height() / 2;
  bool onCurrent = false;
  for (int frame : FKeys) {
    // The current frame's key is only noted here and drawn once after the loop, even if several
    // keys share that frame.
    if (frame == FFrameIndex) {
      onCurrent = true;
      continue;
    }
    images.Draw(painter, FrameX(frame) - images.Width() / 2, top, kKeyImage, TAdvImageState::bisNormal);
  }
  // The key on the current frame lies over its neighbours.
  if (onCurrent)
    images.Draw(painter, FrameX(FFrameIndex) - images.Width() / 2, top, kCurrentKeyImage, TAdvImageState::bisNormal);
}

void TAnimationTimeSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  // Presses on the strip of frame numbers do nothing.
  if (pos.y() >= height() - S(kMarkBottomFromEnd)) return;
  // The test for an empty list is also needed by min_element below, whose result is dereferenced.
  if (pos.y() < S(kKeyBand) && !FKeys.empty()) {
    auto distance = [&](int frame) { return std::abs(FrameX(frame) - pos.x()); };
    const int nearest = *std::min_element(FKeys.begin(), FKeys.end(),
                                          [&](int a, int b) { return distance(a) < distance(b); });
    if (distance(nearest) < S(kKeyBand)) {
      // A key past the last frame is drawn at the end of the scale, so a click on it goes to the
      // last frame. FMouseDown stays false, so no drag follows.
      FFrameIndex = std::clamp(nearest, 1, std::max(FFrameCount, 1));
      update();
      if (OnChange) OnChange();
      return;
    }
  }
  const int x = FrameX(FFrameIndex);
  const QRect thumb(x - S(kMargin), S(kThumbTop), S(kThumbWidth), S(kThumbHeight));
  // Keeps the thumb from jumping when it is grabbed off centre: taken 3 pixels right of its
  // middle, it stays 3 pixels left of the pointer. Elsewhere the offset is 0 and the thumb moves
  // to the pointer.
  FMouseOffset = thumb.contains(pos) ? pos.x() - x : 0;
  // Set before TrackMouse, because OnChange may lead the owner back to SetFrameIndex, which must
  // not move the thumb during a drag.
  FMouseDown = true;
  TrackMouse(pos.x());
}

void TAnimationTimeSlider::mouseMoveEvent(QMouseEvent* event) {
  // Qt sends moves here while the button is held even outside the widget; FrameAt limits them to
  // the valid frames.
  if (FMouseDown) TrackMouse(event->position().toPoint().x());
}

void TAnimationTimeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !FMouseDown) return;
  TrackMouse(event->position().toPoint().x());
  FMouseDown = false;
}

void TAnimationTimeSlider::TrackMouse(int x) {
  const int frame = FrameAt(x - FMouseOffset);
  // Moves within the same frame end here, so OnChange fires once per new frame and not per pixel.
  if (frame == FFrameIndex) return;
  FFrameIndex = frame;
  update();
  if (OnChange) OnChange();
}

void TAnimationTimeSlider::changeEvent(QEvent* event) {
  // Colours and font are painted into the pixmap, so a change of either makes it stale.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) FScaleValid = false;
  QWidget::changeEvent(event);
}

}  // namespace zt
