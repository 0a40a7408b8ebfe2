/*
 * Checks the small marker that stands beside a control and shows whether its subject is animated,
 * on a key or recording. The tests follow it from the subject's state to the marker's state, then
 * to the painted pixels, and separately check its place as the control moves, grows, changes
 * parent or changes DPI. Expected positions derive from the fixture's geometry and the marker's
 * size of 7 × 9. Further tests cover the flag word, the effect of a state on a plain widget and
 * the registration of the clipboard manager.
 */
#include "controls/animation/AnimationIndicator.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QFont>
#include <QImage>
#include <QTest>
#include <memory>

#include "controls/animation/AnimationSubject.h"
#include "controls/tests/RecordingAnimationSubject.h"

namespace zt {
namespace {

using testing::TRecordingAnimationSubject;
using enum TAnimationSubjectStateFlag;

// A shown parent with one control of 100 × 21 at (30, 10) and its indicator (hidden widgets get their move and
// resize events only when shown).
struct TIndicatorFixture {
  QWidget Parent;
  QWidget* Control;
  TAnimationIndicator* Indicator;
  TIndicatorFixture() {
    Parent.resize(200, 80);
    Control = new QWidget(&Parent);
    Control->setGeometry(30, 10, 100, 21);
    // Nothing here deletes the two pointers: the control is a child of Parent and goes with it,
    // and the indicator goes with its control.
    Indicator = new TAnimationIndicator(*Control);
    Parent.show();
  }
};

TEST(AnimationSubjectState, IsTheWordOfItsFlags) {
  const TAnimationSubjectState state{ssEnabled, ssRecording, ssModifiedParameterValue};
  EXPECT_EQ(state.Word(), 0x105);
  EXPECT_EQ(TAnimationSubjectState::FromWord(0x105), state);
  EXPECT_TRUE(state.Contains(ssRecording));
  EXPECT_FALSE(state.Contains(ssAnimated));
  TAnimationSubjectState changed = state;
  changed.Include(ssAmbiguous).Exclude(ssEnabled);
  // Starting from 0x105, taking out ssEnabled removes 0x001 and adding ssAmbiguous sets 0x040,
  // which gives 0x144.
  EXPECT_EQ(changed.Word(), 0x144);
}

TEST(AnimationIndicator, StateFollowsTheSubject) {
  TIndicatorFixture fixture;
  TAnimationIndicator& indicator = *fixture.Indicator;
  indicator.UpdateState(nullptr);
  EXPECT_EQ(indicator.State(), TAnimationIndicatorState::isOff);
  EXPECT_FALSE(indicator.Recording());

  struct TCase {
    TAnimationSubjectState State;
    bool KeyFrame;
    TAnimationIndicatorState Expected;
    bool Recording;
  };
  // A key counts only together with ssAnimated, while recording is independent of both:
  // ssRecording alone leaves the state off but still reports recording.
  const TCase cases[] = {
      {{ssAnimated}, false, TAnimationIndicatorState::isAnimated, false},
      {{ssAnimated}, true, TAnimationIndicatorState::isKeyFrame, false},
      {{ssAnimated, ssRecording}, false, TAnimationIndicatorState::isAnimated, true},
      {{ssAnimated, ssRecording}, true, TAnimationIndicatorState::isKeyFrame, true},
      {{ssEnabled}, true, TAnimationIndicatorState::isOff, false},  // a key without ssAnimated
      {{ssRecording}, false, TAnimationIndicatorState::isOff, true},
  };
  auto subject = MakeInterfaced<TRecordingAnimationSubject>();
  for (const TCase& test : cases) {
    subject->State = test.State;
    subject->IsKeyFrame = test.KeyFrame;
    // One indicator runs through all rows, so an update must also clear what an earlier row set,
    // as when recording ends in the fifth row.
    indicator.UpdateState(subject.get());
    EXPECT_EQ(indicator.State(), test.Expected) << test.State.Word() << " " << test.KeyFrame;
    EXPECT_EQ(indicator.Recording(), test.Recording) << test.State.Word();
  }
}

// The limits are wide enough to allow for shades, yet no colour can pass two of these tests: red
// needs green below 80, yellow needs it above 160, and blue needs red below 80.
bool IsReddish(QRgb c) { return qRed(c) > 160 && qGreen(c) < 80 && qBlue(c) < 80; }
bool IsBluish(QRgb c) { return qBlue(c) > 160 && qRed(c) < 80; }
bool IsYellowish(QRgb c) { return qRed(c) > 160 && qGreen(c) > 160 && qBlue(c) < 80; }

TEST(AnimationIndicator, PaintsDotDiamondAndRecordingCorners) {
  TIndicatorFixture fixture;
  TAnimationIndicator& indicator = *fixture.Indicator;
  // The sampled points depend on this size: (3, 4) is the centre and (6, 8) the last pixel, so
  // another size ends the test here.
  ASSERT_EQ(indicator.size(), QSize(7, 9));
  const auto grab = [&] { return indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32); };

  QImage off = grab();
  EXPECT_FALSE(IsBluish(off.pixel(3, 4)) || IsYellowish(off.pixel(3, 4)) || IsReddish(off.pixel(0, 0)));

  indicator.SetState(TAnimationIndicatorState::isAnimated);
  QImage animated = grab();
  EXPECT_TRUE(IsBluish(animated.pixel(3, 4)));
  EXPECT_FALSE(IsReddish(animated.pixel(0, 0)));

  indicator.SetState(TAnimationIndicatorState::isKeyFrame);
  indicator.SetRecording(true);
  QImage keyed = grab();
  EXPECT_TRUE(IsYellowish(keyed.pixel(3, 4)));
  for (QPoint corner : {QPoint(0, 0), QPoint(6, 0), QPoint(0, 8), QPoint(6, 8)})
    EXPECT_TRUE(IsReddish(keyed.pixel(corner))) << corner.x() << "," << corner.y();
}

TEST(AnimationIndicator, StandsBesideItsControl) {
  TIndicatorFixture fixture;
  TAnimationIndicator& indicator = *fixture.Indicator;
  EXPECT_EQ(indicator.parentWidget(), &fixture.Parent);
  EXPECT_EQ(indicator.Spacing(), 3);
  // To the left, x is 30 − 7 − 3 = 20. The marker is centred vertically, so y is 10 + (21 − 9) / 2
  // = 16.
  EXPECT_EQ(indicator.pos(), QPoint(20, 16));
  indicator.SetPosition(TAnimationIndicatorPosition::ipRight);
  // To the right, x is the control's edge plus the spacing: 30 + 100 + 3 = 133.
  EXPECT_EQ(indicator.pos(), QPoint(133, 16));
  indicator.SetPosition(TAnimationIndicatorPosition::ipLeft);
  fixture.Control->move(50, 40);
  EXPECT_EQ(indicator.pos(), QPoint(40, 46));
  fixture.Control->resize(100, 31);
  // Growing to a height of 31 moves the centre: 40 + (31 − 9) / 2 = 51, with x unchanged.
  EXPECT_EQ(indicator.pos(), QPoint(40, 51));

  QWidget otherParent;
  fixture.Control->setParent(&otherParent);
  // Qt hides a widget when its parent changes, so the control is shown again; the indicator has to
  // follow to the new parent and appear by itself.
  fixture.Control->show();
  otherParent.show();
  EXPECT_EQ(indicator.parentWidget(), &otherParent);
  EXPECT_TRUE(indicator.isVisible());
  delete fixture.Control;  // takes the indicator with it
  EXPECT_TRUE(otherParent.children().isEmpty());
}

TEST(AnimationIndicator, ScalesSpacingAndOffset) {
  TIndicatorFixture fixture;
  TAnimationIndicator& indicator = *fixture.Indicator;
  indicator.SetVerticalOffset(-2);  // as beside a track bar
  indicator.UpdatePosition();
  EXPECT_EQ(indicator.pos(), QPoint(20, 14));
  // The factor is 144 / 96 = 1.5. The spacing goes from 3 to 4.5 and is rounded to 5, the offset
  // goes from −2 to −3, and y becomes 16 − 3 = 13. The control itself is not scaled, so 30 and 10
  // still hold.
  indicator.ChangeScale(144, 96);
  EXPECT_EQ(indicator.Spacing(), 5);
  EXPECT_EQ(indicator.VerticalOffset(), -3);
  EXPECT_EQ(indicator.pos(), QPoint(30 - 7 - 5, 13));
}

// Run on two monitors of 96 and 144 DPI; skipped elsewhere.
TEST(AnimationIndicator, FollowsItsWindowToAMonitorOfAnotherDpi) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2 || screens[0]->logicalDotsPerInchY() == screens[1]->logicalDotsPerInchY())
    GTEST_SKIP() << "needs two monitors of different DPI";
  const auto moveTo = [](QWidget& window, const QScreen& screen) {
    window.move(screen.geometry().topLeft() + QPoint(50, 50));
    // Delivers the events of the move before the caller reads anything that depends on the screen.
    QCoreApplication::processEvents();
    return screen.logicalDotsPerInchY();
  };
  QWidget window;
  auto* control = new QWidget(&window);
  control->setGeometry(30, 10, 100, 21);
  window.resize(200, 60);
  window.show();
  // The window is on the first screen before the indicator is made, so the spacing read below
  // belongs to that screen's DPI.
  const double dpi = moveTo(window, *screens[0]);
  TAnimationIndicator& indicator = *new TAnimationIndicator(*control);
  indicator.SetVerticalOffset(-3);
  const int spacing = indicator.Spacing();
  const double ratio = moveTo(window, *screens[1]) / dpi;
  EXPECT_EQ(indicator.Spacing(), qRound(spacing * ratio));
  EXPECT_EQ(indicator.VerticalOffset(), qRound(-3 * ratio));
  EXPECT_EQ(indicator.x(), 30 - indicator.width() - indicator.Spacing());
  // Going back must restore the exact start values, so rounding may not add up: from 96 to 144 DPI
  // and back, a spacing of 3 becomes 5, and 5 × 2/3 = 3.33 is 3 again.
  moveTo(window, *screens[0]);
  EXPECT_EQ(indicator.Spacing(), spacing);
  EXPECT_EQ(indicator.VerticalOffset(), -3);
}

TEST(AnimationSubject, ApplySubjectStateSetsEnabledAndBold) {
  QWidget control;
  auto subject = MakeInterfaced<TRecordingAnimationSubject>();
  subject->State = {ssModifiedParameterValue};
  ApplySubjectState(control, subject.get());
  EXPECT_TRUE(control.font().bold());
  EXPECT_FALSE(control.isEnabled());

  subject->State = {ssEnabled};
  ApplySubjectState(control, subject.get());
  EXPECT_FALSE(control.font().bold());
  EXPECT_TRUE(control.isEnabled());

  // Disabled beforehand to show that a null subject does not enable the control.
  control.setEnabled(false);
  ApplySubjectState(control, nullptr);
  EXPECT_FALSE(control.isEnabled());
}

TEST(AnimationSubject, RegisteredClipboardManagerServesTheEditsToo) {
  auto manager = std::make_shared<testing::TRecordingClipboardManager>();
  RegisterAnimationClipboardManager(manager);
  EXPECT_EQ(AnimationClipboardManager(), manager.get());
  NotifyClipboardChanged();
  EXPECT_EQ(manager->ClipboardChanges, 1);
  // The registration outlives the test body, so it is taken back here for the tests that follow.
  RegisterAnimationClipboardManager(nullptr);
  EXPECT_EQ(AnimationClipboardManager(), nullptr);
}

}  // namespace
}  // namespace zt
