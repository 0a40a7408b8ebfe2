#pragma once
// The list controls: a list box that can refuse a mouse press and colours itself by state, a check list box that
// can refuse toggling, and a tree view and a (report) list view whose dragging carries the owner's drag objects,
// whose drops reach the owner's handlers, and (list view) that show a sort arrow in one column header.
//
// Main thread only.

#include <QDragEnterEvent>
#include <QListWidget>
#include <QPointer>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/DragSupport.h"
#include "controls/settings/UIConfiguration.h"

class QStandardItemModel;

namespace zt {

using TMouseAllowEvent = std::function<void(TShiftState shift, int x, int y, bool& allowed)>;
using TClickingCheckEvent = std::function<void(bool& allowClick)>;
using TMouseEvent = std::function<void(TMouseButton button, TShiftState shift, int x, int y)>;
// The owner's drag object for a starting drag; left empty the control itself is dragged.
using TStartDragEvent = std::function<void(std::unique_ptr<TDragObject>& dragObject)>;
using TEndDragEvent = std::function<void()>;

enum class TAdvSortOrder { soNone, soAscending, soDescending };

class TAdvListBox : public QListWidget {
 public:
  explicit TAdvListBox(QWidget* parent = nullptr);

  // On: the background is the window colour while enabled and the button face while disabled.
  void SetDefaultColor(bool value);
  // Asked before a left press is handled; a refused press does nothing (the keyboard still selects).
  TMouseAllowEvent OnMouseAllow;
  TMouseEvent OnMouseDown;

 protected:
  virtual void DoMouseAllow(TShiftState shift, int x, int y, bool& allowed);
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UpdateColor();

  bool FDefaultColor = true;
};

// Items are checkable; OnClickingCheck can refuse a press before it toggles anything.
class TAdvCheckListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;

  QListWidgetItem* AddItem(const QString& text, bool checked = false);
  TClickingCheckEvent OnClickingCheck;
  TMouseEvent OnMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool FRefusedPress = false;
};

// Dragging and dropping shared by the tree view and the list view.
class TCustomDragging {
 public:
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  // Whether the last drag's OnStartDrag supplied a drag object.
  bool CustomDragObject() const { return FCustomDragObject; }

 protected:
  void RunDrag(QWidget& control);
  void DragEnterOrMove(QDropEvent* event, QWidget& viewport, TDragState state);
  void DragLeave() { HandleDragLeave(OnDragOver); }
  void Drop(QDropEvent* event, QWidget& viewport);

 private:
  bool FCustomDragObject = false;
};

// An item view whose drag events go to the program's drop handling.
template <class TView>
class TCustomDragView : public TView, public TCustomDragging {
 public:
  using TView::TView;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    DragEnterOrMove(event, *this->viewport(), TDragState::dsDragEnter);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    DragEnterOrMove(event, *this->viewport(), TDragState::dsDragMove);
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { DragLeave(); }
  void dropEvent(QDropEvent* event) override { Drop(event, *this->viewport()); }
};

class TAdvTreeView : public TCustomDragView<QTreeWidget> {
 public:
  explicit TAdvTreeView(QWidget* parent = nullptr);

  // The node being dragged; nullptr outside a drag.
  QTreeWidgetItem* DragNode() const { return FDragNode; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  QTreeWidgetItem* FPressedNode = nullptr;
  QTreeWidgetItem* FDragNode = nullptr;
};

// A report view: columns with captions, rows of texts.
class TAdvListView : public TCustomDragView<QTreeView> {
 public:
  explicit TAdvListView(QWidget* parent = nullptr);
  ~TAdvListView() override;

  void AddColumn(const QString& caption, int width);
  // Keeps the first Count columns (and the rows' texts in them).
  void SetColumnCount(int count);
  void AddItem(const QStringList& texts);
  // Data of a row's first item in a role: an icon (Qt::DecorationRole) or the owner's own.
  void SetItemData(int row, const QVariant& value, int role);
  void Clear();
  int ItemCount() const;
  QString Caption(int row) const;
  int ColumnWidth(int column) const { return columnWidth(column); }
  void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }

  // Shows Order's arrow in the header of Column only (none for soNone); -1 until the first call.
  void SetSortFeedback(int column, TAdvSortOrder order);
  int SortColumn() const { return FSortColumn; }
  TMouseEvent OnMouseUp;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  std::unique_ptr<QStandardItemModel> FModel;
  int FSortColumn = -1;
};

// A click on a sorting report view's header: the sorted column reverses its order, another column becomes the
// sorted one, ascending.
inline void ToggleSortColumn(int clicked, int& column, bool& ascending) {
  ascending = clicked == column ? !ascending : true;
  column = clicked;
}
inline TAdvSortOrder SortOrder(bool ascending) {
  return ascending ? TAdvSortOrder::soAscending : TAdvSortOrder::soDescending;
}

// The first column as wide as its widest caption plus 32 pixels at 96 DPI; 0 without items.
void AutoSizeFirstColumn(TAdvListView& listView);

}  // namespace zt
