/*
 * Holds the rows, the focused row and key, the scale and the scroll positions, and finds which
 * row, key or part of a bar lies at a client point. Conversions between frames and pixels use a
 * fresh TTimelineAxis made from the frame count, row 0's range and the scale, so a change to one
 * of these has to be followed by UpdateHorzRange. A refill runs SetCount first, then SetItem for
 * the rows, which finds the focus again by serial. The ruler draws through the view and turns its
 * drags into horizontal positions.
 */
#include "tools/animation/TimelineView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "controls/Cursors.h"
#include "platform/MulDiv.h"
#include "shell/ExceptionReport.h"
#include "tools/animation/TimelineTree.h"
#include "values/Animation.h"

namespace zt {


namespace {

// The dead zone around a row boundary where no row is hit: half of it on either side.
constexpr int kRowBoundaryZone = 4;
// How near (at 96 DPI) a key or a range end must be to be hit, and the width of a range's handles.
constexpr int kHitDistance = 4;
constexpr int kHandleHitWidth = 8;
// The border around the animation that ResetView and CenterView leave.
constexpr int kViewBorder = 16;

}  // namespace

TTimelineView::TTimelineView(QWidget* parent) : TAdvScrollControl(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The cursor tells what a click would do.
  viewport()->setMouseTracking(true);
  HorzScrollBar().SetTracking(true);
  VertScrollBar().SetTracking(true);
  UpdateMarks();
}

TTimelineView::~TTimelineView() { delete FRuler.data(); }

// ---- rows ----

void TTimelineView::SetCount(int value) {
  // With the same count the old node pointers stay until SetItem replaces them. Rows appearing in
  // an empty view also centre the animation, since an empty view has a horizontal range of 0.
  value = std::max(value, 0);
  if (value != Count()) {
    const bool wasEmpty = FItems.empty();
    FItems.assign(static_cast<std::size_t>(value), nullptr);
    UpdateVertRange();
    Repaint();
    if (wasEmpty != FItems.empty()) {
      UpdateHorzRange();
      if (!FItems.empty()) CenterView();
      if (FRuler) FRuler->update();
    }
  }
  // Only the indexes are dropped. The serials in FItemIndexNode and FKeyIndexObj stay, because
  // SetItem needs them to recognise the focused row and key while the rows are filled in again.
  FItemIndex = -1;
  FKeyIndex = -1;
}

void TTimelineView::SetItem(int index, TTimelineNode* node) {
  FItems.at(static_cast<std::size_t>(index)) = node;
  // Serial 0 stands for no focus. If the node comes back without the focused key, the row regains
  // the focus and FKeyIndex stays at the -1 that SetCount left.
  if (node != nullptr && FItemIndexNode != 0 && node->Serial() == FItemIndexNode) {
    FItemIndex = index;
    if (FKeyIndexObj != 0)
      if (IAnimatedObject* value = ValueOf(index))
        for (int k = 0; k < value->KeyCount(); ++k)
          if (value->Key(k)->Serial() == FKeyIndexObj) FKeyIndex = k;
  }
  // Row 0's range spans the axis.
  if (index == 0) UpdateHorzRange();
  Repaint();
}

void TTimelineView::SetItemHeight(int value) {
  if (value == FItemHeight || value < 1) return;
  FItemHeight = value;
  UpdateVertRange();
  Repaint();
}

void TTimelineView::SetItemIndex(int value) {
  if (value == FItemIndex) return;
  for (TTimelineNode* node : FItems)
    if (node != nullptr) node->SetSelected(TTimelineNodeSelected::tsNone);
  FItemIndex = value >= 0 && value < Count() ? value : -1;
  TTimelineNode* node = FItemIndex >= 0 ? Item(FItemIndex) : nullptr;
  FItemIndexNode = node != nullptr ? node->Serial() : 0;
  SetKeyIndex(-1);
  if (node != nullptr) node->SetSelected(TTimelineNodeSelected::tsRange);
  Repaint();
}

void TTimelineView::SetKeyIndex(int value) {
  FKeyIndex = value;
  IAnimatedObject* object = FItemIndex >= 0 ? ValueOf(FItemIndex) : nullptr;
  FKeyIndexObj = object != nullptr && value >= 0 && value < object->KeyCount() ? object->Key(value)->Serial() : 0;
  Repaint();
}

IAnimatedObject* TTimelineView::ValueOf(int row) const {
  const TTimelineNode* node = Item(row);
  return node != nullptr ? dynamic_cast<IAnimatedObject*>(node->Range()) : nullptr;
}

void TTimelineView::RowRange(int row, int& begin, int& end) const {
  const TTimelineNode* node = Item(row);
  IAnimatedRange* range = node != nullptr ? node->Range() : nullptr;
  begin = range != nullptr ? range->GetBeginFrame() : 1;
  end = range != nullptr ? range->GetEndFrame() : 0;
}

// ---- axis, scale and scrolling ----

TTimelineAxis TTimelineView::Axis() const {
  int begin = 1;
  int end = 0;
  if (!FItems.empty()) RowRange(0, begin, end);
  return TTimelineAxis(FFrameCount, begin, end, FFrameScale);
}

int TTimelineView::FrameToX(int frame) const { return Axis().ContentX(frame) - HorzPosition(); }

int TTimelineView::XToFrame(int x) const { return Axis().FrameAt(x + HorzPosition()); }

int TTimelineView::ClientWidth() const { return viewport()->width(); }

int TTimelineView::HorzPosition() const { return const_cast<TTimelineView*>(this)->HorzScrollBar().Position(); }

void TTimelineView::SetHorzPosition(int value) { HorzScrollBar().SetPosition(value); }

int TTimelineView::ScrollOffset() const { return const_cast<TTimelineView*>(this)->VertScrollBar().Position(); }

void TTimelineView::SetScrollOffset(int value) {
  VertScrollBar().SetPosition(value);
  // The position is read back from the bar, not taken from the argument, and noted as reported, so
  // that Scrolled does not report this same position afterwards.
  FReportedScrollOffset = ScrollOffset();
}

void TTimelineView::SetFrameCount(int value) {
  if (value == FFrameCount || value < 1) return;
  FFrameCount = value;
  // The range has to know the new length before CenterView picks a position in it, and the marks
  // come last because UpdateHorzRange may have lowered the scale.
  UpdateHorzRange();
  CenterView();
  UpdateMarks();
}

void TTimelineView::SetFrameScale(int value) {
  TTimelineAxis axis = Axis();
  value = axis.ClampFrameScale(value);
  // Until the widget has been created there is no shown client whose centre could be kept, so only
  // the scale and the marks are set.
  if (!testAttribute(Qt::WA_WState_Created)) {
    FFrameScale = value;
    UpdateMarks();
    return;
  }
  // The frame under the client's centre is taken before the scale changes, so that it is the one centred after.
  const int centre = ClientWidth() / 2;
  const int frame = XToFrame(centre);
  FFrameScale = value;
  UpdateHorzRange();
  SetHorzPosition(Axis().ContentX(frame) - centre);
  UpdateMarks();
}

void TTimelineView::ZoomIn() { SetFrameScale(Axis().ZoomedIn()); }

void TTimelineView::ZoomOut() { SetFrameScale(Axis().ZoomedOut()); }

void TTimelineView::ResetView() {
  SetFrameScale(Axis().FittingFrameScale(ClientWidth(), S(kViewBorder), FFrameCount));
  CenterView();
}

void TTimelineView::CenterView() {
  const TTimelineAxis axis = Axis();
  const int a = axis.ContentX(1);
  const int b = axis.ContentX(FFrameCount);
  const int border = S(kViewBorder);
  const int width = ClientWidth();
  // With a client of 600 and a border of 16, an animation from content x 120 to 1020 spans 900,
  // more than 568, so the position is 104 and frame 1 shows at 16. One from 120 to 620 spans 500,
  // so the position is 70 and 50 pixels stay free on either side.
  SetHorzPosition(b - a > width - 2 * border ? a - border : (a + b - width) / 2);
}

void TTimelineView::UpdateHorzRange() {
  const TTimelineAxis axis = Axis();
  // A longer animation or a wider row 0 may lower the largest scale.
  FFrameScale = axis.FrameScale();
  HorzScrollBar().SetRange(FItems.empty() ? 0 : axis.HorzRange(ClientWidth()));
  Repaint();
}

void TTimelineView::UpdateVertRange() { VertScrollBar().SetRange(Count() * FItemHeight); }

void TTimelineView::UpdateMarks() {
  // The second argument is the animation's width in pixels, both end frames counted: 101 frames at
  // 3072 units of 1/1024 pixel give 100 * 3 + 1 = 301.
  FMarks = RulerTickSpacing(*this, platform::MulDiv(FFrameCount - 1, FFrameScale, TTimelineAxis::kScaleUnit) + 1, FFrameCount);
  Repaint();
}

void TTimelineView::Repaint() {
  viewport()->update();
  if (FRuler) FRuler->update();
}

void TTimelineView::ScrollClientBy(int deltaX, int) {
  viewport()->update();
  if (deltaX != 0 && FRuler) FRuler->update();
}

void TTimelineView::Scrolled() {
  if (ScrollOffset() == FReportedScrollOffset) return;
  FReportedScrollOffset = ScrollOffset();
  if (OnScroll) OnScroll();
}

bool TTimelineView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    UpdateHorzRange();
    PlaceRuler();
  }
  return TAdvScrollControl::viewportEvent(event);
}

void TTimelineView::moveEvent(QMoveEvent* event) {
  TAdvScrollControl::moveEvent(event);
  PlaceRuler();
}

void TTimelineView::PlaceRuler() {
  if (!FRuler || FRuler->parentWidget() == nullptr) return;
  // The client's left edge goes through global coordinates into those of the ruler's parent. Only
  // x and width follow the view; the ruler keeps its own y and height.
  const QPoint left = FRuler->parentWidget()->mapFromGlobal(viewport()->mapToGlobal(QPoint(0, 0)));
  FRuler->setGeometry(left.x(), FRuler->y(), ClientWidth(), FRuler->height());
}

// ---- hit tests ----

int TTimelineView::RowTop(int row) const { return row * FItemHeight - ScrollOffset(); }

int TTimelineView::RowAt(int y) const {
  const int a = y + ScrollOffset();
  // Integer division rounds toward zero, so without this test a y just above the rows would land
  // in row 0.
  if (a < 0) return -1;
  const int row = a / FItemHeight;
  // Adding half the zone lets one comparison cover both sides of a boundary: with rows 18 high,
  // offsets 16 to 19 become 0 to 3 modulo 18 and miss, while 2 to 15 hit row 0. Rows of 4 pixels
  // or less could not be hit at all.
  if (row >= Count() || (a + kRowBoundaryZone / 2) % FItemHeight < kRowBoundaryZone) return -1;
  return row;
}

int TTimelineView::KeyAt(int row, int x) const {
  if (row < 0 || row >= Count()) return -1;
  IAnimatedObject* value = ValueOf(row);
  if (value == nullptr) return -1;
  int nearest = -1;
  int distance = 0;
  for (int k = 0; k < value->KeyCount(); ++k) {
    const int d = std::abs(FrameToX(value->Key(k)->Frame()) - x);
    if (nearest < 0 || d < distance) {
      nearest = k;
      distance = d;
    }
  }
  return nearest >= 0 && distance <= S(kHitDistance) ? nearest : -1;
}

TTimelineRangeZone TTimelineView::HitTestRange(int row, int x) const {
  if (row < 0 || row >= Count()) return TTimelineRangeZone::rzNone;
  int begin = 0;
  int end = 0;
  RowRange(row, begin, end);
  if (end < begin) return TTimelineRangeZone::rzNone;
  const int left = FrameToX(begin);
  const int right = FrameToX(end);
  const int d = S(kHitDistance);
  // The body is tested first and reaches past both ends, so even a bar of one frame can be
  // grabbed. At 96 DPI a bar from x 100 to 200 has its body at 96 to 204, the left handle at 88 to
  // 95 and the right one at 205 to 212.
  if (x >= left - d && x <= right + d) return TTimelineRangeZone::rzBody;
  if (x >= left - d - S(kHandleHitWidth) && x < left - d) return TTimelineRangeZone::rzLeftHandle;
  if (x > right + d && x <= right + d + S(kHandleHitWidth)) return TTimelineRangeZone::rzRightHandle;
  return TTimelineRangeZone::rzNone;
}

// ---- focus and keys ----

void TTimelineView::focusInEvent(QFocusEvent* event) {
  TAdvScrollControl::focusInEvent(event);
  FFocused = true;
  Repaint();
}

void TTimelineView::focusOutEvent(QFocusEvent* event) {
  TAdvScrollControl::focusOutEvent(event);
  FFocused = false;
  Repaint();
}

// The arrow keys move the focus between rows and keys, with Ctrl the selection by a frame; the scroll area must not
// scroll with them.
void TTimelineView::keyPressEvent(QKeyEvent* event) {
  // Qt marks the arrow keys as keypad keys on macOS; without removing the flag, no plain press
  // would be recognised there.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool plain = modifiers == Qt::NoModifier;
  UpdateHoverCursor(modifiers);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (plain) MoveFocusedRow(event->key() == Qt::Key_Up ? -1 : 1);
      event->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (plain) MoveFocusedKey(FKeyIndex, event->key() == Qt::Key_Left);
      if (modifiers == Qt::ControlModifier) {
        // Reported here, as a refused press is (see the mouse).
        try {
          ScaleSelection(0, 0, event->key() == Qt::Key_Left ? -1 : 1, 0);
        } catch (...) {
          HandleCurrentException();
        }
      }
      event->accept();
      return;
    default:
      TAdvScrollControl::keyPressEvent(event);
  }
}

void TTimelineView::keyReleaseEvent(QKeyEvent* event) {
  UpdateHoverCursor(event->modifiers());
  TAdvScrollControl::keyReleaseEvent(event);
}

void TTimelineView::MoveFocusedRow(int delta) {
  if (FItems.empty()) return;
  // With no row focused, FItemIndex is -1 and both directions end at row 0.
  const int row = std::clamp(FItemIndex + delta, 0, Count() - 1);
  if (row == FItemIndex) return;
  SetItemIndex(row);
  if (OnClick) OnClick();
}

void TTimelineView::MoveFocusedKey(int key, bool left) {
  IAnimatedObject* value = FItemIndex >= 0 ? ValueOf(FItemIndex) : nullptr;
  if (value == nullptr || value->KeyCount() == 0) return;
  const int last = value->KeyCount() - 1;
  // With no key focused, Left starts at the first key and Right at the last; otherwise the step
  // stops at the ends, where the selection is left alone.
  const int next = key < 0 ? (left ? 0 : last) : std::clamp(key + (left ? -1 : 1), 0, last);
  if (next == key) return;
  TTimelineNode& node = *Item(FItemIndex);
  node.SetSelected(TTimelineNodeSelected::tsNone);
  node.SetKeySelected(next, true);
  SetKeyIndex(next);
  if (OnClick) OnClick();
}

// ---- ruler ----

TTimelineRuler::TTimelineRuler(TTimelineView& view) : TAdvHelpControl(view.parentWidget()), FView(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(CursorFor(crHandGrab));
  FView.FRuler = this;
  FView.PlaceRuler();
}

void TTimelineRuler::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (FBitmap.deviceIndependentSize().toSize() != size() || FBitmap.devicePixelRatio() != ratio) {
    FBitmap = QPixmap(size() * ratio);
    FBitmap.setDevicePixelRatio(ratio);
  }
  if (FBitmap.isNull()) return;
  {
    // The inner block ends this painter before the pixmap is drawn to the widget.
    QPainter canvas(&FBitmap);
    FView.DrawRuler(canvas, rect());
  }
  QPainter(this).drawPixmap(0, 0, FBitmap);
}

void TTimelineRuler::mousePressEvent(QMouseEvent* event) {
  FMouseDown = true;
  FMousePos = event->position().toPoint().x();
}

void TTimelineRuler::mouseMoveEvent(QMouseEvent* event) {
  if (!FMouseDown) return;
  const int x = event->position().toPoint().x();
  // The content follows the hand.
  FView.SetHorzPosition(FView.HorzPosition() - (x - FMousePos));
  FMousePos = x;
  update();
}

void TTimelineRuler::mouseReleaseEvent(QMouseEvent*) { FMouseDown = false; }

}  // namespace zt
