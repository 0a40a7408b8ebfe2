#pragma once
// The browser's views: the folder tree, and the item list in its two views (thumbnails and details) over one model
// of the item store, sharing one selection. The model shows as many rows as it was told (the views ask for each row
// they draw); each view tells whether a label is being edited and hands typed text to the window's type-ahead; the
// list draws an item's rating mark over its picture.
//
// Main thread only.

#include <QAbstractTableModel>
#include <QListView>
#include <functional>
#include <vector>

#include "controls/widgets/ListControls.h"
#include "editor/browser/BrowseListItems.h"

namespace zt {

// One column of a list style.
struct TColumnData {
  const char* Caption;
  int Width;  // at 96 DPI
  Qt::Alignment Alignment;
};
const std::vector<TColumnData>& StyleColumns(TBrowseListStyle style);

// Roles of the model and the tree's nodes beyond Qt's.
enum TBrowseItemRole : int {
  brImage = Qt::UserRole + 1,  // the picture's index
  brOverlay,  // the rating mark: 0, 1, or -1
  brPath,  // tree nodes: the path they stand for (a volume's mount point)
  brSortKey,  // tree nodes: the key that orders a folder's children
  brIndent,  // location box items: the indent at 96 DPI
  brCut,  // the item is on the clipboard to be moved: drawn ghosted
  brDropTarget,  // a drag would drop into the item: drawn highlighted
  brThumbnail,  // list items: the thumbnail view's picture with the rating mark laid over it
};

class TBrowseItemModel : public QAbstractTableModel {
 public:
  TBrowseItemModel(TVirtualListItems& items, QObject* parent);

  // The columns of the style; the views forget their rows and columns.
  void SetStyle(TBrowseListStyle style);
  // The number of rows the views show, the first Count of the store; the store holds at least that many.
  void SetRowCount(int count);
  // The store's items changed in place or moved (a sort): every row is drawn again.
  void RowsChanged();
  // The row shown as a drag's drop target; -1 for none.
  int DropTarget() const { return FDropRow; }
  void SetDropTarget(int row);
  // Row is drawn again.
  void RowChanged(int row);
  // The thumbnail view's picture of an item: its thumbnail slot (-1: none) or its picture, with its rating mark.
  std::function<QPixmap(int thumbnail, int image, int overlay)> OnThumbnail;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TVirtualListItems& FItems;
  TBrowseListStyle FStyle = TBrowseListStyle::lsNone;
  int FRowCount = 0;
  int FDropRow = -1;
};

// An edited label's text, given to the window instead of the model.
using TLabelEditedEvent = std::function<void(const QModelIndex& index, const QString& text)>;
// The labels View's editor commits go to Handler (the browser's views only).
void SetLabelEditedHandler(QAbstractItemView& view, TLabelEditedEvent handler);

// A list view that hands typed text to OnKeyboardSearch instead of its own search.
template <class TView>
class TBrowseItemView : public TView {
 public:
  using TView::TView;
  bool Editing() const { return this->state() == QAbstractItemView::EditingState; }
  std::function<void(const QString& text)> OnKeyboardSearch;
  // Runs a drag the mouse started (the window makes it what it carries).
  std::function<void()> OnBrowseDrag;
  void keyboardSearch(const QString& text) override {
    if (OnKeyboardSearch)
      OnKeyboardSearch(text);
    else
      TView::keyboardSearch(text);
  }

 protected:
  void startDrag(Qt::DropActions) override {
    if (OnBrowseDrag) OnBrowseDrag();
  }
};

class TBrowseTreeView : public TAdvTreeView {
 public:
  explicit TBrowseTreeView(QWidget* parent = nullptr);
  bool Editing() const { return state() == EditingState; }
  // Runs a drag the mouse started on the current node.
  std::function<void()> OnBrowseDrag;

 protected:
  void startDrag(Qt::DropActions) override {
    if (OnBrowseDrag) OnBrowseDrag();
  }
};

// Thumbnails: large pictures in a grid.
class TBrowseListView : public TBrowseItemView<TCustomDragView<QListView>> {
 public:
  explicit TBrowseListView(QWidget* parent = nullptr);
};

// Details: a row per item with the style's columns; the header shows the sort order's arrow.
class TBrowseReportView : public TBrowseItemView<TAdvListView> {
 public:
  explicit TBrowseReportView(QWidget* parent = nullptr);
};

}  // namespace zt
