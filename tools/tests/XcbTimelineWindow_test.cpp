// The Timeline window on a real X server, driven by xdotool as a person would: a click on a tree row's expand mark
// shows its rows in the view, each level with its tree row, also after the wheel scrolled the view; Ctrl+T in the
// tree closes the window. Run by CTest on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and without a window
// manager; skipped elsewhere. The screenshots stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QWindow>
#include <cmath>
#include <string>

#include "tools/animation/TimelineToolForm.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

class XcbTimelineWindow : public test::AnimationToolsFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    AnimationToolsFixture::SetUp();
    FWindow = Window();
    FWindow->move(0, 0);
    const QRect screen = FWindow->screen()->geometry();
    FWindow->resize(screen.width() / 2, screen.height() / 2);
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkTimeline));
    tool.SetDocked(false);
    tool.Show();
    FForm = dynamic_cast<TTimelineToolForm*>(tool.Form());
    ASSERT_NE(FForm, nullptr);
    FForm->move(screen.width() / 2 + 10, 10);
    ASSERT_TRUE(test::WaitFor([&] { return FForm->isVisible() && FForm->windowHandle()->isExposed(); }));
  }
  // Where xdotool finds a point of Widget: device pixels from the screen's origin.
  static std::string At(const QWidget& widget, QPoint point) {
    const double ratio = widget.devicePixelRatioF();
    const QPoint global = widget.mapToGlobal(point);
    return std::to_string(std::lround(global.x() * ratio)) + " " + std::to_string(std::lround(global.y() * ratio));
  }
  // Clicks Row's expand mark as a person does: a click while the tree still animates the last expansion is not
  // taken, and the person clicks again.
  void ClickExpandMark(const QModelIndex& row) {
    QTreeView& tree = FForm->Tree();
    for (int attempt = 0; attempt < 3 && !tree.isExpanded(row); ++attempt) {
      const QRect caption = tree.visualRect(row);
      Xdotool("mousemove --sync " +
              At(*tree.viewport(), QPoint(caption.left() - tree.indentation() / 2, caption.center().y())) +
              " click 1");
      test::WaitFor([&] { return tree.isExpanded(row); }, 2000);
    }
    ASSERT_TRUE(tree.isExpanded(row));
  }
  // Every visible tree row has the view's row of the same node beside it, top level with top.
  void ExpectRowsLevel() {
    QTreeView& tree = FForm->Tree();
    TTimelineView& view = FForm->View();
    int i = 0;
    for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row), ++i) {
      ASSERT_LT(i, view.Count());
      EXPECT_EQ(view.Item(i), FForm->TreeModel().Node(row)) << i;
      const int treeTop = tree.viewport()->mapToGlobal(QPoint(0, tree.visualRect(row).top())).y();
      const int viewTop = view.viewport()->mapToGlobal(QPoint(0, view.RowTop(i))).y();
      EXPECT_EQ(treeTop, viewTop) << i << " " << FForm->TreeModel().Node(row)->Caption();
    }
    EXPECT_EQ(i, view.Count());
  }

  TFractalForm* FWindow = nullptr;
  TTimelineToolForm* FForm = nullptr;
};

TEST_F(XcbTimelineWindow, ExpandingATreeRowWithTheMouseShowsItsRowsInTheViewLevelWithTheTree) {
  QTreeView& tree = FForm->Tree();
  TTimelineView& view = FForm->View();
  const int before = view.Count();
  // Front's expand mark lies in the indentation left of its caption.
  const QModelIndex front = tree.model()->index(0, 0, tree.model()->index(0, 0));
  ClickExpandMark(front);
  EXPECT_EQ(view.Count(), before + FForm->TreeModel().Node(front)->Count());
  ExpectRowsLevel();

  // Expand Location too, and scroll the view with the wheel: the tree follows.
  const QModelIndex location = tree.model()->index(2, 0, front);
  ClickExpandMark(location);
  FForm->resize(FForm->width(), FForm->minimumHeight());
  ASSERT_TRUE(test::WaitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
  Xdotool("mousemove --sync " + At(*view.viewport(), view.viewport()->rect().center()) + " click 5");
  ASSERT_TRUE(test::WaitFor([&] { return view.ScrollOffset() > 0; }));
  EXPECT_EQ(tree.verticalScrollBar()->value(), view.ScrollOffset());
  ExpectRowsLevel();
  Screenshot("timeline-expanded");
}

TEST_F(XcbTimelineWindow, CtrlTInTheTreeClosesTheWindow) {
  QTreeView& tree = FForm->Tree();
  const QRect root = tree.visualRect(tree.model()->index(0, 0));
  Xdotool("mousemove --sync " + At(*tree.viewport(), root.center()) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return tree.hasFocus(); }));
  Xdotool("key --clearmodifiers ctrl+t");
  EXPECT_TRUE(test::WaitFor([&] { return !FForm->isVisible(); }));
}

}  // namespace
}  // namespace zt
