/*
 * Shows the timeline's node tree to Qt views as a one-column model. An index points at a row
 * record owned by the model, not at a node, so it stays usable while nodes are being replaced.
 * Child records are made on demand by fetchMore. Once the node tree has been updated, Refresh must
 * run before a view asks for data again: a first silent pass rebinds the existing rows, a second
 * brings the row structure into line and signals each change.
 */
#include "tools/animation/TimelineTreeModel.h"

#include <QIcon>
#include <algorithm>

#include "controls/widgets/AdvImageList.h"
#include "shell/ToolFormControls.h"
#include "tools/animation/TimelineTree.h"

namespace zt {

// The invisible top record has no node to fetch from; its single child, the root row, is put in by
// Refresh.
TTimelineTreeModel::TTimelineTreeModel(QObject* parent) : QAbstractItemModel(parent) { FTop.Fetched = true; }

TTimelineTreeModel::~TTimelineTreeModel() = default;

TTimelineTreeModel::TRow* TTimelineTreeModel::RowOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TRow*>(index.internalPointer()) : const_cast<TRow*>(&FTop);
}

// Index needs no renumbering, because rows are only appended or cut off at the end.
QModelIndex TTimelineTreeModel::IndexOf(const TRow& row) const {
  return &row == &FTop ? QModelIndex() : createIndex(row.Index, 0, const_cast<TRow*>(&row));
}

TTimelineNode* TTimelineTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? RowOf(index)->Node : nullptr;
}

QModelIndex TTimelineTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TRow* owner = RowOf(parent);
  if (column != 0 || row < 0 || row >= static_cast<int>(owner->Children.size())) return {};
  // Records are held by unique_ptr, so this pointer survives growth of the vector.
  return createIndex(row, 0, owner->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TTimelineTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(*RowOf(child)->Parent);
}

int TTimelineTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(RowOf(parent)->Children.size());
}

int TTimelineTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Answers from the node, so a row can be expandable while rowCount is still 0 because its children
// were not fetched.
bool TTimelineTreeModel::hasChildren(const QModelIndex& parent) const {
  const TRow* row = RowOf(parent);
  if (row == &FTop) return !FTop.Children.empty();
  return row->Node != nullptr && row->Node->Count() > 0;
}

bool TTimelineTreeModel::canFetchMore(const QModelIndex& parent) const {
  const TRow* row = RowOf(parent);
  return !row->Fetched && row->Node != nullptr && row->Node->Count() > 0;
}

void TTimelineTreeModel::fetchMore(const QModelIndex& parent) {
  TRow* row = RowOf(parent);
  if (row->Fetched || row->Node == nullptr) return;
  // Set before the insertion is signalled, so a view that reacts by asking canFetchMore gets
  // false.
  row->Fetched = true;
  AppendChildren(*row, parent, row->Node->Count());
}

QVariant TTimelineTreeModel::data(const QModelIndex& index, int role) const {
  const TTimelineNode* node = Node(index);
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(node->Caption());
    case Qt::DecorationRole: {
      const TAdvImageList* images = MainFormMenuImages();
      if (images == nullptr || node->ImageIndex() < 0 || node->ImageIndex() >= images->Count()) return {};
      return images->Icon(node->ImageIndex());
    }
    default:
      return {};
  }
}

void TTimelineTreeModel::Refresh(TTimelineNode* root) {
  // Views hear of the changes one at a time and may ask about any row meanwhile: first every row learns its node
  // (none for rows about to go), so that no row refers to a node the update freed.
  if (!FTop.Children.empty()) Rebind(*FTop.Children.front(), root);
  if (root == nullptr) {
    RemoveChildren(FTop, {}, 0);
    return;
  }
  if (FTop.Children.empty()) {
    beginInsertRows({}, 0, 0);
    auto row = std::make_unique<TRow>();
    row->Parent = &FTop;
    row->Node = root;
    row->Serial = root->Serial();
    FTop.Children.push_back(std::move(row));
    endInsertRows();
    return;
  }
  TRow& row = *FTop.Children.front();
  const QModelIndex index = IndexOf(row);
  Sync(row, index, *root);
  // Sync signals the children of the row it is given, not that row itself, so the root is reported
  // here.
  emit dataChanged(index, index);
}

void TTimelineTreeModel::Rebind(TRow& row, TTimelineNode* node) {
  row.Node = node;
  // On a serial mismatch all rows below lose their nodes. The row's old serial is left in place,
  // since Sync needs the difference to drop those rows.
  const bool stays = node != nullptr && row.Serial == node->Serial();
  const int count = stays ? node->Count() : 0;
  for (int i = 0; i < static_cast<int>(row.Children.size()); ++i)
    Rebind(*row.Children[static_cast<std::size_t>(i)], i < count ? node->GetNode(i) : nullptr);
}

void TTimelineTreeModel::Sync(TRow& row, const QModelIndex& index, TTimelineNode& node) {
  row.Node = &node;
  if (row.Serial != node.Serial()) {
    // Another node took this place: what was made below belongs to the old one.
    row.Serial = node.Serial();
    RemoveChildren(row, index, 0);
    row.Fetched = false;
  }
  if (!row.Fetched) return;
  const int count = node.Count();
  const int made = static_cast<int>(row.Children.size());
  // With 5 rows made and 3 nodes left, rows 3 and 4 go and 0 to 2 are synced; with 3 made and 5
  // nodes, 0 to 2 are synced and 3 and 4 appended.
  if (count < made) RemoveChildren(row, index, count);
  const int kept = std::min(count, made);
  for (int i = 0; i < kept; ++i) {
    TRow& child = *row.Children[static_cast<std::size_t>(i)];
    Sync(child, IndexOf(child), *node.GetNode(i));
  }
  if (kept > 0) emit dataChanged(this->index(0, 0, index), this->index(kept - 1, 0, index));
  if (count > made) AppendChildren(row, index, count);
  // A row whose children all went is asked again once it has some.
  if (count == 0) row.Fetched = false;
}

void TTimelineTreeModel::RemoveChildren(TRow& row, const QModelIndex& index, int from) {
  const int made = static_cast<int>(row.Children.size());
  // Qt must not be told of an empty range, so nothing to remove means no signal.
  if (from >= made) return;
  beginRemoveRows(index, from, made - 1);
  row.Children.resize(static_cast<std::size_t>(from));
  endRemoveRows();
}

// Count is the total wanted, not the number to add: with 2 rows made and a count of 5, rows 2 to 4
// are announced. The row's node must be set, as GetNode is called on it.
void TTimelineTreeModel::AppendChildren(TRow& row, const QModelIndex& index, int count) {
  const int made = static_cast<int>(row.Children.size());
  if (count <= made) return;
  beginInsertRows(index, made, count - 1);
  for (int i = made; i < count; ++i) {
    auto child = std::make_unique<TRow>();
    child->Parent = &row;
    child->Index = i;
    child->Node = row.Node->GetNode(i);
    child->Serial = child->Node->Serial();
    row.Children.push_back(std::move(child));
  }
  endInsertRows();
}

}  // namespace zt
