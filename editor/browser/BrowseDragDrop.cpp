// The browser's drag and drop: drags of files, folders and entries out of the tree and the list, drops into them
// that copy or move as Paste does, the drop target's highlight, and scrolling while the mouse rests near an edge.
#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "controls/DragSupport.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/UIUtilities.h"
#include "editor/browser/BrowseClipboard.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"

namespace zt {
namespace {

// At 96 DPI.
constexpr int kScrollZone = 24;
constexpr int kScrollStep = 16;
// With the step above, a mouse resting in an edge zone scrolls the list five times a second, 80
// pixels at 96 DPI.
constexpr int kScrollInterval = 200;  // milliseconds

bool BrowseDragDropIsEntryStyle(TBrowseListStyle style) {
  return style == TBrowseListStyle::lsParameters || style == TBrowseListStyle::lsGradient ||
         style == TBrowseListStyle::lsFormula;
}

// Puts a drag into the form the paste rules take, so that a drop is judged by the same target
// checks as a paste.
TBrowsePasteSource DropSource(const TBrowseDragObject& object, bool copy) {
  TBrowsePasteSource source;
  source.Container = object.Container();
  source.Items = object.Items();
  source.ItemsGiven = true;
  source.Entries = object.DragEntries();
  source.Copy = copy;
  source.Kind = object.DragType();
  return source;
}

}  // namespace

void TBrowseForm::InstallDragDrop() {
  FScrollTimer = new QTimer(this);
  FScrollTimer->setInterval(kScrollInterval);
  // Ticks count as moves: they scroll but neither start nor stop the timer.
  connect(FScrollTimer, &QTimer::timeout, this, [this] { AutoScroll(TDragState::dsDragMove); });
  FTree->OnBrowseDrag = [this] { ExecuteBrowseDrag(*FTree, TreeStartDrag(FTree->currentItem())); };
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FThumbnailView),
                                  static_cast<QAbstractItemView*>(FReportView)}) {
    view->setDragDropMode(QAbstractItemView::DragDrop);
    // Drag events of a scrolling view arrive at its viewport, which is also what DragEvent
    // compares with.
    view->viewport()->setAcceptDrops(true);
    // The list scrolls by pixels while dragging.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  }
  // Drags go to the window through the views' viewports; the views themselves take none of what the viewports
  // refused.
  const auto refuse = [](const TDragSource&, QPoint, TDragState, bool& accept) { accept = false; };
  FTree->OnDragOver = refuse;
  FThumbnailView->OnDragOver = refuse;
  FReportView->OnDragOver = refuse;
  FThumbnailView->OnBrowseDrag = [this] { ExecuteBrowseDrag(*FThumbnailView, ListStartDrag()); };
  FReportView->OnBrowseDrag = [this] { ExecuteBrowseDrag(*FReportView, ListStartDrag()); };
}

// ---- starting ----

std::unique_ptr<TBrowseDragObject> TBrowseForm::ListStartDrag() {
  // For list styles other than folders and entries the object comes back without container and
  // items.
  auto object = std::make_unique<TBrowseDragObject>(this);
  if (FListStyle == TBrowseListStyle::lsFolder) {
    object->SetContainer(ListFolder());
    // The kind the files share: the first typed row's, none once another kind follows (folders have none).
    const TFileType* kind = nullptr;
    bool kindSet = false;
    bool mixed = false;
    for (int row : SelectedRows()) {
      const TVirtualListItem& item = FListItems->Items(row);
      object->Items().push_back(item.Caption().toStdString());
      // Folder, parameter file, parameter file gives the parameter kind. Parameter, gradient,
      // parameter gives none: the gradient row sets mixed, which keeps the third row from bringing
      // the kind back.
      if (mixed || item.ItemType() == kind) continue;
      if (kindSet) {
        kind = nullptr;
        mixed = true;
      } else {
        kind = item.ItemType();
        kindSet = true;
      }
    }
    object->SetDragType(kind);
  } else if (BrowseDragDropIsEntryStyle(FListStyle)) {
    object->SetContainer(FListFileName);
    for (int row : SelectedRows()) {
      const TVirtualListItem& item = FListItems->Items(row);
      // Entries travel by identifier, the first sub item, not by caption; a row without sub items
      // is left out.
      if (!item.SubItems().isEmpty()) object->Items().push_back(item.SubItems()[0].toStdString());
    }
    object->SetDragEntries(true);
    object->SetDragType(FListType);
    // DropItems turns a move of such entries into a copy.
    object->SetDragCopyOnly(ListReadOnly());
  }
  return object;
}

std::unique_ptr<TBrowseDragObject> TBrowseForm::TreeStartDrag(QTreeWidgetItem* node) {
  auto object = std::make_unique<TBrowseDragObject>(this);
  const int image = NodeImage(node);
  // Only nodes below another one can be dragged, as the container is the parent's path. Top-level
  // nodes and images outside this range give an object without items.
  if (node == nullptr || node->parent() == nullptr || image < biFractal || image > biOpenFolder) return object;
  object->SetContainer(WithoutTrailingDelimiter(NodePath(node->parent())));
  object->Items().push_back(node->text(0).toStdString());
  if (!IsFolderImage(image))
    object->SetDragType(FileTypeList().Find(std::filesystem::path(node->text(0).toStdString()).extension().string()));
  return object;
}

// ---- dropping ----

bool TBrowseForm::DragEvent(QObject* watched, QEvent* event) {
  const bool tree = watched == FTree->viewport();
  if (!tree && watched != FThumbnailView->viewport() && watched != FReportView->viewport()) return false;
  const auto over = [this, tree](const TBrowseDragObject* object, QPoint point, TDragState state, bool copy) {
    bool accept = false;
    if (tree)
      TreeDragOver(object, point, state, copy, accept);
    else
      ListDragOver(object, point, state, copy, accept);
    return accept;
  };
  const QEvent::Type type = event->type();
  if (type == QEvent::DragLeave) {
    over(nullptr, {}, TDragState::dsDragLeave, false);
    return true;
  }
  // Enter, move and drop events derive from QDropEvent but a leave event does not, so it has to be
  // dealt with before this cast.
  auto& drag = static_cast<QDropEvent&>(*event);
  const TDragSource source = DragSourceOf(drag.mimeData());
  // Drags from elsewhere are the views' own.
  if (source.Object == nullptr && source.Control == nullptr) return false;
  auto& viewport = *static_cast<QWidget*>(watched);
  // Null for a drag of another kind from within the program; the DragOver methods then refuse it.
  const auto* object = dynamic_cast<const TBrowseDragObject*>(source.Object);
  const QPoint point = drag.position().toPoint();
  // Kept in screen coordinates, because AutoScroll measures it against both the list and the tree,
  // also between mouse moves.
  FDragPoint = viewport.mapToGlobal(point);
  const bool copy = object != nullptr && BrowseDropAction(*object, viewport, drag.modifiers()) == Qt::CopyAction;
  const bool accept =
      over(object, point, type == QEvent::DragEnter ? TDragState::dsDragEnter : TDragState::dsDragMove, copy);
  if (accept) {
    drag.setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    drag.accept();
  } else if (type == QEvent::DragEnter) {
    // Taken with no action: refused, an entered view would hear of the drag no more while it stays in it.
    drag.setDropAction(Qt::IgnoreAction);
    drag.accept();
  } else if (type == QEvent::DragMove) {
    // Asked again at the next move.
    static_cast<QDragMoveEvent&>(drag).ignore(QRect());
  } else {
    drag.ignore();
  }
  if (type != QEvent::Drop) return true;
  // This clears the highlight and stops the timer but leaves FDragDropNewContainer alone, since no
  // target is looked up without an object. The target found above is therefore still there for the
  // message below.
  over(nullptr, {}, TDragState::dsDragLeave, false);
  if (!accept) return true;
  // Carried out once the drag has ended, so that its questions and messages are not inside it.
  auto dropped = std::make_shared<TBrowseDragObject>(*object);
  // The drag object is copied and the target captured by value, as a later drag could change the
  // member before the message runs. Accept implies an object, so the copy has something to read.
  PostFormMessage(*this, [this, dropped, target = FDragDropNewContainer, copy] { DropItems(*dropped, target, copy); });
  return true;
}

void TBrowseForm::ListDragOver(const TBrowseDragObject* object, QPoint point, TDragState state, bool copy,
                               bool& accept) {
  accept = false;
  int row = -1;
  if (object != nullptr && state != TDragState::dsDragLeave) {
    const QModelIndex index = static_cast<QAbstractItemView&>(List()).indexAt(point);
    row = index.isValid() ? index.row() : -1;
    // Row -1, the space beside the items, is asked about too; GetListPasteTarget decides whether
    // it takes the drop and where to.
    accept = GetListPasteTarget(DropSource(*object, copy), row, FDragDropNewContainer);
  }
  FListModel->SetDropTarget(accept ? row : -1);
  // Moves are left out, or each mouse movement would add a scroll step to those of the timer.
  // Enter and leave go through to start and stop it.
  if (state != TDragState::dsDragMove) AutoScroll(state);
}

void TBrowseForm::TreeDragOver(const TBrowseDragObject* object, QPoint point, TDragState state, bool copy,
                               bool& accept) {
  accept = false;
  QTreeWidgetItem* node = nullptr;
  if (object != nullptr && state != TDragState::dsDragLeave) {
    node = FTree->itemAt(point);
    // Unlike the list, the tree takes no drop beside its nodes.
    accept = node != nullptr && GetTreePasteTarget(DropSource(*object, copy), node, FDragDropNewContainer);
  }
  SetTreeDropTarget(accept ? node : nullptr);
  if (state != TDragState::dsDragMove) AutoScroll(state);
}

// At most one node carries the mark. The old node is written to when the mark moves on, so a
// marked node must be unmarked before it is deleted.
void TBrowseForm::SetTreeDropTarget(QTreeWidgetItem* node) {
  if (node == FTreeDropTarget) return;
  if (FTreeDropTarget != nullptr) FTreeDropTarget->setData(0, brDropTarget, false);
  FTreeDropTarget = node;
  if (node != nullptr) node->setData(0, brDropTarget, true);
}

int TBrowseForm::ListDropTarget() const { return FListModel->DropTarget(); }

void TBrowseForm::DropItems(const TBrowseDragObject& object, const std::string& target, bool copy) {
  // This runs from a posted message, with no caller to take an error, so it is shown here; what
  // was pasted before a failed copy or move stays.
  try {
    if (object.DragEntries())
      PasteFileEntries(object.Container(), target, object.Items(), copy || object.DragCopyOnly());
    else
      PasteFiles(object.Container(), target, object.Items(), copy || object.DragCopyOnly());
  } catch (const std::exception& error) {
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

// ---- scrolling near the edges ----

void TBrowseForm::AutoScroll(TDragState state) {
  if (state == TDragState::dsDragLeave) {
    FScrollTimer->stop();
    return;
  }
  // Enter starts the timer and goes on below, so a drag that enters within an edge zone scrolls at
  // once.
  if (state == TDragState::dsDragEnter) FScrollTimer->start();
  const int zone = ScaleDpi(*this, kScrollZone);
  // Where the mouse lies against a control's viewport: -1 near its top, 1 near its bottom, 0 elsewhere.
  const auto edge = [this, zone](const QWidget& viewport) {
    const QPoint p = viewport.mapFromGlobal(FDragPoint);
    if (!viewport.isVisible() || p.x() < 0 || p.x() >= viewport.width()) return 0;
    // With a zone of 24 and a height of 300, y from 0 to 23 gives -1, 276 to 299 gives 1 and the
    // rest 0. In a viewport lower than two zones the top wins where they overlap.
    if (p.y() >= 0 && p.y() < zone) return -1;
    if (p.y() < viewport.height() && p.y() >= viewport.height() - zone) return 1;
    return 0;
  };
  auto& list = static_cast<QAbstractItemView&>(List());
  if (const int direction = edge(*list.viewport())) {
    QScrollBar& bar = *list.verticalScrollBar();
    // The scroll bar limits the value to its range, so no check for the ends is needed.
    bar.setValue(bar.value() + direction * ScaleDpi(*this, kScrollStep));
  }
  if (const int direction = edge(*FTree->viewport())) {
    QTreeWidgetItem* top = FTree->itemAt(0, 0);
    // The tree moves by whole rows: the neighbour of the topmost visible item becomes the new top.
    // An empty tree, or a top item without a neighbour on that side, leaves it where it is.
    QTreeWidgetItem* next = top == nullptr ? nullptr : direction < 0 ? FTree->itemAbove(top) : FTree->itemBelow(top);
    if (next != nullptr) FTree->scrollToItem(next, QAbstractItemView::PositionAtTop);
  }
}

}  // namespace zt
