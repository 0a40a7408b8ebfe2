// The Timeline window on a real X server, driven by xdotool as a person would: a click on a tree row's expand mark
// shows its rows in the view, each level with its tree row, also after the wheel scrolled the view; a key dragged
// by 30 pixels at 3 pixels a frame lands 10 frames later as one undo step that Ctrl+Z in the fractal window takes
// back, and a Ctrl+click inserts a key under the pointer; Ctrl+T in the tree closes the window; Time Settings opens
// above the window and takes the keys. Run by CTest on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and
// without a window manager; skipped elsewhere. The screenshots stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <cmath>
#include <string>

#include "controls/tests/XcbInput.h"
#include "tools/animation/TimelineAxis.h"
#include "tools/animation/TimelineToolForm.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "tools/tests/AnimationToolsFixture.h"
#include "tools/tests/support/ToolTestDocument.h"
#include "values/Animation.h"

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

TEST_F(XcbTimelineWindow, AKeyDraggedThirtyPixelsLandsTenFramesLaterAsOneStepThatCtrlZTakesBack) {
  QTreeView& tree = FForm->Tree();
  TTimelineView& view = FForm->View();
  const QModelIndex front = tree.model()->index(0, 0, tree.model()->index(0, 0));
  ClickExpandMark(front);
  // Front's Opacity (keys at frames 10 and 70) at three pixels a frame.
  view.SetFrameScale(TTimelineAxis::kDefaultFrameScale);
  const int row = 3;
  IAnimatedObject& opacity = *dynamic_cast<TKeysTimelineNode&>(*view.Item(row)).Animated();
  ASSERT_EQ(view.Item(row)->Caption(), "Opacity");
  const int y = view.RowTop(row) + view.ItemHeight() / 2;
  const int x = view.FrameToX(10);
  test::TUndoSteps steps(FWindow->Fractal());
  Xdotool("mousemove --sync " + At(*view.viewport(), QPoint(x, y)) + " mousedown 1");
  for (const int dx : {10, 20, 30}) Xdotool("mousemove --sync " + At(*view.viewport(), QPoint(x + dx, y)));
  Xdotool("mouseup 1");
  ASSERT_TRUE(test::WaitFor([&] { return view.DragState() == TTimelineDragState::tdNone && opacity.Key(0)->Frame() != 10; }));
  EXPECT_EQ(opacity.Key(0)->Frame(), 20);
  EXPECT_EQ(steps.Take().size(), 1u);
  Screenshot("timeline-key-dragged");

  Activate(*FWindow);
  Xdotool("key --clearmodifiers ctrl+z");
  EXPECT_TRUE(test::WaitFor([&] { return opacity.Key(0)->Frame() == 10; }));

  // Ctrl+click on the keyless Merge Mode row inserts a key under the pointer.
  IAnimatedObject& mergeMode = *dynamic_cast<TKeysTimelineNode&>(*view.Item(row - 1)).Animated();
  ASSERT_EQ(mergeMode.KeyCount(), 0);
  const QPoint spot(view.FrameToX(40), view.RowTop(row - 1) + view.ItemHeight() / 2);
  Xdotool("mousemove --sync " + At(*view.viewport(), spot) + " keydown ctrl click 1 keyup ctrl");
  ASSERT_TRUE(test::WaitFor([&] { return mergeMode.KeyCount() == 1; }));
  EXPECT_EQ(mergeMode.Key(0)->Frame(), view.XToFrame(view.viewport()->mapFromGlobal(QCursor::pos()).x()));
  Screenshot("timeline-key-inserted");
}

TEST_F(XcbTimelineWindow, CtrlTInTheTreeClosesTheWindow) {
  QTreeView& tree = FForm->Tree();
  const QRect root = tree.visualRect(tree.model()->index(0, 0));
  Xdotool("mousemove --sync " + At(*tree.viewport(), root.center()) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return tree.hasFocus(); }));
  Xdotool("key --clearmodifiers ctrl+t");
  EXPECT_TRUE(test::WaitFor([&] { return !FForm->isVisible(); }));
}

// The floating Timeline stays on top of the other windows; Time Settings, opened from the fractal window beneath
// it, opens above it and takes the keys.
TEST_F(XcbTimelineWindow, TimeSettingsOpensAboveTheFloatingTimelineAndTakesTheKeys) {
  // The Timeline over the middle of the fractal window, where the dialog opens.
  FForm->move(FWindow->frameGeometry().center() - QPoint(FForm->width() / 2, FForm->height() / 2));
  Activate(*FWindow);
  ASSERT_TRUE(test::WaitFor(
      [&] { return testing::StackingPosition(*FForm) > testing::StackingPosition(*FWindow); }));

  // The dialog's own event loop runs until it closes: the checks run from a timer inside it.
  QWidget* dialog = nullptr;
  int dialogPosition = -1;
  int timelinePosition = -1;
  bool active = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->windowHandle()->isExposed()) return;
    watch.stop();
    dialog = modal;
    test::WaitFor([&] { return testing::StackingPosition(*modal) > testing::StackingPosition(*FForm); });
    dialogPosition = testing::StackingPosition(*modal);
    timelinePosition = testing::StackingPosition(*FForm);
    Screenshot("time-settings-over-timeline");
    active = test::WaitFor([&] { return modal->isActiveWindow(); });
    Xdotool("key Escape");
  });
  watch.start(50);
  // The fractal window's command, as its menu and its animation bar's button give it (the Timeline may cover both).
  QTimer::singleShot(0, FWindow, [&] { Registered<IAnimationTools>()->TimeSettings(*FWindow); });
  ASSERT_TRUE(test::WaitFor(
      [&] { return dialog != nullptr && QApplication::activeModalWidget() == nullptr; }, 30000));
  EXPECT_GT(dialogPosition, timelinePosition);
  EXPECT_TRUE(active);
}

}  // namespace
}  // namespace zt
