// Painting of the timeline view and of its ruler.

#include <QPainter>
#include <algorithm>

#include "controls/animation/AnimationIndicator.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "values/Animation.h"

namespace zt {

namespace {

// Sizes at 96 DPI.
constexpr int kBarInset = 4;       // from the row's top to the bar's
constexpr int kBarShortening = 9;  // the bar is this much lower than the row
constexpr int kValueBarGrowth = 2; // a value row's bar is this much taller at top and at bottom
constexpr int kHandleWidth = 6;
constexpr int kKeyBoxSize = 11;
constexpr int kRulerTick = 5;
constexpr int kRulerGroupTick = 8;
constexpr int kRulerLabelTop = 24;  // from the ruler's bottom
// The weight of the outside colour's blend of button face and window colour.
constexpr int kOutsideWeight = 128;
// The key marker of the shared animation images.
constexpr int kTimelineViewPaintKeyImage = 1;

QColor Sys(TSystemColor color) { return SystemColor(color); }

QColor OutsideColor() {
  const auto ref = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
  const TColorRef blend = BlendColors(ref(Sys(TSystemColor::clBtnFace)), ref(Sys(TSystemColor::clWindow)),
                                      kOutsideWeight);
  return QColor(blend & 0xFF, blend >> 8 & 0xFF, blend >> 16 & 0xFF);
}

// A rectangle outlined with the pen and filled with the brush, like the classic Rectangle call: the outline lies
// on the rectangle's outermost pixels.
void DrawRectangle(QPainter& painter, const QRect& rect, const QColor& pen, const QColor& brush) {
  if (rect.isEmpty()) return;
  painter.fillRect(rect, pen);
  painter.fillRect(rect.adjusted(1, 1, -1, -1), brush);
}

// The dotted focus frame on the outermost pixels of Rect, inverting every other pixel so that the frame shows on
// any colour.
void DrawFocusRect(QPainter& painter, const QRect& rect) {
  if (rect.isEmpty()) return;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QBrush dots(Qt::white, Qt::Dense4Pattern);
  painter.setBrushOrigin(rect.topLeft());
  painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), dots);
  if (rect.height() > 1) painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), dots);
  if (rect.height() > 2) {
    painter.fillRect(QRect(rect.left(), rect.top() + 1, 1, rect.height() - 2), dots);
    if (rect.width() > 1) painter.fillRect(QRect(rect.right(), rect.top() + 1, 1, rect.height() - 2), dots);
  }
  painter.restore();
}

}  // namespace

// The key marker of the shared animation images, premultiplied once a paint: the list keeps straight alpha, which
// the painter would convert again for each of thousands of keys.
struct TTimelineView::TKeyMarker {
  QImage Image;
  int Width;
  int Height;
};

void TTimelineView::Paint(QPainter& painter) {
  const QRect client = viewport()->rect();
  const qreal ratio = devicePixelRatioF();
  if (FBitmap.deviceIndependentSize().toSize() != client.size() || FBitmap.devicePixelRatio() != ratio) {
    FBitmap = QPixmap(client.size() * ratio);
    FBitmap.setDevicePixelRatio(ratio);
  }
  if (FBitmap.isNull()) return;
  {
    QPainter canvas(&FBitmap);
    if (FItems.empty())
      canvas.fillRect(client, Sys(TSystemColor::clBtnFace));
    else
      PaintRows(canvas, client);
  }
  painter.drawPixmap(0, 0, FBitmap);
}

void TTimelineView::PaintRows(QPainter& painter, const QRect& client) {
  const QColor face = Sys(TSystemColor::clBtnFace);
  const QColor window = Sys(TSystemColor::clWindow);
  const QColor shadow = Sys(TSystemColor::clBtnShadow);
  const QColor outside = OutsideColor();
  const int a = FrameToX(1);
  const int b = FrameToX(FFrameCount);

  // Background: the frames of the animation in the window colour with a grid line every group, the rest outside.
  struct TPart {
    QRect Rect;
    QColor Color;
  };
  const TPart parts[] = {{QRect(QPoint(client.left(), client.top()), QPoint(std::min(a - 1, client.right()), client.bottom())), outside},
                         {QRect(QPoint(std::max(a, client.left()), client.top()), QPoint(std::min(b, client.right()), client.bottom())), window},
                         {QRect(QPoint(std::max(b + 1, client.left()), client.top()), client.bottomRight()), outside}};
  for (const TPart& part : parts)
    if (part.Rect.isValid()) painter.fillRect(part.Rect, part.Color);
  const int group = std::max(FMarks.GroupSpacing, 1);
  for (long long s = 0; s <= static_cast<long long>(FFrameCount) + group; s += group) {
    const int frame = static_cast<int>(std::clamp<long long>(s, 1, FFrameCount));
    const int x = FrameToX(frame);
    if (x < client.left() || x > client.right()) continue;
    painter.fillRect(QRect(x, client.top(), 1, client.height()),
                     frame == 1 || frame == FFrameCount ? face : outside);
  }

  // Row separators: a dotted line on each row's last pixel line that scrolls with the rows.
  const int first = std::max(ScrollOffset() / FItemHeight, 0);
  painter.setBrushOrigin(-HorzPosition(), -ScrollOffset());
  for (int row = first; row < Count() && RowTop(row) < client.height(); ++row) {
    const int y = RowTop(row) + FItemHeight - 1;
    for (const TPart& part : parts) {
      if (!part.Rect.isValid()) continue;
      const QRect line(part.Rect.left(), y, part.Rect.width(), 1);
      painter.fillRect(line, part.Color);
      painter.fillRect(line, QBrush(shadow, Qt::Dense4Pattern));
    }
  }
  painter.setBrushOrigin(0, 0);

  const QColor text = Sys(TSystemColor::clWindowText);
  const QColor highlight = Sys(TSystemColor::clHighlight);
  const TAdvImageList& images = AnimationImageList();
  const TKeyMarker marker{images.Image(kTimelineViewPaintKeyImage).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          images.Width(), images.Height()};
  // Double-size markers are drawn at the list's size.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, images.DevicePixelRatio() != 1.0);
  for (int row = first; row < Count() && RowTop(row) < client.height(); ++row) {
    const TTimelineNode* node = Item(row);
    int begin = 0;
    int end = 0;
    RowRange(row, begin, end);
    if (node == nullptr || end < begin) continue;
    const bool isValue = ValueOf(row) != nullptr;
    const int grow = isValue ? S(kValueBarGrowth) : 0;
    const int top = RowTop(row) + S(kBarInset) - grow;
    const int height = FItemHeight - S(kBarShortening) + 2 * grow;
    const int left = FrameToX(begin);
    const int right = FrameToX(end) + 1;
    QColor brush = face;
    if (node->Selected() == TTimelineNodeSelected::tsRange)
      brush = FFocused || row == FItemIndex ? highlight : shadow;
    DrawRectangle(painter, QRect(left, top, right - left, height), text, brush);
    DrawRectangle(painter, QRect(left - S(kHandleWidth), top, S(kHandleWidth) + 1, height), text, shadow);
    DrawRectangle(painter, QRect(right - 1, top, S(kHandleWidth) + 1, height), text, shadow);
    if (row == FItemIndex && FKeyIndex < 0 && FFocused)
      DrawFocusRect(painter, QRect(QPoint(left - S(kHandleWidth) - 1, top - 1),
                                   QPoint(right + S(kHandleWidth), top + height)));
    if (isValue) PaintKeys(painter, row, top, height, marker);
  }
}

void TTimelineView::PaintKeys(QPainter& painter, int row, int barTop, int barHeight, const TKeyMarker& marker) {
  const TTimelineNode& node = *Item(row);
  IAnimatedObject& value = *ValueOf(row);
  const int centre = barTop + barHeight / 2;
  const int box = S(kKeyBoxSize);
  const int width = ClientWidth();
  const TTimelineAxis axis = Axis();
  const int position = HorzPosition();
  const bool focusedRow = row == FItemIndex;
  const int count = value.KeyCount();
  if (focusedRow || node.Selected() == TTimelineNodeSelected::tsKeys) {
    for (int k = 0; k < count; ++k) {
      if (!node.KeySelected(k)) continue;
      const int x = axis.ContentX(value.Key(k)->Frame()) - position;
      const bool focusedKey = focusedRow && k == FKeyIndex;
      const QRect rect(x - box / 2, centre - box / 2, box, box);
      painter.fillRect(rect, Sys(FFocused || focusedKey ? TSystemColor::clHighlight : TSystemColor::clBtnShadow));
      if (focusedKey && FFocused) {
        painter.setPen(Sys(TSystemColor::clWindow));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        DrawFocusRect(painter, rect.adjusted(-1, -1, 1, 1));
      }
    }
  }
  const int top = centre - marker.Height / 2;
  for (int k = 0; k < count; ++k) {
    const int x = axis.ContentX(value.Key(k)->Frame()) - position;
    if (x + marker.Width < 0 || x - marker.Width > width) continue;
    painter.drawImage(QRect(x - marker.Width / 2, top, marker.Width, marker.Height), marker.Image);
  }
}

void TTimelineView::DrawRuler(QPainter& painter, const QRect& rect) const {
  painter.fillRect(rect, Sys(TSystemColor::clBtnFace));
  painter.setFont(font());
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font());
  const int step = std::max(FMarks.Step, 1);
  const int bottom = rect.bottom() + 1;
  for (long long s = 0; s < static_cast<long long>(FFrameCount) + step; s += step) {
    const int frame = static_cast<int>(std::clamp<long long>(s, 1, FFrameCount));
    const int x = FrameToX(frame);
    if (x < rect.left() || x > rect.right()) continue;
    int tick = S(kRulerGroupTick);
    if (s % FMarks.SectionSpacing != 0 && s < FFrameCount) {
      if (s % FMarks.GroupSpacing != 0) tick = S(kRulerTick);
    } else {
      const QString label = QString::number(frame);
      const int textWidth = metrics.horizontalAdvance(label);
      const QRect box(x - textWidth / 2, bottom - S(kRulerLabelTop), textWidth, metrics.height());
      if (rect.contains(box)) painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    }
    painter.fillRect(QRect(x, bottom - tick, 1, tick), Qt::black);
  }
}

}  // namespace zt
