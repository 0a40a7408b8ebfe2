/*
 * Checks the two helpers around an animation edit: the panel that covers its right end while a
 * mode runs, and the floating bar that offers the modes while the edit has the focus. A recording
 * subject bound to the edit logs the calls that the clicks lead to. The bar is shared by the whole
 * program and appears after a delay, so tests wait for it with a time limit and the fixture hides
 * it at the end. Each test clears the subject's Control before its edit is destroyed, so the
 * subject keeps no pointer to it.
 */
#include "controls/EyedropBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/SystemColors.h"
#include "controls/tests/EditTestSupport.h"
#include "controls/tests/RecordingAnimationSubject.h"

namespace zt::eyedrop_bar {
namespace {

using testing::TRecordingEyedropSubject;
using testing::Calls;
using enum TAnimationSubjectStateFlag;

// Lists the panels among the direct children of Parent. An object released with deleteLater
// remains a child until its DeferredDelete event is delivered, so those events go first; otherwise
// a panel on its way out would still be counted.
QList<TEyedropPanel*> PanelsAfterReleases(const QWidget& parent) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<TEyedropPanel*> panels;
  for (QObject* child : parent.children())
    if (auto* panel = dynamic_cast<TEyedropPanel*>(child)) panels.append(panel);
  return panels;
}

TInterfacePtr<TRecordingEyedropSubject> EyedropSubjectFor(IAnimationControl& control) {
  auto subject = MakeInterfaced<TRecordingEyedropSubject>();
  subject->State = {ssEnabled};
  subject->Text = "1";
  subject->BindTo(&control);
  return subject;
}

TEST(EyedropPanel, CoversTheRightEndOfTheEditWhileAModeRuns) {
  QWidget parent;
  parent.resize(200, 100);
  auto* edit = new TAnimationEdit(&parent);
  edit->setGeometry(10, 10, 100, 21);
  parent.show();
  const auto subject = EyedropSubjectFor(*edit);

  edit->Eyedropper();
  QList<TEyedropPanel*> panels = PanelsAfterReleases(parent);
  ASSERT_EQ(panels.size(), 1);
  // The edit covers x 10 to 110 and y 10 to 31, so a 17-pixel panel at (91, 12) leaves 2 pixels
  // free at the top, right and bottom.
  EXPECT_EQ(panels[0]->geometry(), QRect(91, 12, 17, 17));
  EXPECT_EQ(panels[0]->toolTip(), "Stop Eyedropping");
  EXPECT_TRUE(panels[0]->isVisible());

  edit->Explore();
  panels = PanelsAfterReleases(parent);
  // Changing from one mode to the other replaces the panel; there are never two at this point.
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0]->toolTip(), "Stop Exploring");

  // Anchored to the parent's right edge.
  parent.resize(250, 100);
  // The parent grew by 50 pixels, and the panel moved from 91 to 141 while no layout moves the
  // edit.
  EXPECT_EQ(panels[0]->geometry(), QRect(141, 12, 17, 17));

  edit->SetEyedropMode(TControlEyedropMode::ceOff);
  EXPECT_TRUE(PanelsAfterReleases(parent).isEmpty());
  subject->Control = nullptr;
}

TEST(EyedropPanel, AClickEndsTheModeAndThePanelGoesAfterwards) {
  QWidget parent;
  auto* edit = new TAnimationEdit(&parent);
  edit->setGeometry(10, 10, 100, 21);
  parent.show();
  const auto subject = EyedropSubjectFor(*edit);
  edit->Explore();
  QList<TEyedropPanel*> panels = PanelsAfterReleases(parent);
  ASSERT_EQ(panels.size(), 1);
  // Drops the calls from starting the mode, so the log holds only what the click causes.
  subject->Calls.clear();
  QTest::mouseClick(panels[0], Qt::LeftButton);
  EXPECT_EQ(subject->Calls, (Calls{"AbortEyedropper"}));
  EXPECT_EQ(edit->GetEyedropMode(), TControlEyedropMode::ceOff);
  // The click is handled by the panel itself, which therefore has to outlive its own event; it is
  // gone once the deferred deletions have run.
  EXPECT_TRUE(PanelsAfterReleases(parent).isEmpty());
  subject->Control = nullptr;
}

// An edit bound to an eyedrop subject and a plain edit in an active window.
struct TBarFixture {
  // The order of the members matters: Edit and Plain are added to Window, and Subject is bound to
  // Edit.
  testing::TActiveWindow Window;
  TAnimationEdit& Edit = Window.Add(new TAnimationEdit);
  QLineEdit& Plain = Window.Add(new QLineEdit);
  TInterfacePtr<TRecordingEyedropSubject> Subject = EyedropSubjectFor(Edit);
  TEyedropBar& Bar = EyedropBar();

  TBarFixture() {
    // The focus starts on the plain edit, so that a later setFocus on Edit is a real change of
    // focus.
    Window.Activate(Plain);
    Subject->Calls.clear();
  }
  ~TBarFixture() {
    Subject->Control = nullptr;
    Bar.HideBar();
  }
  QPoint ExpectedPosition() const {
    // The bar's top right corner meets the bottom right corner of the edit.
    return Edit.mapToGlobal(QPoint(Edit.width(), Edit.height())) - QPoint(Bar.width(), 0);
  }
};

TEST(EyedropBar, ShowsUnderTheFocusedEditAfterAQuarterSecond) {
  TBarFixture f;
  f.Edit.setFocus(Qt::TabFocusReason);
  // 150 ms is well inside the delay, so the bar must still be hidden; the wait after it is
  // generous to allow for a slow machine.
  QTest::qWait(150);
  EXPECT_FALSE(f.Bar.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.Bar.isVisible(); }, 5000));
  EXPECT_EQ(f.Bar.pos(), f.ExpectedPosition());
  EXPECT_EQ(f.Bar.size(), QSize(ScaleDpi(f.Bar, 42), ScaleDpi(f.Bar, 21)));
  EXPECT_EQ(f.Bar.Control(), &f.Edit);

  f.Plain.setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Bar.isVisible(); }, 5000));
}

TEST(EyedropBar, HidesWhenTheEditScrollsAway) {
  testing::TActiveWindow window;
  QScrollArea& area = window.Add(new QScrollArea);
  area.setFixedSize(200, 100);
  auto* content = new QWidget;
  content->resize(180, 400);
  auto* edit = new TAnimationEdit(content);
  edit->setGeometry(10, 10, 100, 21);
  area.setWidget(content);
  const auto subject = EyedropSubjectFor(*edit);
  window.Activate(*edit);
  TEyedropBar& bar = EyedropBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isVisible(); }, 5000));
  // The edit moves only from y 10 to y 5 and is still in view, so the scrolling itself hides the
  // bar.
  area.verticalScrollBar()->setValue(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.isVisible(); }, 5000));
  subject->Control = nullptr;
}

TEST(EyedropBar, ButtonsStartTheModeAndTheEditKeepsTheFocus) {
  TBarFixture f;
  f.Edit.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.Bar.isVisible(); }, 5000));
  EXPECT_EQ(f.Bar.ExploreButton().toolTip(), "Explore");
  EXPECT_EQ(f.Bar.EyedropperButton().toolTip(), "Eyedropper");

  QTest::mouseClick(&f.Bar.ExploreButton(), Qt::LeftButton);
  EXPECT_EQ(f.Subject->Calls, (Calls{"StartExplore"}));
  EXPECT_FALSE(f.Bar.isVisible());
  EXPECT_EQ(QApplication::focusWidget(), &f.Edit);

  // The mode ends while the edit has the focus: the bar comes back.
  f.Edit.Explore();
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.Bar.isVisible(); }, 5000));

  QTest::mouseClick(&f.Bar.EyedropperButton(), Qt::LeftButton);
  EXPECT_EQ(f.Subject->Calls, (Calls{"StartExplore", "AbortEyedropper", "StartEyedropper"}));
  EXPECT_EQ(QApplication::focusWidget(), &f.Edit);
}

TEST(EyedropBar, OutlineLeavesTheTopOpen) {
  // A bar of its own that is never shown; grab() paints it all the same.
  TEyedropBar bar;
  const QImage image = bar.grab().toImage();
  const QRgb shadow = SystemColor(TSystemColor::clBtnShadow).rgb();
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  for (int y = 0; y <= bottom; ++y) {
    EXPECT_EQ(image.pixel(0, y), shadow) << y;
    EXPECT_EQ(image.pixel(right, y), shadow) << y;
  }
  for (int x = 0; x <= right; ++x) EXPECT_EQ(image.pixel(x, bottom), shadow) << x;
  // Sampled in the middle, because the corners of the top row belong to the side lines.
  EXPECT_NE(image.pixel(right / 2, 0), shadow);
}

}  // namespace
}  // namespace zt::eyedrop_bar
