#pragma once
// The item model of the Timeline window's tree: one column over a timeline node tree, whose root becomes the only
// top-level row. A row's children are asked of its node only when the view wants them (when the row is first
// expanded); after every update of the node tree, Refresh brings the rows that were made up to the nodes with
// proper row insertions and removals, so that a view keeps its expanded rows, its selection and its current row
// wherever the nodes stay.
//
// A row knows its node by the node's serial: when another node (of another kind) takes a row's place, the rows
// made below it are removed and asked for again. Display role: the node's caption; decoration role: the node's
// image of the main window's menu images (none before the main window exists).
//
// The node tree is not owned and must outlive the model or be taken away (Refresh(nullptr)) first. Main thread only.

#include <QAbstractItemModel>
#include <cstdint>
#include <memory>
#include <vector>

namespace zt {

class TTimelineNode;

class TTimelineTreeModel : public QAbstractItemModel {
 public:
  explicit TTimelineTreeModel(QObject* parent = nullptr);
  ~TTimelineTreeModel() override;

  // Shows the tree of Root (nullptr: no rows) as it is now. Call it after every update of the node tree.
  void Refresh(TTimelineNode* root);
  // The node of a row; nullptr for an invalid index.
  TTimelineNode* Node(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  // A row: its node, and its own rows once they were asked for.
  struct TRow {
    TRow* Parent = nullptr;
    int Index = 0;
    TTimelineNode* Node = nullptr;
    std::uint64_t Serial = 0;
    bool Fetched = false;
    std::vector<std::unique_ptr<TRow>> Children;
  };

  TRow* RowOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TRow& row) const;
  // Gives Row and the rows made below it their nodes below Node, without telling anyone; rows whose place is gone
  // or belongs to another node now get none.
  void Rebind(TRow& row, TTimelineNode* node);
  // Brings Row (at Index) and the rows made below it up to Node.
  void Sync(TRow& row, const QModelIndex& index, TTimelineNode& node);
  void RemoveChildren(TRow& row, const QModelIndex& index, int from);
  void AppendChildren(TRow& row, const QModelIndex& index, int count);

  // The invisible parent of the top-level row; always fetched.
  TRow FTop;
};

}  // namespace zt
