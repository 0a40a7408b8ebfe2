// Editing in the timeline view: selecting rows and keys with the mouse, moving and stretching the selection by
// dragging, inserting and deleting keys, and deleting the selection. Every change to the values is bracketed by
// OnUpdating and OnUpdate, on every path: a value that raises leaves no update open, and the error goes on to the
// application's error display.

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "controls/Cursors.h"
#include "platform/MulDiv.h"
#include "shell/ExceptionReport.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "values/Animation.h"

namespace zt {

using Selected = TTimelineNodeSelected;

namespace {

// Pixels (not scaled) from the client's edge at which a drag scrolls, and how far beyond it the reference frame
// is brought in.
constexpr int kAutoScrollEdge = 12;
constexpr int kAutoScrollReach = 36;

bool IsArmed(TTimelineDragState state) {
  return state == TTimelineDragState::tdCanMove || state == TTimelineDragState::tdCanResizeLeft ||
         state == TTimelineDragState::tdCanResizeRight;
}

bool IsActive(TTimelineDragState state) {
  return state == TTimelineDragState::tdMoving || state == TTimelineDragState::tdResizingLeft ||
         state == TTimelineDragState::tdResizingRight;
}

int SelectedKeyCount(const TTimelineNode& node, IAnimatedObject& value) {
  int count = 0;
  for (int k = 0; k < value.KeyCount(); ++k) count += node.KeySelected(k);
  return count;
}

}  // namespace

void TTimelineView::SetInserting(bool value) {
  FInserting = value;
  UpdateHoverCursor(QApplication::keyboardModifiers());
}

void TTimelineView::DeselectAll() {
  for (TTimelineNode* node : FItems)
    if (node != nullptr) node->SetSelected(Selected::tsNone);
}

// In insert mode a value row always answers yes. Otherwise Ctrl must be held, and either the row
// has no keys and no selection, which inserts, or the key under the pointer is the only thing
// selected in the view, which deletes. mousePressEvent, PressRow and UpdateHoverCursor share this
// test, so that bracket, action and cursor agree.
bool TTimelineView::CanInsertOrDelete(int row, int key, Qt::KeyboardModifiers modifiers) const {
  IAnimatedObject* value = ValueOf(row);
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (value == nullptr || !(FInserting || ctrl)) return false;
  if (FInserting) return true;
  const TTimelineNode& node = *Item(row);
  if (node.Selected() == Selected::tsNone && value->KeyCount() == 0) return true;
  if (node.Selected() != Selected::tsKeys || key < 0 || !node.KeySelected(key) || SelectedKeyCount(node, *value) != 1)
    return false;
  for (int i = 0; i < Count(); ++i)
    if (i != row && Item(i) != nullptr && Item(i)->Selected() != Selected::tsNone) return false;
  return true;
}

// Rows outside the span from the anchor to Row lose their selection. Inside it, container rows are
// selected whole, as are value rows when either end has no key. With the anchor at row 2, key 1, a
// press on row 4, key 3 selects keys 1 to 3 in the value rows from 2 to 4.
void TTimelineView::ExtendSelection(int row, int key) {
  const int first = std::min(FSelectItemOrigin, row);
  const int last = std::max(FSelectItemOrigin, row);
  for (int i = 0; i < Count(); ++i) {
    TTimelineNode* node = Item(i);
    if (node == nullptr) continue;
    IAnimatedObject* value = ValueOf(i);
    if (i < first || i > last) {
      node->SetSelected(Selected::tsNone);
    } else if (key < 0 || FSelectKeyOrigin < 0 || value == nullptr) {
      node->SetSelected(Selected::tsRange);
    } else {
      node->SetSelected(Selected::tsNone);
      // Rows differ in their number of keys: one with 3 keys gets only 1 and 2 of the keys 1 to 3,
      // and one without keys gets -1 here, so the loop does not run.
      const int to = std::min(std::max(FSelectKeyOrigin, key), value->KeyCount() - 1);
      for (int k = std::min(FSelectKeyOrigin, key); k <= to; ++k) node->SetKeySelected(k, true);
    }
  }
}

void TTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint pos = event->position().toPoint();
  FHoverPos = pos;
  const int row = RowAt(pos.y());
  if (row < 0 || Item(row) == nullptr) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // A value that refuses the change is reported here: unwinding through Qt's event delivery would leave its
  // state behind.
  try {
    if (CanInsertOrDelete(row, KeyAt(row, pos.x()), modifiers))
      Bracketed([&] { PressRow(row, pos.x(), modifiers); });
    else
      PressRow(row, pos.x(), modifiers);
  } catch (...) {
    HandleCurrentException();
  }
}

// Works in three steps: change keys or selection, arm a drag by the zone that was hit, then move
// the Shift anchor and the focus. A change that raises skips the later steps, so no drag is armed
// and the focus stays.
void TTimelineView::PressRow(int row, int x, Qt::KeyboardModifiers modifiers) {
  TTimelineNode& node = *Item(row);
  int key = KeyAt(row, x);
  const TTimelineRangeZone zone = HitTestRange(row, x);
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  bool changed = false;
  if (CanInsertOrDelete(row, key, modifiers)) {
    IAnimatedObject& value = *ValueOf(row);
    if (key < 0) {
      // Insert mode ends only once InsertKey has returned, so a refused insertion leaves it on.
      key = value.InsertKey(XToFrame(x));
      FInserting = false;
      DeselectAll();
      node.SetKeySelected(key, true);
    } else if (ctrl) {
      value.DeleteKey(key);
      DeselectAll();
      node.SetSelected(Selected::tsRange);
      key = -1;
    }
    changed = true;
  } else if (ctrl) {
    if (key < 0)
      node.SetSelected(node.Selected() == Selected::tsRange ? Selected::tsNone : Selected::tsRange);
    else
      node.SetKeySelected(key, !node.KeySelected(key));
  } else if (shift) {
    ExtendSelection(row, key);
  } else if (key >= 0) {
    // The press leaves the selection alone; the focus moves to this key below, and
    // mouseReleaseEvent narrows the selection to the focus unless a drag began.
    if (node.KeySelected(key)) {
      FFocusOnMouseUp = true;
    } else {
      DeselectAll();
      node.SetKeySelected(key, true);
    }
  } else if (node.Selected() == Selected::tsRange) {
    FFocusOnMouseUp = true;
  } else if (node.Selected() == Selected::tsKeys &&
             (zone == TTimelineRangeZone::rzLeftHandle || zone == TTimelineRangeZone::rzRightHandle)) {
    // A handle stretches the selected keys: they stay, and so does the focused key of this row.
    key = row == FItemIndex ? FKeyIndex : -1;
  } else {
    DeselectAll();
    node.SetSelected(Selected::tsRange);
  }
  Repaint();

  FDragStart = x;
  switch (zone) {
    case TTimelineRangeZone::rzBody:
      FDragState = TTimelineDragState::tdCanMove;
      break;
    case TTimelineRangeZone::rzLeftHandle:
      FDragState = TTimelineDragState::tdCanResizeLeft;
      break;
    case TTimelineRangeZone::rzRightHandle:
      FDragState = TTimelineDragState::tdCanResizeRight;
      break;
    case TTimelineRangeZone::rzNone:
      break;
  }
  if (!shift) {
    FSelectItemOrigin = row;
    FSelectKeyOrigin = key;
  }
  // FItemIndex is set directly because SetItemIndex would replace the selection just made. The
  // changed flag matters when the indexes look the same: with key 2 focused, a key inserted just
  // before it becomes key 2 itself, and SetKeyIndex must take over its serial.
  if (row != FItemIndex || key != FKeyIndex || changed) {
    FItemIndex = row;
    FItemIndexNode = node.Serial();
    SetKeyIndex(key);
    if (OnClick) OnClick();
  }
}

void TTimelineView::mouseMoveEvent(QMouseEvent* event) {
  FHoverPos = event->position().toPoint();
  const int x = FHoverPos.x();
  if (FDragState == TTimelineDragState::tdNone) return UpdateHoverCursor(event->modifiers());
  if (IsArmed(FDragState) && std::abs(x - FDragStart) >= QApplication::startDragDistance()) {
    // Relies on the order of the enum, where each tdCan state is followed directly by its active
    // one.
    FDragState = static_cast<TTimelineDragState>(static_cast<int>(FDragState) + 1);
    FFocusOnMouseUp = false;
    if (OnEditing) OnEditing();
  }
  if (!IsActive(FDragState)) return;
  // Whole frames only; the rest of a frame stays pending, so that a slow drag loses nothing.
  const int frames = platform::MulDiv(x - FDragStart, TTimelineAxis::kScaleUnit, FFrameScale);
  if (frames == 0) return;
  // At a scale of 3072 a frame is 3 pixels wide: a move from 100 to 110 gives 3 frames, FDragStart
  // goes to 109 and one pixel stays pending. It advances before ApplyDrag, so a step that is
  // refused is not tried again at the next move.
  FDragStart += platform::MulDiv(frames, FFrameScale, TTimelineAxis::kScaleUnit);
  try {
    ApplyDrag(frames);
  } catch (...) {
    HandleCurrentException();
  }
}

void TTimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (FFocusOnMouseUp) {
    FFocusOnMouseUp = false;
    DeselectAll();
    if (FItemIndex >= 0 && Item(FItemIndex) != nullptr) {
      if (FKeyIndex < 0)
        Item(FItemIndex)->SetSelected(Selected::tsRange);
      else
        Item(FItemIndex)->SetKeySelected(FKeyIndex, true);
    }
    Repaint();
  }
  const bool active = IsActive(FDragState);
  FDragState = TTimelineDragState::tdNone;
  if (active && OnEdit) OnEdit();
}

// The argument is the signed step since the last one applied, not the whole drag. Moving shifts
// the selection; a resize keeps the selection's far end fixed and moves the focused row's own end.
// With that row beginning at 20 and the selection ending at 60, a step of -10 on the left handle
// maps 20 to 60 onto 10 to 60.
void TTimelineView::ApplyDrag(int frames) {
  int begin = 0;
  int end = -1;
  if (FItemIndex >= 0) RowRange(FItemIndex, begin, end);
  switch (FDragState) {
    case TTimelineDragState::tdMoving:
      ScaleSelection(0, 0, frames, 0);
      break;
    case TTimelineDragState::tdResizingLeft: {
      const int last = SelectionEnd();
      ScaleSelection(begin, last, begin + frames, last);
      break;
    }
    case TTimelineDragState::tdResizingRight: {
      const int first = SelectionBegin();
      ScaleSelection(first, end, first, end + frames);
      break;
    }
    default:
      return;
  }
  if (FItemIndex < 0) return;
  // The dragged frame stays in sight.
  RowRange(FItemIndex, begin, end);
  int frame = frames <= 0 ? begin : end;
  if (IAnimatedObject* value = ValueOf(FItemIndex); value != nullptr && FKeyIndex >= 0 && FKeyIndex < value->KeyCount())
    frame = value->Key(FKeyIndex)->Frame();
  const int x = FrameToX(frame);
  // With a client of 600, a frame at x 595 is past 588 and moves the position by 31, which brings
  // it to 564, 36 pixels inside the edge. At x 5 the position moves by -31 and the frame lands at
  // 36, as far as the scroll range allows.
  if (x > ClientWidth() - kAutoScrollEdge)
    SetHorzPosition(HorzPosition() + x - ClientWidth() + kAutoScrollReach);
  else if (x < kAutoScrollEdge)
    SetHorzPosition(HorzPosition() + x - kAutoScrollReach);
}

int TTimelineView::SelectionBegin() const { return SelectionSpan().first; }

int TTimelineView::SelectionEnd() const { return SelectionSpan().second; }

std::pair<int, int> TTimelineView::SelectionSpan() const {
  // Starts inverted so that the first frames found replace both ends; with nothing selected it is
  // returned as it is, first above second.
  std::pair<int, int> span(INT_MAX, -INT_MAX);
  const auto widen = [&span](int begin, int end) {
    span.first = std::min(span.first, begin);
    span.second = std::max(span.second, end);
  };
  for (int i = 0; i < Count(); ++i) {
    const TTimelineNode* node = Item(i);
    if (node == nullptr) continue;
    if (node->Selected() == Selected::tsRange) {
      int begin = 0;
      int end = 0;
      RowRange(i, begin, end);
      widen(begin, end);
    } else if (IAnimatedObject* value = ValueOf(i); value != nullptr && node->Selected() == Selected::tsKeys) {
      // Keys lie in frame order.
      for (int k = 0; k < value->KeyCount(); ++k)
        if (node->KeySelected(k)) widen(value->Key(k)->Frame(), value->Key(k)->Frame());
    }
  }
  return span;
}

void TTimelineView::ScaleSelection(int oldBegin, int oldEnd, int newBegin, int newEnd) {
  const int frameOneX = FrameToX(1);
  struct TDragInfo {
    int Item;
    int BeginFrame;
    int EndFrame;
  };
  Bracketed([&] {
    // The ranges of all selected rows are noted before the first change, since scaling a container
    // also moves rows below it. If a parent and its child both span 10 to 20 and shift by 5, the
    // child already stands at 15 to 25 at its turn and is passed over; otherwise it would move by
    // 10.
    std::vector<TDragInfo> rows;
    for (int i = 0; i < Count(); ++i)
      if (Item(i) != nullptr && Item(i)->Selected() != Selected::tsNone) {
        TDragInfo info{i, 0, 0};
        RowRange(i, info.BeginFrame, info.EndFrame);
        rows.push_back(info);
      }
    for (const TDragInfo& info : rows) {
      int begin = 0;
      int end = 0;
      RowRange(info.Item, begin, end);
      // Moved already with a selected row above it that holds it.
      if (begin != info.BeginFrame || end != info.EndFrame) continue;
      const TTimelineNode& node = *Item(info.Item);
      IAnimatedObject* value = ValueOf(info.Item);
      if (value != nullptr && node.Selected() == Selected::tsKeys) {
        std::vector<bool> selection(static_cast<std::size_t>(value->KeyCount()));
        for (int k = 0; k < value->KeyCount(); ++k) selection[static_cast<std::size_t>(k)] = node.KeySelected(k);
        value->ScaleKeys(oldBegin, oldEnd, newBegin, newEnd, selection);
      } else {
        node.Range()->ScaleKeys(oldBegin, oldEnd, newBegin, newEnd);
      }
    }
  });
  // Row 0's keys span the axis: when its start moved, the picture stays where it was.
  UpdateHorzRange();
  // If frame 1 stood at client x 132 and now stands at 162, the position grows by 30 and the frame
  // is back at 132.
  SetHorzPosition(HorzPosition() + FrameToX(1) - frameOneX);
  Repaint();
}

void TTimelineView::DeleteSelection() {
  Bracketed([&] {
    for (int i = 0; i < Count(); ++i) {
      const TTimelineNode* node = Item(i);
      if (node == nullptr) continue;
      if (node->Selected() == Selected::tsRange) {
        node->Range()->ClearKeys();
      } else if (IAnimatedObject* value = ValueOf(i); value != nullptr && node->Selected() == Selected::tsKeys) {
        // Runs backwards, because deleting a key renumbers those after it: with keys 1 and 3
        // selected, 3 goes first and key 1 is still key 1.
        for (int k = value->KeyCount() - 1; k >= 0; --k)
          if (node->KeySelected(k)) value->DeleteKey(k);
      }
    }
  });
  UpdateHorzRange();
  Repaint();
}

void TTimelineView::UpdateHoverCursor(Qt::KeyboardModifiers modifiers) {
  // Key events and SetInserting bring no pointer position, so the last one seen over the client is
  // used.
  const QPoint pos = FHoverPos;
  const int row = RowAt(pos.y());
  QCursor cursor(Qt::ArrowCursor);
  if (row >= 0 && Item(row) != nullptr) {
    const int key = KeyAt(row, pos.x());
    const TTimelineRangeZone zone = HitTestRange(row, pos.x());
    if (CanInsertOrDelete(row, key, modifiers))
      cursor = CursorFor(modifiers & Qt::ControlModifier && key >= 0 ? crDelete : crInsert);
    else if (zone == TTimelineRangeZone::rzLeftHandle || zone == TTimelineRangeZone::rzRightHandle)
      cursor = QCursor(Qt::SizeHorCursor);
  }
  viewport()->setCursor(cursor);
}

}  // namespace zt
