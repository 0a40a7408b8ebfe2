/*
 * Runs a list box whose rows carry a strip of buttons on the left, a text that can be edited in
 * place and a drop mark for drags. A press mostly records what it might become (FConsiderEdit,
 * FConsiderDrag, FDragButton, FClickSwallowed); the moves and the release then turn it into a
 * drag, an edit or a selection. Button states are not kept here: they are read and written through
 * the owner's handlers. Delayed editing and scrolling during a drag share one timer among all
 * lists, so while one is pending a second is not started.
 */
#include "controls/widgets/EditListBox.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/MouseInput.h"
#include "controls/widgets/SmallControls.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kButtonLeft = 3;
constexpr int kButtonPitch = 20;
constexpr int kEditListBoxButtonSize = 18;
constexpr int kEditIndent = 4;
constexpr int kEditExtraWidth = 24;
constexpr int kEditMinWidth = 48;
constexpr int kEditRightGap = 2;
constexpr int kAutoScrollBand = 6;
constexpr int kAutoScrollInterval = 250;

// The one pending timer of all lists. It is a child of the list it serves, so it goes with that list.
QPointer<QTimer>& PendingTimer() {
  static QPointer<QTimer> timer;
  return timer;
}

// The in-place field: Tab and Enter apply the text, Esc drops it, and focus going anywhere but to the list
// applies it.
class TInPlaceEdit : public TAdvEdit {
 public:
  TInPlaceEdit(TEditListBox& list, QWidget* parent) : TAdvEdit(parent), FList(list) { SetDelay(-1); }

 protected:
  bool event(QEvent* event) override {
    // The focus chain takes Tab before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        FList.EndEdit();
        return true;
      }
    }
    return TAdvEdit::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        FList.EndEdit();
        break;
      case Qt::Key_Escape:
        FList.CancelEdit();
        break;
      default:
        TAdvEdit::keyPressEvent(event);
    }
  }
  void focusOutEvent(QFocusEvent* event) override {
    // Qt has already set the new focus widget when this event arrives, so the test sees where the
    // focus went.
    if (QApplication::focusWidget() != &FList) FList.EndEdit();
    TAdvEdit::focusOutEvent(event);
  }

 private:
  TEditListBox& FList;
};

// Gives every row the list's height; the list paints the rows itself.
class TRowHeightDelegate : public QStyledItemDelegate {
 public:
  explicit TRowHeightDelegate(TEditListBox& list) : QStyledItemDelegate(&list), FList(list) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, FList.ItemHeight()}; }

 private:
  TEditListBox& FList;
};

// Whether Source is a drag that List started.
bool IsDragOf(const TDragSource& source, const QWidget* list) {
  if (source.Control) return source.Control == list;
  const auto* object = dynamic_cast<const TDragControlObject*>(source.Object);
  return object && object->Control() == list;
}

}  // namespace

bool IsCenterPart(TEditListPart part) {
  return part == TEditListPart::lpCenterTop || part == TEditListPart::lpCenterBottom;
}

TEditListPart ToEdgePart(TEditListPart part) {
  return part == TEditListPart::lpTop || part == TEditListPart::lpCenterTop ? TEditListPart::lpTop
                                                                            : TEditListPart::lpBottom;
}

TEditListDragObject::TEditListDragObject(TEditListBox* list) : TDragControlObject(list) {}

// ---- TEditListBox ----

TEditListBox::TEditListBox(QWidget* parent) : TAdvListBox(parent) {
  setItemDelegate(new TRowHeightDelegate(*this));
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setAutoScroll(false);
  // NoDragDrop above switches off accepting drops as well, so this has to come after it; the list
  // handles drops in its own event methods.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setMouseTracking(true);
  FItemHeight = Scaled(24);
  FEdit = new TInPlaceEdit(*this, viewport());
  FEdit->hide();
  connect(FEdit, &QLineEdit::textChanged, this, [this] { AdjustEditWidth(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScroll) OnScroll(*this);
  });
  FBuffer = QImage(1, 1, QImage::Format_RGB32);
  FButtonImage = QImage(16, 16, QImage::Format_RGB32);
}

TEditListBox::~TEditListBox() {
  // The rollover callback holds a bare pointer to this list, so it is stopped before anything is
  // torn down.
  StopRolloverTimer(this);
  // Destroyed from within its own drag (a window closed by a timer): the drag ends with the list.
  if (FDragRunning) QDrag::cancel();
  // The field goes first, while it can still reach a whole list when it loses the focus; nothing is applied.
  FEditing = false;
  delete FEdit;
  // A pending timer serving this list goes with it as its child; the shared reference is a QPointer.
}

int TEditListBox::Scaled(int value) const { return ScaleDpi(*this, value); }

void TEditListBox::SetButtonCount(int value) {
  FButtonCount = std::max(0, value);
  InvalidateButtons(-1);
}

void TEditListBox::SetButtonBevels(bool value) {
  FButtonBevels = value;
  InvalidateButtons(-1);
}

void TEditListBox::SetGutter(int value) {
  FGutter = std::max(0, value);
  viewport()->update();
}

void TEditListBox::SetGutterBevel(bool value) {
  FGutterBevel = value;
  viewport()->update();
}

void TEditListBox::SetImages(TAdvImageList* value) {
  FImages = value;
  InvalidateButtons(-1);
}

void TEditListBox::SetItemHeight(int value) {
  FItemHeight = std::max(1, value);
  UpdateRowHeights();
}

void TEditListBox::UpdateRowHeights() {
  // Uniform rows cache their size: a reset of the layout measures them again.
  doItemsLayout();
  viewport()->update();
}

void TEditListBox::SetItemSeparators(bool value) {
  FItemSeparators = value;
  viewport()->update();
}

void TEditListBox::SetMargin(int value) {
  FMargin = std::max(0, value);
  InvalidateStrip(-1, FGutter, viewport()->width());
}

void TEditListBox::SetDropTarget(int value) {
  if (value == FDropTarget) return;
  // The mark is invalidated at its old place and, once the field has changed, at its new one;
  // either call alone would leave a stale or a missing mark.
  InvalidateDropMark();
  FDropTarget = value;
  InvalidateDropMark();
}

void TEditListBox::SetDropPart(TEditListPart value) {
  if (value == FDropPart) return;
  InvalidateDropMark();
  FDropPart = value;
  InvalidateDropMark();
}

bool TEditListBox::Selected(int item) const {
  const QListWidgetItem* row = this->item(item);
  return row && row->isSelected();
}

void TEditListBox::SetSelected(int item, bool value) {
  if (QListWidgetItem* row = this->item(item)) row->setSelected(value);
}

// With ScrollPerItem the scroll bar counts rows, not pixels, so its value is the index of the
// first row shown; ItemAtPos and ItemRect depend on that.
int TEditListBox::TopIndex() const { return verticalScrollBar()->value(); }

void TEditListBox::SetTopIndex(int value) { verticalScrollBar()->setValue(value); }

void TEditListBox::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int TEditListBox::ItemAtPos(QPoint point) const {
  // Without this test a y of -5 would divide to 0 and hit the top row. Otherwise, with rows 24
  // high and row 10 on top, y = 50 gives 50 / 24 + 10 = 12.
  if (point.y() < 0) return -1;
  const int item = point.y() / FItemHeight + TopIndex();
  return item < count() ? item : -1;
}

QRect TEditListBox::ItemRect(int item) const {
  return {0, (item - TopIndex()) * FItemHeight, viewport()->width(), FItemHeight};
}

// Before scaling, button 1 starts at 3 + 20 = 23 and is 18 wide; in a row 24 high it sits 3 pixels
// below the row's top.
QRect TEditListBox::ButtonRect(int button, int item) const {
  const int size = Scaled(kEditListBoxButtonSize);
  const QRect row = ItemRect(item);
  return {Scaled(kButtonLeft) + button * Scaled(kButtonPitch), row.top() + (row.height() - size) / 2, size, size};
}

int TEditListBox::ButtonAt(QPoint point, int item) const {
  if (point.x() >= FGutter) return -1;
  for (int button = 0; button < FButtonCount; ++button)
    if (ButtonRect(button, item).contains(point)) return button;
  return -1;
}

int TEditListBox::GetItemMargin(int item) const {
  int margin = FMargin;
  if (OnGetItemMargin) OnGetItemMargin(const_cast<TEditListBox&>(*this), item, margin);
  return margin;
}

// Left is inclusive and right exclusive; a negative item stands for the whole height of the
// viewport.
void TEditListBox::InvalidateStrip(int item, int left, int right) {
  const QRect rows = item < 0 ? viewport()->rect() : ItemRect(item);
  viewport()->update(QRect(QPoint(left, rows.top()), QPoint(right - 1, rows.bottom())));
}

void TEditListBox::InvalidateButtons(int item) {
  InvalidateStrip(item, Scaled(kButtonLeft) - 1, Scaled(kButtonLeft) + FButtonCount * Scaled(kButtonPitch) + 1);
}

void TEditListBox::InvalidateMargin(int item) { InvalidateStrip(item, FGutter, FGutter + FMargin); }

void TEditListBox::InvalidateDropMark() {
  if (FDropTarget < 0) return;
  // The mark may lie on the target row or at the bottom of the row above it.
  InvalidateStrip(FDropTarget - 1, FGutter, viewport()->width());
  InvalidateStrip(FDropTarget, FGutter, viewport()->width());
}

// ---- Editing in place ----

void TEditListBox::BeginEdit() {
  const int row = currentRow();
  if (FEditing || row < 0 || !Selected(row)) return;
  QString text = item(row)->text();
  bool allowEdit = true;
  if (OnEditing) OnEditing(*this, text, allowEdit);
  if (!allowEdit) return;
  const int height = FEdit->sizeHint().height();
  FEdit->move(GetItemMargin(row) + FGutter + Scaled(kEditIndent),
              FItemHeight * (row - TopIndex()) + (FItemHeight - height) / 2);
  FEdit->resize(FEdit->width(), height);
  FEdit->AssignText(text);
  AdjustEditWidth();
  FEdit->show();
  FEdit->setFocus(Qt::OtherFocusReason);
  FEdit->selectAll();
  // Set last, so that EndEdit does nothing if a focus change calls it while the field is being
  // opened.
  FEditing = true;
}

// An empty text is not applied: the row keeps its old one, just as after CancelEdit, which closes
// the field in both cases.
void TEditListBox::EndEdit() {
  if (!FEditing) return;
  QString text = FEdit->text();
  const int row = currentRow();
  if (!text.isEmpty() && row >= 0) {
    if (OnEdited) OnEdited(*this, text);
    item(row)->setText(text);
    setCurrentRow(row);
  }
  CancelEdit();
}

void TEditListBox::CancelEdit() {
  if (!FEditing) return;
  // Cleared before hiding: the field loses the focus when hidden, its focusOutEvent calls EndEdit,
  // and with the flag still set that would apply the text Esc was meant to drop.
  FEditing = false;
  FEdit->hide();
  if (isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
}

void TEditListBox::AdjustEditWidth() {
  // A text 10 pixels wide asks for 10 + 24 = 34 and gets the minimum of 48 (unscaled); in a
  // viewport 200 wide with the field at x = 34 no text gets more than 200 - 34 - 2 = 164.
  const int wanted = std::max(FEdit->fontMetrics().horizontalAdvance(FEdit->text()) + Scaled(kEditExtraWidth),
                              Scaled(kEditMinWidth));
  FEdit->resize(std::min(wanted, viewport()->width() - FEdit->x() - Scaled(kEditRightGap)), FEdit->height());
}

void TEditListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
    BeginEdit();
    return;
  }
  TAdvListBox::keyPressEvent(event);
  // Qt's scrolling to the current row goes with its drag auto-scroll, which the list keeps off: the row the keys
  // made current is brought into view here.
  if (currentIndex().isValid()) scrollTo(currentIndex());
}

void TEditListBox::focusOutEvent(QFocusEvent* event) {
  // Focus moving into the field is not leaving the list.
  if (QApplication::focusWidget() != FEdit) EndEdit();
  TAdvListBox::focusOutEvent(event);
}

// ---- The pending timer ----

void TEditListBox::StartPendingTimer(int interval, bool singleShot, std::function<void()> tick) {
  // Whichever list holds the timer, a second request is dropped, so repeated drag moves do not
  // restart the interval.
  if (PendingTimer()) return;
  auto* timer = new QTimer(this);
  timer->setInterval(interval);
  timer->setSingleShot(singleShot);
  connect(timer, &QTimer::timeout, this, std::move(tick));
  PendingTimer() = timer;
  timer->start();
}

// A list frees only a timer that is its own child. The shared pointer is emptied at once, so a new
// timer can start before the old one is really deleted.
void TEditListBox::FreePendingTimer() {
  QTimer* timer = PendingTimer();
  if (!timer || timer->parent() != this) return;
  timer->stop();
  PendingTimer() = nullptr;
  timer->deleteLater();  // it may be running its own timeout
}

// Scrolls only while rows remain in that direction. With 30 rows of 24 pixels and a viewport 240
// high, 10 rows fit: at top index 20 the sum is 30, not below the count, and the lower band gives
// 0.
int TEditListBox::AutoScrollDirection(QPoint point) const {
  const int band = Scaled(kAutoScrollBand);
  if (point.y() < band && TopIndex() > 0) return -1;
  if (point.y() >= viewport()->height() - band && TopIndex() + viewport()->height() / FItemHeight < count()) return 1;
  return 0;
}

void TEditListBox::ChangeScale(int m, int d) {
  FGutter = platform::MulDiv(FGutter, m, d);
  SetItemHeight(platform::MulDiv(FItemHeight, m, d));
}

// ---- Buttons ----

void TEditListBox::GetButtonState(int item, int button, int& imageIndex, TEditListButtonState& state) {
  imageIndex = -1;
  state = TEditListButtonState::lbsChecked;
  if (OnAdvancedButtonGet) {
    OnAdvancedButtonGet(*this, item, button, imageIndex, state);
  } else {
    bool enabled = true;
    GetButton(item, button, imageIndex, enabled);
    state = enabled ? TEditListButtonState::lbsChecked : TEditListButtonState::lbsUnchecked;
  }
}

void TEditListBox::GetButton(int item, int button, int& imageIndex, bool& enabled) {
  imageIndex = -1;
  enabled = true;
  if (OnAdvancedButtonGet) {
    TEditListButtonState state = TEditListButtonState::lbsChecked;
    OnAdvancedButtonGet(*this, item, button, imageIndex, state);
    enabled = state != TEditListButtonState::lbsUnchecked;
  } else if (OnButtonGet) {
    OnButtonGet(*this, item, button, imageIndex, enabled);
  }
}

void TEditListBox::SetButton(int item, int button, bool enabled) {
  if (OnButtonSet) OnButtonSet(*this, item, button, enabled);
}

void TEditListBox::DoButtonBeginUpdate() {
  if (OnButtonBeginUpdate) OnButtonBeginUpdate(*this);
}

void TEditListBox::DoButtonEndUpdate() {
  if (OnButtonEndUpdate) OnButtonEndUpdate(*this);
}

void TEditListBox::DoButtonDraw(int item, int button, QPainter& canvas, const QRect& itemRect,
                                const QRect& buttonRect, bool& defaultDraw) {
  defaultDraw = true;
  if (OnButtonDraw) OnButtonDraw(*this, item, button, canvas, itemRect, buttonRect, defaultDraw);
}

// Unless OnButtonClick handles it, a plain click flips one row's button. Shift makes the row the
// only one on or, when it already is, turns all on: with three rows on, a Shift click on row 1
// leaves only row 1 on, and a second brings all three back.
void TEditListBox::DoButtonClick(int item, int button, TShiftState shift) {
  bool handled = false;
  if (OnButtonClick) OnButtonClick(*this, item, button, shift, handled);
  if (handled) return;
  auto isOn = [&](int row) {
    int imageIndex = -1;
    bool enabled = true;
    GetButton(row, button, imageIndex, enabled);
    return enabled;
  };
  if (!shift.Shift) {
    SetButton(item, button, !isOn(item));
    return;
  }
  DoButtonBeginUpdate();
  // The whole column is read before the first SetButton, because the writes change what isOn would
  // report.
  bool onlyThisOne = isOn(item);
  for (int row = 0; row < count() && onlyThisOne; ++row)
    if (row != item && isOn(row)) onlyThisOne = false;
  for (int row = 0; row < count(); ++row) SetButton(row, button, onlyThisOne || row == item);
  DoButtonEndUpdate();
}

// ---- Mouse ----

void TEditListBox::DoMouseAllow(TShiftState shift, int x, int y, bool& allowed) {
  TAdvListBox::DoMouseAllow(shift, x, y, allowed);
  if (allowed) return;
  FConsiderDrag = false;
  FConsiderEdit = false;
}

// A left press during an edit only closes the field. Once something is selected, other left
// presses on a row are recorded for the move and release handlers, and a hit on a button acts at
// once without reaching the base class.
void TEditListBox::mousePressEvent(QMouseEvent* event) {
  FConsiderDrag = false;
  FConsiderEdit = false;
  FClickSwallowed = false;
  FDragItem = -1;
  FDragButton = -1;
  const QPoint at = event->position().toPoint();
  const TShiftState shift = ShiftOf(event->modifiers());
  const int row = ItemAtPos(at);
  if (event->button() == Qt::LeftButton && FEditing) {
    EndEdit();
    return;
  }
  // With a menu the right button is the list's own: the row is selected on the release.
  if (event->button() == Qt::RightButton && FPopupMenu) return;
  // Taken before the base class changes the selection, so that the release can tell whether to
  // call OnClick.
  FRowAtPress = currentRow();
  FSelectionAtPress = selectedItems();
  if (event->button() == Qt::LeftButton && !selectedItems().isEmpty() && row >= 0) {
    FDragItem = row;
    FConsiderDrag = true;
    FStartPos = event->globalPosition().toPoint();
    const int button = ButtonAt(at, row);
    if (button >= 0) {
      FDragButton = button;
      DoButtonClick(row, button, shift);
      return;
    }
    if (at.x() >= FGutter && !shift.Shift && !shift.Ctrl) {
      // Tested before the base class sees the press: a click that first selects a row does not
      // edit it, a later click on the same row may.
      FConsiderEdit = hasFocus() && row == currentRow() && selectedItems().size() == 1 && Selected(row);
    }
    // Selecting now would reduce a multiple selection to this row before it could be dragged.
    // DoMouseAllow may clear the flag again, and then the release skips the delayed selection.
    if (at.x() >= FGutter && !shift.Shift && !shift.Ctrl && MultiSelect() && Selected(row)) {
      FClickSwallowed = true;
      DoMouseAllow(shift, at.x(), at.y(), FClickSwallowed);
      setFocus(Qt::MouseFocusReason);
      return;
    }
  }
  TAdvListBox::mousePressEvent(event);
}

void TEditListBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    if (FPopupMenu) ShowPopupMenu(at);
    else TAdvListBox::mouseReleaseEvent(event);
    return;
  }
  const QPoint moved = event->globalPosition().toPoint() - FStartPos;
  const int threshold = QApplication::styleHints()->startDragDistance();
  if (event->button() == Qt::LeftButton && !FEditing && FConsiderEdit && std::abs(moved.x()) <= threshold &&
      std::abs(moved.y()) <= threshold && !PendingTimer()) {
    StartPendingTimer(QApplication::styleHints()->mouseDoubleClickInterval(), true, [this] {
      FreePendingTimer();
      BeginEdit();
    });
  } else if (event->button() == Qt::LeftButton && FClickSwallowed && !FEditing) {
    FClickSwallowed = false;
    const int row = ItemAtPos(at);
    if (row < 0) return;
    // A row that is current and alone selected is left as it is, and OnClick stays silent;
    // otherwise the held-back click now reduces the selection to that row.
    bool changed = row != currentRow();
    for (int i = 0; i < count(); ++i)
      if (Selected(i) != (i == row)) changed = true;
    if (!changed) return;
    clearSelection();
    setCurrentRow(row);
    if (OnClick) OnClick(*this);
    return;
  }
  FConsiderEdit = false;
  TAdvListBox::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && OnClick && FDragButton < 0 &&
      (FRowAtPress != currentRow() || FSelectionAtPress != selectedItems()))
    OnClick(*this);
}

// A right click on an unselected row selects it alone; on a row already in the selection it only
// moves the current row there and keeps the others, so the menu can act on them all. popup does
// not wait for the menu to close.
void TEditListBox::ShowPopupMenu(QPoint point) {
  const int row = ItemAtPos(point);
  if (row >= 0 && row != currentRow()) {
    if (!Selected(row)) clearSelection();
    setCurrentRow(row, QItemSelectionModel::Select);
    if (OnClick) OnClick(*this);
  }
  FPopupMenu->popup(viewport()->mapToGlobal(point));
}

void TEditListBox::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's menu opens on the right button's release; the keyboard's at the current row.
  if (event->reason() != QContextMenuEvent::Mouse && FPopupMenu) {
    const int row = std::max(currentRow(), 0);
    FPopupMenu->popup(viewport()->mapToGlobal(ItemRect(row).bottomLeft() + QPoint(FGutter, 0)));
  }
}

void TEditListBox::mouseDoubleClickEvent(QMouseEvent*) {
  FreePendingTimer();
  if (OnDblClick) OnDblClick(*this);
}

void TEditListBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool left = event->buttons() & Qt::LeftButton;
  // Qt's own drag selection stays off: a held button moves nothing but a drag.
  if (!left) TAdvListBox::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(ShiftOf(event->modifiers()), at.x(), at.y());
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) UpdateRollover(at);
  if (!left || !FConsiderDrag) return;
  const QPoint moved = event->globalPosition().toPoint() - FStartPos;
  const int threshold = QApplication::styleHints()->startDragDistance();
  if (std::abs(moved.x()) <= threshold && std::abs(moved.y()) <= threshold) return;
  FConsiderDrag = false;
  FConsiderEdit = false;
  std::unique_ptr<TDragObject> object;
  if (OnStartDrag) OnStartDrag(object);
  if (!object) object = std::make_unique<TEditListDragObject>(this);
  FDragRunning = true;
  // The drag runs its own event loop, in which the list may be destroyed.
  const QPointer<TEditListBox> self(this);
  ExecuteDrag(BeginDrag(*this, std::move(object)), FDragButton >= 0);
  if (self) FDragRunning = false;
}

// Row and button are set to -1 together when no button is under the point, and nothing is
// repainted while both stay the same. The callback rereads the cursor position, so the highlight
// can end even where no move event reaches the list.
void TEditListBox::UpdateRollover(QPoint point) {
  if (!FButtonBevels) return;
  int row = ItemAtPos(point);
  const int button = row >= 0 ? ButtonAt(point, row) : -1;
  if (button < 0) row = -1;
  if (row == FRolloverItem && button == FRolloverButton) return;
  // Read before the fields are overwritten: the timer is started only when coming from no button
  // and keeps running from one button to the next.
  const bool held = FRolloverButton >= 0;
  if (FRolloverItem >= 0) InvalidateButtons(FRolloverItem);
  FRolloverItem = row;
  FRolloverButton = button;
  if (row >= 0) InvalidateButtons(row);
  if (button < 0)
    StopRolloverTimer(this);
  else if (!held)
    StartRolloverTimer({this, [this] { UpdateRollover(viewport()->mapFromGlobal(QCursor::pos())); }});
}

void TEditListBox::ExecuteDrag(std::unique_ptr<QMimeData> data, bool buttonDrag) {
  auto* drag = new QDrag(this);  // owned by the list: Qt may still use it after exec returns
  drag->setMimeData(data.release());
  const QPixmap cursor = (buttonDrag ? QCursor(Qt::ArrowCursor) : CursorFor(FDragCursor)).pixmap();
  drag->setDragCursor(cursor, Qt::MoveAction);
  drag->exec(Qt::MoveAction);
}

// ---- Dragging over the list ----

int TEditListBox::GetDropPosition(QPoint point, TEditListPart& part) const {
  const int q = FItemHeight / 4;
  const int row = ItemAtPos(point);
  if (row < 0) {
    // Past the rows the drop goes after the last one.
    part = TEditListPart::lpBottom;
    if (point.y() < q && count() > 0) {
      part = TEditListPart::lpTop;
      return 0;
    }
    return -1;
  }
  const QRect rect = ItemRect(row);
  const int y = point.y();
  part = y < rect.top() + q           ? TEditListPart::lpTop
         : y < rect.top() + 2 * q     ? TEditListPart::lpCenterTop
         : y < rect.bottom() + 1 - q  ? TEditListPart::lpCenterBottom
                                      : TEditListPart::lpBottom;
  return row;
}

void TEditListBox::HandleDragOver(QDropEvent& event, bool entering) {
  const TDragSource source = DragSourceOf(event.mimeData());
  if (!source.Control && !source.Object) return;
  const QPoint at = event.position().toPoint();
  if (AutoScrollDirection(at) != 0) {
    StartPendingTimer(kAutoScrollInterval, false, [this] {
      // The cursor is read anew at each tick, so scrolling goes on while the pointer rests in the
      // band and stops by itself at the end of the list.
      const int direction = AutoScrollDirection(viewport()->mapFromGlobal(QCursor::pos()));
      if (direction == 0)
        FreePendingTimer();
      else
        SetTopIndex(TopIndex() + direction);
    });
  }
  TEditListPart part = TEditListPart::lpBottom;
  const int row = GetDropPosition(at, part);
  const bool ownButtonDrag = FDragButton >= 0 && IsDragOf(source, this);
  if (ownButtonDrag) {
    event.acceptProposedAction();
    if (row < 0) return;
    DoButtonBeginUpdate();
    int imageIndex = -1;
    bool enabled = true;
    GetButton(FDragItem, FDragButton, imageIndex, enabled);
    // Spreads the first row's state over the rows between it and the pointer: a drag from row 5 up
    // to row 2 gives rows 2 to 5 the state of row 5. Moving back does not restore rows already
    // passed.
    for (int i = std::min(FDragItem, row); i <= std::max(FDragItem, row); ++i) SetButton(i, FDragButton, enabled);
    DoButtonEndUpdate();
    return;
  }
  bool accept = true;
  if (OnAdvancedDrag) {
    OnAdvancedDrag(*this, source, row, part, false, accept);
  } else {
    if (OnDragOver) OnDragOver(source, at, entering ? TDragState::dsDragEnter : TDragState::dsDragMove, accept);
    part = TEditListPart::lpAuto;
  }
  if (part == TEditListPart::lpAuto)
    part = row < FDragItem || FDragItem < 0 ? TEditListPart::lpTop : TEditListPart::lpBottom;
  // An enter is taken even where no drop is allowed: refused, it would end the list's part in the drag, and a
  // drop further on would never arrive.
  event.setAccepted(accept || entering);
  if (accept) {
    event.acceptProposedAction();
    SetDropTarget(row < 0 ? count() : row);
    SetDropPart(part);
  } else {
    SetDropTarget(-1);
  }
}

void TEditListBox::dragEnterEvent(QDragEnterEvent* event) { HandleDragOver(*event, true); }

void TEditListBox::dragMoveEvent(QDragMoveEvent* event) { HandleDragOver(*event, false); }

void TEditListBox::dragLeaveEvent(QDragLeaveEvent*) {
  if (!OnAdvancedDrag && FDragButton < 0) HandleDragLeave(OnDragOver);
  SetDropTarget(-1);
}

void TEditListBox::dropEvent(QDropEvent* event) {
  const TDragSource source = DragSourceOf(event->mimeData());
  SetDropTarget(-1);
  if (!source.Control && !source.Object) return;
  event->acceptProposedAction();
  // The buttons were already set during the moves, so the drop has nothing left to do.
  if (FDragButton >= 0 && IsDragOf(source, this)) return;
  const QPoint at = event->position().toPoint();
  if (OnAdvancedDrag) {
    TEditListPart part = TEditListPart::lpBottom;
    const int row = GetDropPosition(at, part);
    bool accept = true;
    // The same handler serves hovering and dropping; the true here marks the drop, and its verdict
    // in accept is no longer used.
    OnAdvancedDrag(*this, source, row, part, true, accept);
  } else if (OnDragDrop) {
    OnDragDrop(source, at);
  }
}

}  // namespace zt
