#pragma once
// The list of the tool windows: rows of one height with a grey gutter of per-row toggle buttons on the left, an
// optional margin per row (indented rows of a tree-like list), renaming of the selected row in place, and drops
// before, after or onto rows. A click on a gutter button toggles it, Shift-click makes its row the only one on (or
// switches all on), and a drag along the gutter gives a run of rows the first row's state.
//
// One pending timer serves all these lists: a delayed edit (a click on the selected row opens the field after the
// double-click time) or the auto-scroll of a drag held near the top or bottom edge.
//
// Drawing goes through the virtual Draw* operations, so derived lists can replace any of them. Main thread only.
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

#include "controls/Cursors.h"
#include "controls/widgets/ListControls.h"

class QMimeData;

namespace zt {

class TAdvEdit;
class TAdvImageList;

// Where a drop lands: before the row, after it, onto its upper or lower middle, or left for the list to decide.
enum class TEditListPart { lpTop, lpBottom, lpCenterTop, lpCenterBottom, lpAuto };
enum class TEditListButtonState { lbsChecked, lbsCheckedInactive, lbsUnchecked };

bool IsCenterPart(TEditListPart part);
// lpTop for lpTop and lpCenterTop, lpBottom for the others.
TEditListPart ToEdgePart(TEditListPart part);

class TEditListBox;

// The drag object of a list's rows; windows derive theirs from it to recognise their drags.
class TEditListDragObject : public TDragControlObject {
 public:
  explicit TEditListDragObject(TEditListBox* list);
};

// The state of a row drawn: selected and/or the focused (ItemIndex) row.
struct TOwnerDrawState {
  bool Selected = false;
  bool Focused = false;
};

// A list's own notification; the foundation's TNotifyEvent is the notification manager's subscription.
using TEditListNotifyEvent = std::function<void(TEditListBox& sender)>;
using TListAdvancedButtonGetEvent =
    std::function<void(TEditListBox& sender, int item, int button, int& imageIndex, TEditListButtonState& state)>;
using TListAdvancedDragEvent = std::function<void(TEditListBox& sender, const TDragSource& source, int item,
                                                  TEditListPart& part, bool dropped, bool& accept)>;
using TListButtonClickEvent =
    std::function<void(TEditListBox& sender, int item, int button, TShiftState shift, bool& handled)>;
using TListButtonDrawEvent = std::function<void(TEditListBox& sender, int item, int button, QPainter& canvas,
                                                const QRect& itemRect, const QRect& buttonRect, bool& defaultDraw)>;
using TListButtonGetEvent =
    std::function<void(TEditListBox& sender, int item, int button, int& imageIndex, bool& enabled)>;
using TListButtonSetEvent = std::function<void(TEditListBox& sender, int item, int button, bool enabled)>;
using TListDrawMarginEvent =
    std::function<void(TEditListBox& sender, int item, const QRect& r, TOwnerDrawState state)>;
using TListDrawSeparatorEvent = std::function<void(TEditListBox& sender, int item, bool& drawSeparator)>;
using TListDrawTextEvent = std::function<void(TEditListBox& sender, int item, const QRect& r, TOwnerDrawState state,
                                              bool& defaultDraw)>;
using TListGetItemMargin = std::function<void(TEditListBox& sender, int item, int& itemMargin)>;
using TListEditEvent = std::function<void(TEditListBox& sender, QString& s)>;
using TListEditingEvent = std::function<void(TEditListBox& sender, QString& s, bool& allowEdit)>;
using TListMouseMoveEvent = std::function<void(TShiftState shift, int x, int y)>;

class TEditListBox : public TAdvListBox {
 public:
  explicit TEditListBox(QWidget* parent = nullptr);
  ~TEditListBox() override;

  void SetButtonCount(int value);
  // Buttons get frames.
  void SetButtonBevels(bool value);
  int Gutter() const { return FGutter; }
  void SetGutter(int value);
  // A light line at the gutter's edge.
  void SetGutterBevel(bool value);
  // The buttons' icons; not owned.
  TAdvImageList* Images() const { return FImages; }
  void SetImages(TAdvImageList* value);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value);
  // A dotted line under each row.
  void SetItemSeparators(bool value);
  // The default margin between the gutter and the text.
  int Margin() const { return FMargin; }
  void SetMargin(int value);

  // The row a drag would drop before or onto, the row count for after the last row, -1 for none.
  int DropTarget() const { return FDropTarget; }
  void SetDropTarget(int value);
  TEditListPart DropPart() const { return FDropPart; }
  void SetDropPart(TEditListPart value);
  // The row where the last left press began, -1 for none.
  int DragItem() const { return FDragItem; }
  // The cursor of a row drag while the target accepts.
  void SetDragCursor(TCursor value) { FDragCursor = value; }
  // Shown by a right click; not owned.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* value) { FPopupMenu = value; }

  // Renaming in place: BeginEdit opens the field on the selected row, EndEdit applies its text, CancelEdit
  // closes it without applying.
  bool Editing() const { return FEditing; }
  void BeginEdit();
  void EndEdit();
  void CancelEdit();

  // The list box members the windows use.
  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int value) { setCurrentRow(value); }
  int Count() const { return count(); }
  bool Selected(int item) const;
  void SetSelected(int item, bool value);
  int TopIndex() const;
  void SetTopIndex(int value);
  bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
  void SetMultiSelect(bool value);
  // The row under Point (viewport coordinates); -1 for none.
  int ItemAtPos(QPoint point) const;
  // The rectangle of Item, counted from TopIndex.
  QRect ItemRect(int item) const;

  QRect ButtonRect(int button, int item) const;
  // The button under Point in Item's row; -1 for none.
  int ButtonAt(QPoint point, int item) const;
  int GetItemMargin(int item) const;
  void InvalidateButtons(int item);
  void InvalidateMargin(int item);
  // Scales ItemHeight and Gutter by M / D.
  void ChangeScale(int m, int d);

  TListAdvancedButtonGetEvent OnAdvancedButtonGet;
  TListAdvancedDragEvent OnAdvancedDrag;
  TEditListNotifyEvent OnButtonBeginUpdate;
  TEditListNotifyEvent OnButtonEndUpdate;
  TListButtonClickEvent OnButtonClick;
  TListButtonDrawEvent OnButtonDraw;
  TListButtonGetEvent OnButtonGet;
  TListButtonSetEvent OnButtonSet;
  TEditListNotifyEvent OnDrawBackground;
  TListDrawMarginEvent OnDrawMargin;
  TListDrawSeparatorEvent OnDrawSeparator;
  TListDrawTextEvent OnDrawText;
  TListGetItemMargin OnGetItemMargin;
  TListEditEvent OnEdited;
  TListEditingEvent OnEditing;
  TEditListNotifyEvent OnScroll;
  TEditListNotifyEvent OnClick;
  TEditListNotifyEvent OnDblClick;
  TListMouseMoveEvent OnMouseMove;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

 protected:
  virtual void GetButtonState(int item, int button, int& imageIndex, TEditListButtonState& state);
  virtual void DoButtonBeginUpdate();
  virtual void DoButtonClick(int item, int button, TShiftState shift);
  virtual void DoButtonDraw(int item, int button, QPainter& canvas, const QRect& itemRect, const QRect& buttonRect,
                            bool& defaultDraw);
  virtual void DoButtonEndUpdate();
  virtual void GetButton(int item, int button, int& imageIndex, bool& enabled);
  virtual void SetButton(int item, int button, bool enabled);
  virtual void DrawBackground(QPainter& canvas);
  virtual void DrawButtons(QPainter& canvas, int item, const QRect& rect, bool separator);
  virtual void DrawDropMark(QPainter& canvas, int item, const QRect& rect);
  virtual void DrawMargin(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state);
  virtual void DrawText(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state,
                        bool separator);
  // Runs a drag of Data from the list; tests replace it.
  virtual void ExecuteDrag(std::unique_ptr<QMimeData> data, bool buttonDrag);

  // The gutter button under the mouse and its row; -1 for none.
  int RolloverItem() const { return FRolloverItem; }
  int RolloverButton() const { return FRolloverButton; }
  // The drop position under Point: the row (-1 for none) and the part within it.
  int GetDropPosition(QPoint point, TEditListPart& part) const;

  void DoMouseAllow(TShiftState shift, int x, int y, bool& allowed) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void DrawRow(QPainter& canvas, int item, const QRect& rect);
  void HandleDragOver(QDropEvent& event, bool entering);
  void UpdateRowHeights();
  void InvalidateStrip(int item, int left, int right);
  void InvalidateDropMark();
  int Scaled(int value) const;
  void AdjustEditWidth();
  void UpdateRollover(QPoint point);
  void ShowPopupMenu(QPoint point);
  // -1 to scroll up, 1 down, 0 when Point lies in neither edge band or no row is left that way.
  int AutoScrollDirection(QPoint point) const;
  void StartPendingTimer(int interval, bool singleShot, std::function<void()> tick);
  void FreePendingTimer();

  int FButtonCount = 0;
  bool FButtonBevels = true;
  int FGutter = 0;
  bool FGutterBevel = true;
  TAdvImageList* FImages = nullptr;
  int FItemHeight = 24;
  bool FItemSeparators = false;
  int FMargin = 0;
  int FDropTarget = -1;
  TEditListPart FDropPart = TEditListPart::lpTop;
  int FDragItem = -1;
  int FDragButton = -1;
  TCursor FDragCursor = crDrag;
  QPointer<QMenu> FPopupMenu;
  TAdvEdit* FEdit;  // a child of the viewport
  bool FEditing = false;
  bool FConsiderEdit = false;
  bool FDragRunning = false;
  int FRolloverItem = -1;
  int FRolloverButton = -1;
  bool FConsiderDrag = false;
  bool FClickSwallowed = false;
  int FRowAtPress = -1;
  QList<QListWidgetItem*> FSelectionAtPress;
  QPoint FStartPos;
  QImage FBuffer;
  QImage FButtonImage;
};

}  // namespace zt
