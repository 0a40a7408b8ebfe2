// The item model of the Timeline's tree in a real tree view over tools/tests/data/Timeline.zpr: rows asked of the
// nodes only when first expanded, and refreshes after document changes that insert and remove rows in place,
// keeping the expanded rows, the selection and the current row wherever the nodes stay. Qt's model tester checks
// the model's answers and signals throughout.

#include "tools/animation/TimelineTreeModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "tools/animation/TimelineTree.h"
#include "tools/tests/AdapterFixture.h"

namespace zt {
namespace {

class TimelineTreeModel : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Timeline.zpr", "Timeline_Layers");
    if (HasFatalFailure()) return;
    root.Update(&Fractal());
    model.Refresh(&root);
    tree.setModel(&model);
  }
  // Qt's model tester from now on; it asks for every row at once, and as it does so from its own handlers of the
  // model's signals, it cannot follow a refresh that inserts rows.
  void CheckModel() {
    tester = std::make_unique<QAbstractItemModelTester>(&model,
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  // Every row made is the node at its place, and every row with rows made has all of them.
  void ExpectRowsOfTheNodes(const QModelIndex& parent, TTimelineNode& node) const {
    const int made = model.rowCount(parent);
    if (made == 0) return;
    ASSERT_EQ(made, node.Count()) << node.Caption();
    for (int i = 0; i < made; ++i) {
      const QModelIndex child = model.index(i, 0, parent);
      ASSERT_EQ(child.parent(), parent);
      ASSERT_EQ(model.Node(child), node.GetNode(i)) << node.Caption() << " " << i;
      ExpectRowsOfTheNodes(child, *node.GetNode(i));
    }
  }
  void TearDown() override {
    tree.setModel(nullptr);
    tester.reset();
    model.Refresh(nullptr);
    ShellFixture::TearDown();
  }

  TCustomFractal& Fractal() const { return FForm->Fractal(); }
  void Refresh() {
    root.Update(&Fractal());
    model.Refresh(&root);
  }

  // The row at a path of row numbers from the top-level row.
  QModelIndex At(std::initializer_list<int> path) const {
    QModelIndex index = model.index(0, 0);
    for (const int row : path) index = model.index(row, 0, index);
    return index;
  }
  // Expands a row as a click does: the view lays out its rows at once, asking the model for them.
  void Expand(std::initializer_list<int> path) {
    tree.expand(At(path));
    tree.doItemsLayout();
  }
  QString Caption(const QModelIndex& index) const { return model.data(index).toString(); }
  // The rows the view shows, top to bottom, indented two spaces a level.
  std::string Visible() const {
    std::string text;
    for (QModelIndex index = model.index(0, 0); index.isValid(); index = tree.indexBelow(index)) {
      int depth = 0;
      for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
      text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + Caption(index).toStdString() + "\n";
    }
    return text;
  }
  // Where rows were inserted or removed: the parent's caption, first and last.
  using Change = std::tuple<std::string, int, int>;
  std::vector<Change> Changes(const QSignalSpy& spy) const {
    std::vector<Change> changes;
    for (const QList<QVariant>& signal : spy)
      changes.emplace_back(Caption(signal.at(0).value<QModelIndex>()).toStdString(), signal.at(1).toInt(),
                           signal.at(2).toInt());
    return changes;
  }

  TFractalTimelineNode root;
  TTimelineTreeModel model;
  std::unique_ptr<QAbstractItemModelTester> tester;
  QTreeView tree;
};

TEST_F(TimelineTreeModel, RowsAreAskedOfTheNodesWhenFirstExpanded) {
  EXPECT_EQ(Visible(), "Timeline Layers\n");
  EXPECT_TRUE(model.hasChildren(At({})));
  EXPECT_EQ(model.rowCount(At({})), 0);
  EXPECT_EQ(root.MadeDynamicCount(), 0);

  Expand({});
  EXPECT_EQ(Visible(), "Timeline Layers\n  Keys\n  Cutout\n  Pair\n");
  EXPECT_EQ(root.MadeDynamicCount(), 3);
  EXPECT_EQ(model.Node(At({1})), root.GetNode(1));
  EXPECT_EQ(model.rowCount(At({0})), 0);

  Expand({0});
  Expand({0, 2});
  EXPECT_EQ(Visible(),
            "Timeline Layers\n"
            "  Keys\n"
            "    Merge Mode\n"
            "    Opacity\n"
            "    Location\n"
            "      Center\n"
            "      Magnification\n"
            "      Rotation Angle\n"
            "      Stretch (X/Y)\n"
            "      Skew Angle\n"
            "    Mapping\n"
            "    Formula: Mixed\n"
            "    Inside: (None)\n"
            "    Outside: (None)\n"
            "    Gradient\n"
            "  Cutout\n"
            "  Pair\n");
  EXPECT_FALSE(model.hasChildren(At({0, 2, 1})));
  CheckModel();
}

TEST_F(TimelineTreeModel, ARefreshKeepsExpandedRowsSelectionAndCurrentRowWhereTheNodesStay) {
  Expand({});
  Expand({0});
  Expand({0, 2});
  Expand({1});
  tree.setCurrentIndex(At({0, 2, 1}));
  tree.selectionModel()->select(At({0, 1}), QItemSelectionModel::Select);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  // Nothing changed: no row comes or goes.
  Refresh();
  EXPECT_TRUE(inserted.isEmpty());
  EXPECT_TRUE(removed.isEmpty());

  // A group takes the place of Cutout, and a layer comes after Pair. The place stays expanded, showing the rows of
  // the group.
  Fractal().Items().Delete(1);
  std::unique_ptr<TLayerGroup> group = Fractal().NewGroup();
  TLayerGroup& made = *group;
  made.SetCaption("Band");
  Fractal().Items().Insert(1, std::move(group));
  made.EndUpdate();
  std::unique_ptr<TLayer> layer = Fractal().NewLayer();
  TLayer& added = *layer;
  added.SetCaption("Top");
  Fractal().Items().Add(std::move(layer));
  added.EndUpdate();
  Refresh();

  EXPECT_EQ(Changes(removed), (std::vector<Change>{{"Band", 0, 7}}));
  EXPECT_EQ(Changes(inserted), (std::vector<Change>{{"Timeline Layers", 3, 3}}));
  EXPECT_EQ(Visible(),
            "Timeline Layers\n"
            "  Keys\n"
            "    Merge Mode\n"
            "    Opacity\n"
            "    Location\n"
            "      Center\n"
            "      Magnification\n"
            "      Rotation Angle\n"
            "      Stretch (X/Y)\n"
            "      Skew Angle\n"
            "    Mapping\n"
            "    Formula: Mixed\n"
            "    Inside: (None)\n"
            "    Outside: (None)\n"
            "    Gradient\n"
            "  Band\n"
            "    Merge Mode\n"
            "    Opacity\n"
            "  Pair\n"
            "  Top\n");
  EXPECT_EQ(tree.currentIndex(), At({0, 2, 1}));
  EXPECT_EQ(Caption(tree.currentIndex()), "Magnification");
  EXPECT_TRUE(tree.selectionModel()->isSelected(At({0, 1})));
  ExpectRowsOfTheNodes(At({}), root);


  // Layers going remove their rows from the end of the list.
  inserted.clear();
  removed.clear();
  Fractal().Items().Delete(3);
  Fractal().Items().Delete(2);
  Refresh();
  EXPECT_EQ(Changes(removed), (std::vector<Change>{{"Timeline Layers", 2, 3}}));
  EXPECT_TRUE(inserted.isEmpty());
  ExpectRowsOfTheNodes(At({}), root);
}

TEST_F(TimelineTreeModel, WithoutARootThereAreNoRowsAndAFreshRootRowComesBackCollapsed) {
  Expand({});
  Expand({0});
  model.Refresh(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(Visible(), "");

  model.Refresh(&root);
  EXPECT_EQ(Visible(), "Timeline Layers\n");
  EXPECT_EQ(model.Node(At({})), &root);
}

}  // namespace
}  // namespace zt
