/*
 * Checks the status bar's progress bar and the splitter on real widgets. The first test follows
 * the progress bar through adding, scaling and deleting panels. The splitter tests send a press,
 * moves and a release, then read back geometry and how often OnMoved ran. Two of them build a
 * TSplitForm, where a layout resizes the splitter's neighbour; the last moves a splitter that
 * stands in its parent without a layout.
 */
#include "controls/widgets/AdvStatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/AlignLayout.h"

namespace zt {
namespace {

TEST(AdvStatusBar, ProgressBarFollowsItsPanel) {
  TAdvStatusBar bar;
  bar.resize(400, bar.height());
  bar.AddPanel({"first", 100});
  bar.AddPanel({"second", 75});
  bar.show();
  bar.SetProgressPanel(1);
  ASSERT_NE(bar.ProgressBar(), nullptr);
  // The last panel reaches the size grip.
  EXPECT_EQ(bar.ProgressBar()->geometry().left(), 100);
  // The panel's own rectangle lies one pixel inside the progress bar on each side.
  EXPECT_EQ(bar.GetPanelRect(1), bar.ProgressBar()->geometry().adjusted(1, 1, -1, -1));
  EXPECT_TRUE(bar.ProgressBar()->isVisible());

  const int pointSize = bar.font().pointSize();
  // With a third panel behind it, panel 1 is no longer the last and its progress bar takes the
  // panel's own width.
  bar.AddPanel({"third", 40});
  // The factor is 144 / 96 = 1.5, so 100 becomes 150 and 75 becomes 112.5, rounded up to 113. The
  // font keeps its point size.
  bar.ChangeScale(144, 96);
  EXPECT_EQ(bar.Panel(0).Width, 150);
  EXPECT_EQ(bar.Panel(1).Width, 113);
  EXPECT_EQ(bar.ProgressBar()->geometry(), QRect(150, 0, 113, bar.height()));
  EXPECT_EQ(bar.font().pointSize(), pointSize);

  // Deleting from the end keeps index 1 on the progress panel until its own turn; without that
  // panel the bar is gone and the index is -1.
  bar.DeletePanel(2);
  bar.DeletePanel(1);
  EXPECT_EQ(bar.ProgressPanel(), -1);
  EXPECT_EQ(bar.ProgressBar(), nullptr);
  EXPECT_EQ(bar.GetPanelRect(5), QRect());
}

// A 300-wide parent: Left aligned left 100 wide, the splitter aligned left 5 wide, the rest a client.
struct TSplitForm {
  // Must stay declared before Layout, whose initializer takes its address.
  QWidget Parent;
  TAlignLayout* Layout = new TAlignLayout(&Parent);
  QWidget* Left = new QWidget;
  TAdvSplitter* Splitter = new TAdvSplitter;
  QWidget* Rest = new QWidget;

  TSplitForm() {
    Parent.resize(300, 100);
    Left->resize(100, 10);
    Splitter->resize(5, 10);
    Layout->AddWidget(Left, TAlign::alLeft);
    Layout->AddWidget(Splitter, TAlign::alLeft);
    Layout->AddWidget(Rest, TAlign::alClient);
    Parent.show();
  }
  void Drag(int dx) {
    QTest::mousePress(Splitter, Qt::LeftButton, {}, {2, 5});
    // Built by hand so that the move carries the left button as held but names no button as
    // changed.
    QMouseEvent move(QEvent::MouseMove, QPoint(2 + dx, 5), Splitter->mapToGlobal(QPoint(2 + dx, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Splitter, &move);
    QTest::mouseRelease(Splitter, Qt::LeftButton, {}, {2 + dx, 5});
  }
};

TEST(AdvSplitter, AlignedSplitterKeepsItsNeighbourAboveMinSize) {
  TSplitForm form;
  EXPECT_EQ(form.Splitter->geometry(), QRect(100, 0, 5, 100));
  form.Splitter->SetCanDisappear(false);
  int moved = 0;
  form.Splitter->OnMoved = [&] { ++moved; };
  form.Drag(-90);  // would leave 10
  // Left stops at 31 instead of shrinking to 10, and the splitter sits at its right edge.
  EXPECT_EQ(form.Left->width(), 31);
  EXPECT_EQ(form.Splitter->x(), 31);
  EXPECT_EQ(moved, 1);
  form.Drag(50);
  EXPECT_EQ(form.Left->width(), 81);
  form.Splitter->SetCanDisappear(true);
  // 81 - 60 leaves 21, under the limit, so Left now collapses to 0.
  form.Drag(-60);
  EXPECT_EQ(form.Left->width(), 0);  // snapped away
}

TEST(AdvSplitter, AnAlignedSplitterFollowsThePointerThroughSeveralMoves) {
  TSplitForm form;
  // The pointer's path on the parent; each move arrives in the splitter's coordinates of that moment.
  const QPoint press(102, 5);
  QTest::mousePress(form.Splitter, Qt::LeftButton, {}, form.Splitter->mapFromParent(press));
  for (const int dx : {10, 20, 30, 40}) {
    // The splitter has moved with the last step, so the local x is 12 each time: 112 - 100, then
    // 122 - 110. Every move therefore adds 10 to the width.
    const QPoint at = form.Splitter->mapFromParent(press + QPoint(dx, 0));
    QMouseEvent move(QEvent::MouseMove, at, form.Splitter->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form.Splitter, &move);
    EXPECT_EQ(form.Left->width(), 100 + dx);
  }
  QTest::mouseRelease(form.Splitter, Qt::LeftButton, {}, form.Splitter->mapFromParent(press + QPoint(40, 0)));
  EXPECT_EQ(form.Splitter->x(), 140);
}

TEST(AdvSplitter, FreeSplitterStaysMinSizeFromBothSides) {
  QWidget parent;
  parent.resize(300, 100);
  TAdvSplitter splitter(&parent);
  splitter.setGeometry(100, 0, 5, 100);
  parent.show();
  int moved = 0;
  splitter.OnMoved = [&] { ++moved; };
  const auto drag = [&](int dx) {
    QTest::mousePress(&splitter, Qt::LeftButton, {}, {2, 5});
    for (const int step : {dx / 2, dx}) {
      QMouseEvent move(QEvent::MouseMove, QPoint(2 + step, 5), splitter.mapToGlobal(QPoint(2 + step, 5)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&splitter, &move);
    }
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, {2 + dx, 5});
  };
  drag(-200);
  EXPECT_EQ(splitter.x(), 30);
  drag(500);
  // The right limit leaves 30 beyond the splitter: 300 - 30 - 5 = 265.
  EXPECT_EQ(splitter.x(), 265);
  const int small = QApplication::startDragDistance() / 2;
  drag(-small);  // below the threshold: stays
  EXPECT_EQ(splitter.x(), 265);
  // Three drags give three calls, although the last one left x unchanged.
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(parent.findChildren<QWidget*>().size(), 1);  // the drag shape is gone
}

}  // namespace
}  // namespace zt
