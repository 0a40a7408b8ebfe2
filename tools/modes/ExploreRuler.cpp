/*
 * Draws a tick scale into a cached pixmap and repeats its main divisions as grid lines on a
 * caller's canvas. Walk is the common source of positions: Divisions adds labels to them for
 * BuildStrip, and PaintLines uses the sections, so strip and grid agree. Setters and resizing mark
 * the cache stale, and the next paintEvent rebuilds it. Mouse moves between press and release are
 * reported through OnDrag; the ruler does not shift its own origin, which is left to the owner.
 */
#include "tools/modes/ExploreRuler.h"

#include <QColor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "controls/widgets/SmallControls.h"
#include "platform/MulDiv.h"
#include "tools/animation/AnimationTimeSlider.h"

namespace zt {

namespace {

// Tick lengths at 96 DPI, and the gap a label keeps before the next one.
constexpr int kSectionTick = 8;
constexpr int kGroupTick = 5;
constexpr int kPlainTick = 2;
constexpr int kExploreRulerLabelGap = 10;

// In 96 DPI pixels; BuildStrip scales the result.
int TickLength(TRulerDivisionKind kind) {
  switch (kind) {
    case TRulerDivisionKind::rdSection:
      return kSectionTick;
    case TRulerDivisionKind::rdGroup:
      return kGroupTick;
    default:
      return kPlainTick;
  }
}

}  // namespace

TExploreRuler::TExploreRuler(TExploreRulerOrientation orientation, QWidget* parent)
    : QWidget(parent), FOrientation(orientation) {
  // Qt no longer clears the background, so paintEvent has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Like the other setters, it keeps the cached strip when the value is unchanged, which saves
// asking for all labels again.
void TExploreRuler::SetMargin(int value) {
  if (value == FMargin) return;
  FMargin = value;
  InvalidateScale();
}

void TExploreRuler::SetOrigin(std::int32_t value) {
  if (value == FOrigin) return;
  FOrigin = value;
  InvalidateScale();
}

void TExploreRuler::SetRange(std::int32_t value) {
  if (value == FRange) return;
  FRange = value;
  InvalidateScale();
}

void TExploreRuler::SetSize(int value) {
  if (value == FSize) return;
  FSize = value;
  InvalidateScale();
}

// Qt merges pending updates, so several setters in a row cost one rebuild.
void TExploreRuler::InvalidateScale() {
  FBitmapValid = false;
  update();
}

int TExploreRuler::Length() const { return FOrientation == TExploreRulerOrientation::erHorizontal ? width() : height(); }

int TExploreRuler::S(int value) const { return ScaleDpi(*this, value); }

// Places the middle of the range at the middle of the ruler. With size 276 and range 1000, unit
// 500 lands at 138 + 138 - 138 = 138 on a ruler 276 long, and at 138 + 118 - 138 = 118 on one 236
// long, where unit 0 falls at -20, before the start. FRange must not be zero; Walk checks that.
int TExploreRuler::UnitPos(std::int32_t unit) const {
  const int half = FSize / 2;
  return platform::MulDiv(unit, 2 * half, FRange) + Length() / 2 - half;
}

void TExploreRuler::Walk(const std::function<void(std::int32_t, int, TRulerDivisionKind)>& visit) const {
  if (FRange <= 0) return;
  const TRulerTicks ticks = RulerTickSpacing(*this, FSize, FRange);
  // At least 1, since a zero step would break the remainder below and never advance the loop.
  const std::int64_t step = std::max(ticks.Step, 1);
  const int length = Length();
  // Starts at the origin's remainder so that every unit visited is a whole number of steps from
  // the origin, even when the origin is out of sight: origin 23 with step 5 gives 3, 8, 13, and
  // origin -7 gives -2, 3, 8. The 64-bit counter cannot overflow near the end of the 32-bit range.
  for (std::int64_t i = FOrigin % step; i < FRange; i += step) {
    const auto unit = static_cast<std::int32_t>(i);
    const int pos = UnitPos(unit);
    if (pos < FMargin || pos >= length) continue;
    const std::int64_t fromOrigin = i - FOrigin;
    TRulerDivisionKind kind = TRulerDivisionKind::rdPlain;
    // Sections are tested first because a unit can satisfy both tests. With group spacing 50 and
    // section spacing 100, distance 100 is a section, 150 a group and 130 plain. Negative
    // distances work alike, as just a zero remainder counts.
    if (fromOrigin % ticks.SectionSpacing == 0)
      kind = TRulerDivisionKind::rdSection;
    else if (fromOrigin % ticks.GroupSpacing == 0)
      kind = TRulerDivisionKind::rdGroup;
    visit(unit, pos, kind);
  }
}

// Labels are placed greedily from the start: one that would touch its predecessor or cross either
// end keeps its text but is not drawn, and does not move labelEnd. At 100% scaling a label 40 wide
// at 100 covers 80 to 120 and sets labelEnd to 130; the next, 40 wide at 145, would start at 125
// and is left out.
std::vector<TRulerDivision> TExploreRuler::Divisions() {
  std::vector<TRulerDivision> divisions;
  const QFontMetrics metrics(font());
  const int length = Length();
  int labelEnd = FMargin;
  Walk([&](std::int32_t unit, int pos, TRulerDivisionKind kind) {
    TRulerDivision division{unit, pos, kind, QString(), false};
    if (kind == TRulerDivisionKind::rdSection && OnLabel) {
      OnLabel(*this, pos, division.Label);
      if (!division.Label.isEmpty()) {
        const int textWidth = metrics.horizontalAdvance(division.Label);
        const int start = pos - textWidth / 2;
        if (start >= labelEnd && start + textWidth <= length) {
          division.LabelDrawn = true;
          labelEnd = pos + textWidth / 2 + S(kExploreRulerLabelGap);
        }
      }
    }
    divisions.push_back(std::move(division));
  });
  return divisions;
}

void TExploreRuler::BuildStrip() {
  const bool horizontal = FOrientation == TExploreRulerOrientation::erHorizontal;
  const int depth = S(kStripDepth);
  const int length = Length();
  const QSize size = horizontal ? QSize(length, depth) : QSize(depth, length);
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels, so the strip stays sharp on scaled screens: 276 by 24 at ratio 2 makes
  // 552 by 48. The minimum of 1 by 1 avoids a null pixmap, which cannot be painted on, when the
  // ruler has no length.
  FBitmap = QPixmap(size.expandedTo(QSize(1, 1)) * ratio);
  FBitmap.setDevicePixelRatio(ratio);
  // Set before Divisions calls OnLabel, so an InvalidateScale made from that callback is not
  // overwritten.
  FBitmapValid = true;
  QPainter painter(&FBitmap);
  const QPalette& colors = palette();
  painter.fillRect(QRect(QPoint(0, 0), size), colors.button());
  painter.setPen(colors.buttonText().color());
  if (horizontal)
    painter.drawLine(FMargin, depth - 1, length - 1, depth - 1);
  else
    painter.drawLine(depth - 1, FMargin, depth - 1, length - 1);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  for (const TRulerDivision& division : Divisions()) {
    const int tick = S(TickLength(division.Kind));
    if (horizontal)
      painter.drawLine(division.Pos, depth - tick - 1, division.Pos, depth - 1);
    else
      painter.drawLine(depth - tick - 1, division.Pos, depth - 1, division.Pos);
    if (!division.LabelDrawn) continue;
    const int textWidth = metrics.horizontalAdvance(division.Label);
    if (horizontal) {
      painter.drawText(division.Pos - textWidth / 2, metrics.ascent(), division.Label);
    } else {
      // Read from bottom to top: the text's top faces the left edge of the strip.
      painter.save();
      // After the turn, text runs upwards, so it starts half its width below the division: at 100
      // with width 40 it runs from 120 up to 80.
      painter.translate(0, division.Pos + textWidth / 2);
      painter.rotate(-90);
      painter.drawText(0, metrics.ascent(), division.Label);
      painter.restore();
    }
  }
}

// Positions serve directly as canvas coordinates, so the canvas must line up with the ruler along
// its axis. OnLabel is not asked, and a section gets its line even where its label found no room.
void TExploreRuler::PaintLines(QPainter& painter, const QRect& rect, const QColor& foreground,
                               const QColor& background) const {
  const bool horizontal = FOrientation == TExploreRulerOrientation::erHorizontal;
  painter.save();
  painter.setBrushOrigin(0, 0);
  const QBrush pattern(foreground, Qt::Dense4Pattern);
  Walk([&](std::int32_t, int pos, TRulerDivisionKind kind) {
    if (kind != TRulerDivisionKind::rdSection) return;
    const QRect line = horizontal ? QRect(pos, rect.top(), 1, rect.height()) : QRect(rect.left(), pos, rect.width(), 1);
    // The pattern leaves its gaps unpainted, so the background colour goes down first.
    painter.fillRect(line, background);
    painter.fillRect(line, pattern);
  });
  painter.restore();
}

void TExploreRuler::paintEvent(QPaintEvent*) {
  // The ratio changes when the window moves to a screen with another scaling; the old pixmap would
  // then be blurred or the wrong resolution.
  if (!FBitmapValid || FBitmap.devicePixelRatio() != devicePixelRatioF()) BuildStrip();
  QPainter painter(this);
  const bool horizontal = FOrientation == TExploreRulerOrientation::erHorizontal;
  const int depth = S(kStripDepth);
  const QPoint strip = horizontal ? QPoint(0, height() - depth) : QPoint(width() - depth, 0);
  const QRect rest = horizontal ? QRect(0, 0, width(), strip.y()) : QRect(0, 0, strip.x(), height());
  if (!rest.isEmpty()) painter.fillRect(rest, palette().window());
  painter.drawPixmap(strip, FBitmap);
}

void TExploreRuler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  InvalidateScale();
}

void TExploreRuler::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  FDragging = true;
  FDragStart = event->position().toPoint();
}

void TExploreRuler::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!FDragging) return;
  const QPoint pos = event->position().toPoint();
  const int distance =
      FOrientation == TExploreRulerOrientation::erHorizontal ? pos.x() - FDragStart.x() : pos.y() - FDragStart.y();
  // Moving the start along makes each call report just the new distance: moves of 5 and 3 pixels
  // arrive as 5 and 3, not 5 and 8.
  FDragStart = pos;
  if (OnDrag) OnDrag(*this, distance);
}

void TExploreRuler::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  FDragging = false;
}

}  // namespace zt
