// The Timeline's view and ruler in a real window on an X server, driven by xdotool as a person would: a drag on the
// ruler scrolls the view by as many pixels, after a click into the view the arrow keys move its focused row and key
// instead of scrolling, and a key dragged along its row moves by the frames the pointer passed. Run by CTest on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and without a
// window manager; skipped elsewhere. The screenshots stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "controls/tests/XcbInput.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "values/AnimatedOrdinal.h"
#include "values/Animation.h"

namespace zt {
namespace {

using namespace zt::testing;

class XcbTimelineView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnXcb()) GTEST_SKIP() << "needs an X server";
    FWindow.setWindowTitle("Timeline");
    FView = new TTimelineView(&FWindow);
    FRuler = new TTimelineRuler(*FView);
    const int rulerHeight = ScaleDpi(*FView, 30);
    FRuler->setGeometry(0, 0, 400, rulerHeight);
    FView->setGeometry(0, rulerHeight, 400, 200);
    FView->SetItemHeight(ScaleDpi(*FView, 18));
    FView->SetFrameCount(100);
    for (const std::vector<int>& frames : {std::vector<int>{10, 40, 70}, {}, {20, 90}}) {
      TInterfacePtr<TAnimatedOrdinal> value = TAnimatedOrdinal::Create(&FRoot, 0, -100, 100);
      for (int frame : frames) value->InsertKey(frame);
      FValues.push_back(value);
      FNodes.push_back(std::make_unique<TObjectTimelineNode>("Value"));
      FNodes.back()->Update(*value);
    }
    FView->SetCount(static_cast<int>(FNodes.size()));
    for (std::size_t i = 0; i < FNodes.size(); ++i) FView->SetItem(static_cast<int>(i), FNodes[i].get());
    FView->SetFrameScale(6144);
    ASSERT_TRUE(ShowActive(FWindow, QRect(40, 40, 400, rulerHeight + 200)));
  }

  TAnimationContainer FRoot{DummyAnimationController()};
  std::vector<TInterfacePtr<TAnimatedOrdinal>> FValues;
  std::vector<std::unique_ptr<TObjectTimelineNode>> FNodes;
  QWidget FWindow;
  TTimelineView* FView = nullptr;
  TTimelineRuler* FRuler = nullptr;
};

TEST_F(XcbTimelineView, ADragOnTheRulerScrollsTheViewAsFar) {
  FView->SetHorzPosition(200);
  ASSERT_EQ(FView->HorzPosition(), 200);
  const int y = FRuler->height() / 2;
  const QPoint from = ScreenPoint(*FRuler, QPoint(150, y));
  Drag(from, from + QPoint(50, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FRuler->Dragging(); }, 3000));
  // Whole logical pixels at a ratio of 1.5 may round by one on the way through the server's pixels.
  const int tolerance = FWindow.devicePixelRatioF() == 1.0 ? 0 : 1;
  EXPECT_NEAR(FView->HorzPosition(), 150, tolerance);
  SaveScreenshot(FWindow, "timeline-ruler-dragged");
  Drag(from + QPoint(50, 0), from);
  EXPECT_NEAR(FView->HorzPosition(), 200, 2 * tolerance);
}

TEST_F(XcbTimelineView, TheArrowKeysReachTheView) {
  const int position = FView->HorzPosition();
  // Into row 1 (no keys), away from its bar: the click gives the view the focus.
  Click(ScreenPoint(*FView->viewport(), QPoint(FView->viewport()->width() / 2, FView->RowTop(1) + FView->ItemHeight() / 2)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->hasFocus(); }, 3000));
  Keys({"Down", "Down", "Down", "Up"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->ItemIndex() == 1; }, 3000));
  Keys({"Up", "Right"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->KeyIndex() == 2; }, 3000));
  Keys({"Left"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->KeyIndex() == 1; }, 3000));
  EXPECT_EQ(FView->ItemIndex(), 0);
  EXPECT_TRUE(FNodes[0]->KeySelected(1));
  EXPECT_EQ(FView->HorzPosition(), position) << "the arrows never scroll";
  EXPECT_TRUE(FView->hasFocus());
  SaveScreenshot(FWindow, "timeline-key-focused");
}

TEST_F(XcbTimelineView, AKeyDraggedByThirtyPixelsAtThreePixelsAFrameLandsTenFramesLater) {
  FView->SetFrameScale(3072);
  int edits = 0;
  FView->OnEdit = [&] { ++edits; };
  const QPoint key(FView->FrameToX(40), FView->RowTop(0) + FView->ItemHeight() / 2);
  ASSERT_EQ(FView->KeyAt(0, key.x()), 1);
  const QPoint from = ScreenPoint(*FView->viewport(), key);
  Drag(from, from + QPoint(30, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return edits == 1; }, 3000));
  EXPECT_EQ(FValues[0]->Key(1)->Frame(), 50);
  EXPECT_TRUE(FNodes[0]->KeySelected(1));
  EXPECT_EQ(FView->KeyIndex(), 1);
  SaveScreenshot(FWindow, "timeline-key-dragged");
}

}  // namespace
}  // namespace zt
