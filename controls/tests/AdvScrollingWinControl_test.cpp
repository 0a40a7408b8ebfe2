/*
 * Checks ranges, scroll bar visibility, step sizes and the scrolling itself. TRecordingControl
 * notes each call of ScrollClientBy before passing it on, so the tests can see how a scroll is
 * split up and how its parts add up. Scrolling starts from Qt's bar actions, from SetPosition or
 * from ScrollInView. Automatic ranges come from the children of the viewport, and setting a range
 * by hand turns the automatic mode off.
 */
#include "controls/widgets/AdvScrollingWinControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyle>
#include <vector>

#include "controls/widgets/AlignLayout.h"

namespace zt {
namespace {

// Records every scroll of its client area.
class TRecordingControl : public TAdvScrollingWinControl {
 public:
  // The entry is made before the base class scrolls. Times holds milliseconds of Clock, so a test
  // that reads them has to start Clock first.
  void ScrollClientBy(int deltaX, int deltaY) override {
    Deltas.push_back({deltaX, deltaY});
    Times.push_back(Clock.elapsed());
    TAdvScrollingWinControl::ScrollClientBy(deltaX, deltaY);
  }
  std::vector<QPoint> Deltas;
  std::vector<qint64> Times;
  QElapsedTimer Clock;
  using TAdvScrollingWinControl::CalcAutoRange;
};

int Thickness(const QWidget& widget) { return widget.style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

TEST(AdvScrollingWinControl, RangesPositionsAndPages) {
  TRecordingControl control;
  control.resize(0, 0);
  control.show();
  control.VertScrollBar().SetRange(10);
  EXPECT_EQ(control.VertScrollBar().PageIncrement(), 1);  // an extent of 0 still pages by 1
  EXPECT_EQ(control.verticalScrollBar()->pageStep(), 1);

  control.resize(200, 100);
  control.SetAutoScroll(true);
  control.VertScrollBar().SetRange(300);
  // Setting a range by hand ends automatic scrolling, so that the next layout does not overwrite
  // the 300.
  EXPECT_FALSE(control.AutoScroll());
  EXPECT_EQ(control.VertScrollBar().Range(), 300);
  control.VertScrollBar().SetPosition(1000);
  EXPECT_EQ(control.VertScrollBar().Position(), control.VertScrollBar().CalcRange());
  control.VertScrollBar().SetPosition(-5);
  EXPECT_EQ(control.VertScrollBar().Position(), 0);
  control.SetAutoScroll(true);
  control.SetAutoScroll(false);
  // Switching automatic scrolling off clears both ranges; the 300 set by hand earlier does not
  // come back.
  EXPECT_EQ(control.VertScrollBar().Range(), 0);
  EXPECT_EQ(control.HorzScrollBar().Range(), 0);
}

TEST(AdvScrollingWinControl, BarsShowWhenTheOtherBarLeavesTooLittleRoom) {
  TRecordingControl control;
  control.resize(200, 100);
  control.show();
  ASSERT_GT(Thickness(control), 10);
  // A range of 190 fits the width of 200 until the vertical bar, which 300 over a height of 100
  // calls for, takes more than 10 pixels of it. Then the horizontal bar is needed too.
  control.HorzScrollBar().SetRange(190);
  control.VertScrollBar().SetRange(300);
  EXPECT_TRUE(control.HorzScrollBar().IsScrollBarVisible());
  EXPECT_TRUE(control.VertScrollBar().IsScrollBarVisible());
  // 50 fits the height, so the vertical bar goes, and with the full 200 pixels back the range of
  // 190 no longer needs the horizontal one either.
  control.VertScrollBar().SetRange(50);
  EXPECT_FALSE(control.HorzScrollBar().IsScrollBarVisible());
  EXPECT_FALSE(control.VertScrollBar().IsScrollBarVisible());
  EXPECT_EQ(control.viewport()->size(), QSize(200, 100));
}

TEST(AdvScrollingWinControl, SmoothStepsAreSpreadOverTheDelay) {
  TRecordingControl control;
  control.resize(300, 90);
  control.show();
  control.VertScrollBar().SetSmooth(true);
  control.VertScrollBar().SetDelay(15);
  control.VertScrollBar().SetRange(1000);
  ASSERT_EQ(control.VertScrollBar().PageIncrement(), 81);
  ASSERT_EQ(control.VertScrollBar().Increment(), 8);
  control.Clock.start();
  control.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The step of 8 arrives as four moves of 2. The deltas are negative because the content moves up
  // while the position grows.
  ASSERT_EQ(control.Deltas, (std::vector<QPoint>(4, QPoint(0, -2))));
  // With a delay of 15 the gap may read as 14, since elapsed gives whole milliseconds.
  for (std::size_t i = 1; i < control.Times.size(); ++i) EXPECT_GE(control.Times[i] - control.Times[i - 1], 14);
  control.Deltas.clear();
  control.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // The page of 81 is split into twelve moves of 6, which make 72, and a last one of 9 that
  // carries the remainder.
  std::vector<QPoint> page(12, QPoint(0, -6));
  page.push_back({0, -9});
  EXPECT_EQ(control.Deltas, page);
  EXPECT_EQ(control.VertScrollBar().Position(), 8 + 81);

  control.VertScrollBar().SetSmooth(false);
  control.Deltas.clear();
  control.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  // The position was 8 + 81 = 89, less than the full page of 90, so the scroll stops at 0 after 89
  // pixels and in a single move.
  EXPECT_EQ(control.Deltas, (std::vector<QPoint>{{0, 89}}));  // a page is the client height, here down to 0
  control.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(control.VertScrollBar().Position(), 90);
}

TEST(AdvScrollingWinControl, AutomaticRangeFollowsTheChildrenKeptAtTheLeft) {
  TRecordingControl control;
  control.resize(50, 50);
  control.show();
  // The children are declared after the control and so are destroyed before it, which keeps the
  // control from deleting objects on the stack.
  QWidget left(control.viewport()), stretched(control.viewport()), right(control.viewport());
  left.setGeometry(30, 0, 100, 10);
  stretched.setGeometry(0, 0, 400, 10);
  SetChildAnchors(stretched, akLeft | akTop | akRight);
  right.setGeometry(0, 0, 20, 10);
  SetChildAlign(right, TAlign::alRight);
  for (QWidget* child : {&left, &stretched, &right}) child->show();
  control.HorzScrollBar().SetMargin(5);
  control.SetAutoScroll(true);
  // The left child ends at 30 + 100 = 130, the right-aligned one adds its width of 20, and the
  // margin adds 5. The child stretched between both sides follows the control's width, so its 400
  // does not count.
  EXPECT_EQ(control.HorzScrollBar().Range(), 155);
}

TEST(AdvScrollingWinControl, ScrollInViewAndEveryScrollGoesThroughScrollClientBy) {
  TRecordingControl control;
  control.resize(200, 200);
  control.show();
  QWidget child(control.viewport());
  child.setGeometry(250, 0, 40, 10);
  child.show();
  control.SetAutoScroll(true);
  control.ScrollInView(&child);
  // The child spans 250 to 290 and fits the view of 200, so the control scrolls just far enough to
  // show its right edge: 290 - 200 = 90.
  EXPECT_EQ(control.HorzScrollBar().Position(), 90);
  // Children move with the content, so the position goes back to 0 before the new geometry is set;
  // only then does x = 250 mean 250 in the range.
  control.HorzScrollBar().SetPosition(0);
  child.setGeometry(250, 0, 300, 10);
  control.HorzScrollBar().SetRange(550);
  control.ScrollInView(&child);
  // At a width of 300 the child cannot fit, so its left edge is brought to the left of the view
  // instead.
  EXPECT_EQ(control.HorzScrollBar().Position(), 250);

  control.Deltas.clear();
  control.HorzScrollBar().SetTracking(true);
  control.horizontalScrollBar()->setSliderPosition(100);  // a tracked thumb
  control.HorzScrollBar().SetPosition(40);
  int sum = 0;
  for (const QPoint delta : control.Deltas) sum += delta.x();
  // From 250 the thumb goes to 100 and SetPosition to 40, so the deltas are 150 and 60, together
  // 210. A scroll that bypassed ScrollClientBy would be missing from the sum.
  EXPECT_EQ(sum, -(40 - 250));
}

}  // namespace
}  // namespace zt
