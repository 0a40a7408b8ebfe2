#pragma once
// The right half of the Timeline window: TTimelineView shows one row per visible node of the timeline tree, level
// with the tree beside it, each row's animated range as a bar from its first to its last key and the keys of value
// rows; TTimelineRuler above it shows the frame numbers on the same scale and scrolls the view when dragged.
//
// The window sets Count and then every row's node in the tree's visible order, again after every change of the
// tree. The focused row and the focused key are found again after such a refill by the serials of their node and
// key, never by address: a node or key freed by the change may have left its memory to a new one.
//
// Every frame-to-pixel computation goes through TTimelineAxis (scale in 1/1024 pixel per frame, 120 pixels of margin
// before the first frame and after the last); other sizes are given at 96 DPI and scaled to the view's DPI. Both
// controls paint through a back buffer of their own. The view does not own the row nodes (the tree does) and owns
// its ruler. Main thread only.

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/ScopeExit.h"
#include "tools/animation/AnimationTimeSlider.h"
#include "tools/animation/TimelineAxis.h"

namespace zt {

class IAnimatedObject;
class TTimelineNode;
class TTimelineRuler;

// Where an x lies against a row's range bar.
enum class TTimelineRangeZone { rzBody, rzLeftHandle, rzRightHandle, rzNone };

// A drag in the view: armed by a press on a range's body or handle, active once the pointer has moved far enough.
enum class TTimelineDragState {
  tdNone,
  tdCanMove,
  tdMoving,
  tdCanResizeLeft,
  tdResizingLeft,
  tdCanResizeRight,
  tdResizingRight
};

class TTimelineView : public TAdvScrollControl {
 public:
  // The scale a new view has: three pixels a frame.
  static constexpr int kDefaultFrameScale = TTimelineAxis::kDefaultFrameScale;

  explicit TTimelineView(QWidget* parent = nullptr);
  ~TTimelineView() override;

  // Rows. Setting Count clears every row when the count changes and drops the focused row and key until a node
  // that was focused is stored again (SetItem).
  int Count() const { return static_cast<int>(FItems.size()); }
  void SetCount(int value);
  TTimelineNode* Item(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  void SetItem(int index, TTimelineNode* node);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value);
  // The focused row (-1: none). Setting it deselects every row and selects the new one as a whole.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int value);
  // The focused key of the focused row (-1: none).
  int KeyIndex() const { return FKeyIndex; }
  void SetKeyIndex(int value);

  int FrameCount() const { return FFrameCount; }
  void SetFrameCount(int value);
  // Pixels per frame in 1/1024 pixel, kept within the axis' bounds. Once the view is shown, the frame at the
  // client's centre stays there.
  int FrameScale() const { return FFrameScale; }
  void SetFrameScale(int value);
  // The vertical scroll position (the window keeps it equal to the tree's).
  int ScrollOffset() const;
  void SetScrollOffset(int value);
  int HorzPosition() const;
  void SetHorzPosition(int value);

  // A third more or a quarter less scale; nothing beyond the bounds.
  void ZoomIn();
  void ZoomOut();
  // The scale at which the whole animation fits the client with a border of 16 pixels, centred.
  void ResetView();
  // Frame 1 near the left edge when the animation is wider than the client, else the animation centred.
  void CenterView();

  // The axis of the rows now: frame count, row 0's range, scale.
  TTimelineAxis Axis() const;
  int FirstFrame() const { return Axis().FirstFrame(); }
  int LastFrame() const { return Axis().LastFrame(); }
  // Frames and client x.
  int FrameToX(int frame) const;
  int XToFrame(int x) const;
  // The client y of a row's top.
  int RowTop(int row) const;
  // The row at client y; -1 outside the rows and within 2 pixels of a boundary between two rows.
  int RowAt(int y) const;
  // The key of a value row nearest to client x (the first on a tie); -1 beyond 4 pixels (scaled) or without keys.
  int KeyAt(int row, int x) const;
  TTimelineRangeZone HitTestRange(int row, int x) const;
  // The ruler's divisions at the scale now (RulerTickSpacing).
  const TRulerTicks& Marks() const { return FMarks; }

  TTimelineRuler* Ruler() const { return FRuler; }
  // Draws the ruler's scale into Rect of Painter, whose x agree with the view's client x.
  void DrawRuler(QPainter& painter, const QRect& rect) const;

  // Editing. Insert mode: a click on a value row inserts a key (once).
  bool Inserting() const { return FInserting; }
  void SetInserting(bool value);
  TTimelineDragState DragState() const { return FDragState; }
  // Every selected range (all keys below the row) and every selected key mapped from frames [OldBegin, OldEnd] to
  // [NewBegin, NewEnd] (shifted when OldBegin = OldEnd); a row inside another selected row moves with it, once.
  void ScaleSelection(int oldBegin, int oldEnd, int newBegin, int newEnd);
  // The first and last frame of what is selected (INT_MAX and -INT_MAX when nothing is).
  int SelectionBegin() const;
  int SelectionEnd() const;
  // Clears the keys of every selected range and deletes every selected key.
  void DeleteSelection();

  // The clipboard at a client point: on a value row, copy the key there (its value alone) or, off keys, the value
  // with all its keys; paste what was copied from a value of the same kind (complex, colour, other): a whole value
  // replaces the row's, a single value goes into the key there or a new key at that frame. One undo step.
  bool CanCopyAtPos(QPoint p) const;
  void CopyAtPos(QPoint p);
  bool CanPasteAtPos(QPoint p) const;
  void PasteAtPos(QPoint p);

  // The focused row or key was changed through the view.
  std::function<void()> OnClick;
  // Keys are about to change / have changed (paired on every path, also when a change fails); a description that
  // is not empty names the undo step in place of the one the change gave.
  std::function<void()> OnUpdating;
  std::function<void(const std::string& description)> OnUpdate;
  // A drag starts changing keys / has ended.
  std::function<void()> OnEditing;
  std::function<void()> OnEdit;
  // The vertical position was changed through the scroll bar or the wheel.
  std::function<void()> OnScroll;

 protected:
  void Paint(QPainter& painter) override;
  void ScrollClientBy(int deltaX, int deltaY) override;
  void Scrolled() override;
  bool viewportEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class TTimelineRuler;

  int S(int value) const { return ScaleDpi(*this, value); }
  int ClientWidth() const;
  // Row Index's animated value, nullptr for a container row or an empty slot.
  IAnimatedObject* ValueOf(int row) const;
  // The value of the row at client point P, nullptr for none.
  IAnimatedObject* ValueAt(QPoint p) const;
  // Begin and end frame of a row's range; End < Begin when it is empty.
  void RowRange(int row, int& begin, int& end) const;
  void UpdateHorzRange();
  void UpdateVertRange();
  void UpdateMarks();
  // The ruler placed above the client area, as wide as it.
  void PlaceRuler();
  void MoveFocusedRow(int delta);
  void MoveFocusedKey(int key, bool left);
  void DeselectAll();
  // Whether a click (with Modifiers) on Key of Row inserts or deletes a key.
  bool CanInsertOrDelete(int row, int key, Qt::KeyboardModifiers modifiers) const;
  // Shift-click: the rows between the anchor and Row, and in value rows the keys between the anchor key and Key.
  void ExtendSelection(int row, int key);
  // A press on a row: inserts or deletes a key, or changes the selection; arms a drag.
  void PressRow(int row, int x, Qt::KeyboardModifiers modifiers);
  void ApplyDrag(int frames);
  // Runs Change between OnUpdating and OnUpdate; OnUpdate also runs when Change raises, and the error goes on.
  template <class TChange>
  void Bracketed(TChange change, const std::string& description = {}) {
    if (OnUpdating) OnUpdating();
    TScopeExit update([&] {
      if (OnUpdate) OnUpdate(description);
    });
    change();
  }
  std::pair<int, int> SelectionSpan() const;
  void UpdateHoverCursor(Qt::KeyboardModifiers modifiers);
  void Repaint();
  void PaintRows(QPainter& painter, const QRect& client);
  struct TKeyMarker;
  void PaintKeys(QPainter& painter, int row, int barTop, int barHeight, const TKeyMarker& marker);

  QPixmap FBitmap;
  bool FFocused = false;
  int FFrameCount = 1;
  int FFrameScale = kDefaultFrameScale;
  TRulerTicks FMarks;
  int FItemHeight = 18;
  int FItemIndex = -1;
  // The node of the focused row (0: none), to find the row again after a refill.
  std::uint64_t FItemIndexNode = 0;
  std::vector<TTimelineNode*> FItems;
  int FKeyIndex = -1;
  // The focused key (0: none), to find it again after a refill.
  std::uint64_t FKeyIndexObj = 0;
  QPointer<TTimelineRuler> FRuler;
  // The vertical position OnScroll last reported.
  int FReportedScrollOffset = 0;
  // The x at which the last whole-frame step of a drag was applied.
  int FDragStart = 0;
  TTimelineDragState FDragState = TTimelineDragState::tdNone;
  // A press on something selected narrows the selection only at the release, so that a drag keeps it.
  bool FFocusOnMouseUp = false;
  bool FInserting = false;
  // Where the pointer was last seen over the client area, for the cursor after a key changes what a click would do.
  QPoint FHoverPos{-1, -1};
  // The anchor of Shift selection.
  int FSelectItemOrigin = 0;
  int FSelectKeyOrigin = -1;
};

// The frame numbers above a timeline view, dragged with the hand to scroll the view.
class TTimelineRuler : public TAdvHelpControl {
 public:
  // Made on the view's parent and registered as the view's ruler; the view frees it.
  explicit TTimelineRuler(TTimelineView& view);

  TTimelineView& View() const { return FView; }
  bool Dragging() const { return FMouseDown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap FBitmap;
  bool FMouseDown = false;
  int FMousePos = 0;
  TTimelineView& FView;
};

}  // namespace zt
