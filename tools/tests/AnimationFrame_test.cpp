// The animation bar under a fractal window of the animated test document: what it shows of the animation and what
// its buttons and frame input do.

#include <gtest/gtest.h>

#include <QTest>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "shell/fractal/FractalCommands.h"
#include "tools/animation/AnimationTimeSlider.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

// The tests drive the animation bar of a real fractal window through mouse clicks and typed text,
// and read the results from the window's animation controller and from the bar itself. Buttons and
// slider work through the global AnimationManager, which may show a frame at once or only on a
// later tick. No test waits for the timer: Settle() runs the outstanding ticks by hand before the
// frame is checked.
class AnimationBar : public test::AnimationToolsFixture {
 protected:
  static std::string Time(TFractalForm& window) { return Bar(window).TimeLabel().Caption().toStdString(); }
  // Runs the manager's ticks until it stops.
  static void Settle() {
    // A jump to a frame needs one more tick after arrival before the manager stops. The limit of 5
    // keeps a manager that never stops, as in playback, from hanging the test.
    for (int i = 0; i < 5 && AnimationManager().Running(); ++i) AnimationManager().Tick();
  }
};

TEST_F(AnimationBar, ShowsTheFrameItsTimeAndTheKeys) {
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  EXPECT_EQ(Time(*window), "0:00:00.00");
  EXPECT_EQ(bar.FrameInput().text(), "1");
  // Frame 1 lies before the first key, 10, and there is nothing earlier to go to.
  EXPECT_FALSE(bar.PreviousKeyButton().isEnabled());
  EXPECT_TRUE(bar.TimelineButton().isEnabled());
  // The count has to grow first, because the document has 100 frames and 101 would lie past the
  // end.
  Controller(*window).SetFrameCount(200);
  Controller(*window).SetFrameIndex(101);
  // Frame 1 is time zero, so frame 101 is 100 frames in: 100 / 30 frames a second = 3.33 seconds.
  EXPECT_EQ(Time(*window), "0:00:03.33");
  EXPECT_EQ(bar.FrameInput().text(), "101");
  EXPECT_EQ(bar.TrackBar().FrameCount(), 200);
  EXPECT_EQ(bar.TrackBar().FrameIndex(), 101);
  ASSERT_EQ(bar.TrackBar().KeyCount(), 4);
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(bar.TrackBar().Key(i));
  // Sorted because the order in which the track bar holds its keys is not part of what is tested.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<int>{10, 25, 40, 70}));
}

TEST_F(AnimationBar, TheFrameInputTakesFramesFromOneAndClampsToTheLast) {
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  Type(bar.FrameInput(), "42");
  EXPECT_EQ(Controller(*window).FrameIndex(), 42);
  // Refused text leaves the controller on 42. "0" is among it because frames count from 1; only
  // numbers past the end are clamped.
  for (const char* refused : {"0", "abc", "-3"}) {
    Type(bar.FrameInput(), refused);
    EXPECT_EQ(Controller(*window).FrameIndex(), 42) << refused;
  }
  Type(bar.FrameInput(), "500");
  EXPECT_EQ(Controller(*window).FrameIndex(), 100);
  EXPECT_EQ(bar.FrameInput().text(), "100");
}

TEST_F(AnimationBar, KeyButtonsGoToTheNeighbouringKeysOrTheEnds) {
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  // Frame 30 lies between the keys 25 and 40. After the jump to 40 the previous key is 25, since
  // the key at the current frame does not count.
  Controller(*window).SetFrameIndex(30);
  QTest::mouseClick(&bar.NextKeyButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(Controller(*window).FrameIndex(), 40);
  QTest::mouseClick(&bar.PreviousKeyButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(Controller(*window).FrameIndex(), 25);
  // No key follows 70, so the button goes to the last frame instead, where it is then disabled.
  Controller(*window).SetFrameIndex(80);
  QTest::mouseClick(&bar.NextKeyButton(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(Controller(*window).FrameIndex(), 100);
  EXPECT_FALSE(bar.NextKeyButton().isEnabled());
  EXPECT_TRUE(bar.PreviousKeyButton().isEnabled());
}

TEST_F(AnimationBar, PlayPressedWhilePlayingStopsAndReleasesTheButton) {
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  QTest::mouseClick(&bar.PlayButton(), Qt::LeftButton);
  EXPECT_EQ(AnimationManager().Status(), TAnimationManagerStatus::amPlay);
  EXPECT_TRUE(bar.PlayButton().Down());
  // Play shows its first step at once, 1 + 3 = 4, without waiting for a tick.
  EXPECT_EQ(Controller(*window).FrameIndex(), 4);
  QTest::mouseClick(&bar.PlayButton(), Qt::LeftButton);
  EXPECT_FALSE(AnimationManager().Running());
  EXPECT_FALSE(bar.PlayButton().Down());
  // The window's menu command plays too.
  window->Commands().Execute(TFractalCommand::fcPlay);
  // The button follows the manager's state, not only its own clicks.
  EXPECT_TRUE(bar.PlayButton().Down());
}

TEST_F(AnimationBar, AnimateSetsTheModeAndMarksTheCaption) {
  TFractalForm* window = Window();
  TAnimationFrame& bar = Bar(*window);
  // Kept for comparison, so that leaving the mode is seen to remove the mark from the caption
  // completely.
  const QString plain = window->windowTitle();
  QTest::mouseClick(&bar.AnimateButton(), Qt::LeftButton);
  EXPECT_TRUE(Controller(*window).Animating());
  EXPECT_TRUE(bar.AnimateButton().Down());
  EXPECT_NE(window->windowTitle(), plain);
  QTest::mouseClick(&bar.AnimateButton(), Qt::LeftButton);
  EXPECT_FALSE(Controller(*window).Animating());
  EXPECT_EQ(window->windowTitle(), plain);
}

TEST_F(AnimationBar, TheSliderSendsTheWindowToTheFrameUnderThePointer) {
  TFractalForm* window = Window();
  TAnimationTimeSlider& slider = Bar(*window).TrackBar();
  const int y = slider.height() / 2 - 5;
  // FrameX gives the horizontal position of a frame, so the test does not depend on the width of
  // the slider.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.FrameX(60), y));
  EXPECT_EQ(Controller(*window).FrameIndex(), 60);
  QTest::mouseMove(&slider, QPoint(slider.FrameX(75), y));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.FrameX(75), y));
  // The press may have left the manager running, and a request to a running manager is shown only
  // on its next tick.
  Settle();
  EXPECT_EQ(Controller(*window).FrameIndex(), 75);
  EXPECT_EQ(slider.FrameIndex(), 75);
}

TEST_F(AnimationBar, EveryHelpContextHasItsPopupText) {
  TFractalForm* window = Window();
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // contexts that lack a text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(Bar(*window)), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
