/*
 * Extends Qt's item views with callbacks that can refuse a mouse press, with drags and drops led
 * to the owner's handlers, and with a report view over its own item model. The two list boxes ask
 * before they pass a press to Qt and report it afterwards. In the tree and list views Qt calls
 * startDrag, which hands over to RunDrag, and that puts OnStartDrag and OnEndDrag around the drag.
 * Incoming drag events pass through TCustomDragging, which converts their positions from the
 * viewport to the control.
 */
#include "controls/widgets/ListControls.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <algorithm>

#include "controls/MouseInput.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"

namespace zt {
namespace {

constexpr int kFirstColumnMargin = 32;

void FireMouse(const TMouseEvent& handler, const QMouseEvent& event) {
  if (handler)
    handler(ButtonOf(event.button()), ShiftOf(event.modifiers()), event.position().toPoint().x(),
            event.position().toPoint().y());
}

}  // namespace

// ---- TAdvListBox ----

TAdvListBox::TAdvListBox(QWidget* parent) : QListWidget(parent) { UpdateColor(); }

void TAdvListBox::SetDefaultColor(bool value) {
  FDefaultColor = value;
  UpdateColor();
}

void TAdvListBox::UpdateColor() {
  // Switching the default colour off leaves the palette as it stands; the last colour set here is
  // not taken back.
  if (!FDefaultColor) return;
  QPalette colors = palette();
  colors.setColor(QPalette::Base, SystemColor(isEnabled() ? TSystemColor::clWindow : TSystemColor::clBtnFace));
  setPalette(colors);
}

void TAdvListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  // Comes after the base class call; Qt also sends this event when a parent's enabling changes the
  // list's own state.
  if (event->type() == QEvent::EnabledChange) UpdateColor();
}

// Descendants can override this to decide themselves; without a handler the caller's initial true
// stands.
void TAdvListBox::DoMouseAllow(TShiftState shift, int x, int y, bool& allowed) {
  if (OnMouseAllow) OnMouseAllow(shift, x, y, allowed);
}

void TAdvListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    bool allowed = true;
    const QPoint at = event->position().toPoint();
    DoMouseAllow(ShiftOf(event->modifiers()), at.x(), at.y(), allowed);
    // Leaves before OnMouseDown too, so the owner does not hear of a refused press. Other buttons
    // are not asked about.
    if (!allowed) return;
  }
  QListWidget::mousePressEvent(event);
  // Fired after Qt handled the press, so the handler sees the current item already updated.
  FireMouse(OnMouseDown, *event);
}

// ---- TAdvCheckListBox ----

QListWidgetItem* TAdvCheckListBox::AddItem(const QString& text, bool checked) {
  // Passing the list as parent inserts the item and makes the list its owner.
  auto* item = new QListWidgetItem(text, this);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // Needed even for an unchecked item: Qt draws no box until a check state has been set.
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

void TAdvCheckListBox::mousePressEvent(QMouseEvent* event) {
  bool allowClick = true;
  if (OnClickingCheck) OnClickingCheck(allowClick);
  // Qt toggles a check box on the release: a refused press takes its release (and double click) along.
  FRefusedPress = !allowClick;
  if (FRefusedPress) return;
  QListWidget::mousePressEvent(event);
  FireMouse(OnMouseDown, *event);
}

void TAdvCheckListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!FRefusedPress) QListWidget::mouseReleaseEvent(event);
}

void TAdvCheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends a double click in place of the second press, so the flag still holds the first
  // press's answer here.
  if (!FRefusedPress) QListWidget::mouseDoubleClickEvent(event);
}

// ---- dragging ----

void TCustomDragging::RunDrag(QWidget& control) {
  std::unique_ptr<TDragObject> object;
  if (OnStartDrag) OnStartDrag(object);
  // Must be read before the move in the next line, which empties the pointer.
  FCustomDragObject = object != nullptr;
  ExecuteDrag(control, BeginDrag(control, std::move(object)));
  if (OnEndDrag) OnEndDrag();
}

void TCustomDragging::DragEnterOrMove(QDropEvent* event, QWidget& viewport, TDragState state) {
  // Qt gives the position relative to the viewport. With the viewport at (0, 24) below a header,
  // (5, 10) becomes (5, 34) in the control.
  HandleDragEnterOrMove(*event, viewport.mapToParent(event->position().toPoint()), state, OnDragOver);
}

void TCustomDragging::Drop(QDropEvent* event, QWidget& viewport) {
  HandleDrop(*event, viewport.mapToParent(event->position().toPoint()), OnDragDrop);
}

// ---- TAdvTreeView ----

TAdvTreeView::TAdvTreeView(QWidget* parent) : TCustomDragView(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

void TAdvTreeView::mousePressEvent(QMouseEvent* event) {
  // A press on empty space stores nullptr, and startDrag then does nothing.
  FPressedNode = itemAt(event->position().toPoint());
  QTreeWidget::mousePressEvent(event);
}

// Qt starts a drag only once the mouse moved beyond the drag distance from the press; it drags the node pressed.
void TAdvTreeView::startDrag(Qt::DropActions) {
  if (FPressedNode == nullptr) return;
  // Set for the whole of RunDrag, so DragNode() is valid in the start and end handlers as well.
  FDragNode = FPressedNode;
  RunDrag(*this);
  FDragNode = nullptr;
}

// ---- TAdvListView ----

TAdvListView::TAdvListView(QWidget* parent) : TCustomDragView(parent), FModel(std::make_unique<QStandardItemModel>()) {
  // The view does not take ownership of the model; FModel keeps it.
  setModel(FModel.get());
  setRootIsDecorated(false);
  // Lets Qt measure one row and use its height for the others, so rows must not differ in height.
  setUniformRowHeights(true);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  header()->setSortIndicatorShown(false);
  header()->setMinimumSectionSize(0);
}

// FModel is destroyed before the QTreeView base class, so the view has to let go of it first.
TAdvListView::~TAdvListView() { setModel(nullptr); }

void TAdvListView::AddColumn(const QString& caption, int width) {
  const int column = FModel->columnCount();
  // The column must exist before its caption is set, as the model refuses header data for a
  // section out of range. With two columns the new one gets index 2.
  FModel->setColumnCount(column + 1);
  FModel->setHeaderData(column, Qt::Horizontal, caption);
  setColumnWidth(column, width);
}

void TAdvListView::SetColumnCount(int count) { FModel->setColumnCount(count); }

// The row must exist and have a first item: item() returns nullptr otherwise. The same holds for
// Caption.
void TAdvListView::SetItemData(int row, const QVariant& value, int role) { FModel->item(row, 0)->setData(value, role); }

void TAdvListView::AddItem(const QStringList& texts) {
  QList<QStandardItem*> row;
  for (const QString& text : texts) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    row << item;
  }
  // The model takes ownership of the items; a row with more texts than there are columns adds
  // columns.
  FModel->appendRow(row);
}

// Removes rows only: the model's clear() would take the columns and their captions along.
void TAdvListView::Clear() { FModel->removeRows(0, FModel->rowCount()); }

int TAdvListView::ItemCount() const { return FModel->rowCount(); }

QString TAdvListView::Caption(int row) const { return FModel->item(row, 0)->text(); }

void TAdvListView::SetSortFeedback(int column, TAdvSortOrder order) {
  // Recorded even when the order is soNone and no arrow is shown.
  FSortColumn = column;
  QHeaderView* columns = header();
  if (column < 0 || order == TAdvSortOrder::soNone) {
    columns->setSortIndicatorShown(false);
    return;
  }
  // The header shows one arrow: setting it on a column takes it off the one before.
  columns->setSortIndicator(column, order == TAdvSortOrder::soAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  columns->setSortIndicatorShown(true);
}

void TAdvListView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  FireMouse(OnMouseUp, *event);
}

void TAdvListView::startDrag(Qt::DropActions) { RunDrag(*this); }

void AutoSizeFirstColumn(TAdvListView& listView) {
  int width = 0;
  // At 144 DPI the margin of 32 becomes 48, so a widest caption of 80 pixels gives a column of
  // 128.
  for (int row = 0; row < listView.ItemCount(); ++row)
    width = std::max(width, listView.fontMetrics().horizontalAdvance(listView.Caption(row)) +
                                ScaleDpi(listView, kFirstColumnMargin));
  listView.SetColumnWidth(0, width);
}

}  // namespace zt
