// The animation manager on fractal windows of the animated test document (its ticks driven by the tests), the
// Color Cycling window, and what presses and keys do to a running animation.

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "engine/Layer.h"
#include "layers/Gradient.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

using Status = TAnimationManagerStatus;

// The tests call the global AnimationManager directly or through the Color Cycling window and tick
// it by hand, so the results do not depend on real time. The manager acts on the active fractal
// window: playback and jumps set the controller's frame, while cycling changes the gradient
// rotation of layers. Starting one state while another runs switches over without a stop, and a
// window closed in between is noticed on the next tick.
class AnimationManagerTest : public test::AnimationToolsFixture {
 protected:
  static int Rotation(TFractalForm& window, const std::string& caption) {
    // The list can hold entries that are not layers, so IsLayer is asked before GetLayer.
    for (int i = 0; i < window.Fractal().All().Count(); ++i)
      if (window.Fractal().All().IsLayer(i) && window.Fractal().All().GetLayer(i)->Caption() == caption)
        return window.Fractal().All().GetLayer(i)->Gradient().Color().Rotation().Value();
    // Throwing makes a misspelt caption fail the test; a returned 0 could pass for a rotation that
    // has not moved.
    throw std::invalid_argument("no layer " + caption);
  }
  // The frames shown by Play and then by each of Ticks ticks.
  static std::vector<int> Played(TFractalForm& window, int ticks) {
    std::vector<int> frames;
    // Play itself shows the first frame, so the result has one entry more than there are ticks.
    AnimationManager().Play();
    frames.push_back(Controller(window).FrameIndex());
    for (int i = 0; i < ticks; ++i) {
      AnimationManager().Tick();
      frames.push_back(Controller(window).FrameIndex());
    }
    // Leaves the manager stopped, so the caller can set another rate or frame and start afresh.
    AnimationManager().Stop();
    return frames;
  }
};

TEST_F(AnimationManagerTest, PlaybackShowsTheDocumentsSpeedAtThePreviewRate) {
  TFractalForm* window = Window();
  // At 30 frames a second a tick of 100 ms covers 3 frames, so from frame 1 playback shows 4, 7,
  // 10 and 13.
  EXPECT_EQ(Played(*window, 3), (std::vector<int>{4, 7, 10, 13}));
  AnimationManager().Play();
  EXPECT_EQ(AnimationManager().TimerInterval(), 100);
  AnimationManager().Stop();
  // At 200 frames a second ten frames a tick, not twenty.
  Controller(*window).SetFramesPerSecond(200);
  Controller(*window).SetFrameIndex(1);
  EXPECT_EQ(Played(*window, 2), (std::vector<int>{11, 21, 31}));
  // On the last frame Play starts again from the first.
  Controller(*window).SetFramesPerSecond(10);
  Controller(*window).SetFrameIndex(100);
  EXPECT_EQ(Played(*window, 1), (std::vector<int>{1, 2}));
}

TEST_F(AnimationManagerTest, SwitchingStatesKeepsTheTimerAndGoToFrameOnlyMovesTheNextFrame) {
  TFractalForm* window = Window();
  AnimationManager().CycleForward();
  EXPECT_EQ(AnimationManager().TimerInterval(), TAnimationManager::kCyclingInterval);
  AnimationManager().Play();
  EXPECT_EQ(AnimationManager().Status(), Status::amPlay);
  // Playback started from cycling keeps the cycling interval; started from rest it would be 100.
  EXPECT_EQ(AnimationManager().TimerInterval(), TAnimationManager::kCyclingInterval);
  EXPECT_EQ(Controller(*window).FrameIndex(), 4);
  // The manager is running, so the request only replaces the frame due next. The tick then shows
  // exactly 50, not 50 plus a playback step.
  AnimationManager().GoToFrame(50);
  EXPECT_EQ(Controller(*window).FrameIndex(), 4);
  AnimationManager().Tick();
  EXPECT_EQ(Controller(*window).FrameIndex(), 50);
}

TEST_F(AnimationManagerTest, GoToFrameFollowsTheLastRequestAndStopsOneTickAfterIt) {
  TFractalForm* window = Window();
  // From rest the frame is shown at once, and the manager keeps running to take further requests.
  AnimationManager().GoToFrame(20);
  EXPECT_EQ(Controller(*window).FrameIndex(), 20);
  EXPECT_EQ(AnimationManager().Status(), Status::amGoToFrame);
  AnimationManager().GoToFrame(30);
  // This replaces the request for 30, which is never shown: the next tick goes from 20 straight to
  // 35.
  AnimationManager().GoToFrame(35);
  EXPECT_EQ(Controller(*window).FrameIndex(), 20);
  AnimationManager().Tick();
  EXPECT_EQ(Controller(*window).FrameIndex(), 35);
  EXPECT_TRUE(AnimationManager().Running());
  // A tick that finds no new request stops the manager.
  AnimationManager().Tick();
  EXPECT_FALSE(AnimationManager().Running());
  // A frame past the end (the next key when there is none) ends on the last frame and stops too.
  AnimationManager().GoToFrame(101);
  EXPECT_EQ(Controller(*window).FrameIndex(), 100);
  AnimationManager().Tick();
  EXPECT_FALSE(AnimationManager().Running());
}

TEST_F(AnimationManagerTest, CyclingMovesTheRotationOfEditableLayersBySpeedEachTick) {
  TFractalForm* window = Window();
  AnimationManager().SetSpeed(3);
  AnimationManager().CycleForward();
  AnimationManager().Tick();
  AnimationManager().Tick();
  // Forward cycling lowers the rotation: two ticks at speed 3 give -6. CycleForward itself moves
  // nothing, unlike Play, which shows a frame at once.
  EXPECT_EQ(Rotation(*window, "Back"), -6);
  EXPECT_EQ(Rotation(*window, "Middle"), -6);
  // The front layer is not editable, so cycling passes it over.
  EXPECT_EQ(Rotation(*window, "Front"), 0);
  AnimationManager().CycleBackward();
  AnimationManager().Tick();
  // One tick backward from -6 at speed 3 gives -3; the change of direction neither resets the
  // rotation nor restarts from 0.
  EXPECT_EQ(Rotation(*window, "Middle"), -3);
  EXPECT_EQ(AnimationManager().TimerInterval(), TAnimationManager::kCyclingInterval);
}

TEST_F(AnimationManagerTest, WithoutAFractalWindowNothingPlaysAndTheLastClosedOneStopsTheManager) {
  AnimationManager().Play();
  EXPECT_FALSE(AnimationManager().Running());
  TFractalForm* window = Window();
  AnimationManager().CycleForward();
  // The manager is not told of the deletion. It has to find on its next tick that no window is
  // left, without touching the deleted one.
  delete window;
  // Until the next tick (no events run in between, so the timer cannot tick first).
  EXPECT_TRUE(AnimationManager().Running());
  AnimationManager().Tick();
  EXPECT_FALSE(AnimationManager().Running());
  EXPECT_EQ(AnimationManager().TimerInterval(), 0);
}

TEST_F(AnimationManagerTest, PressesInTheCyclingWindowKeepItRunningAPressElsewhereOrAKeyStopsIt) {
  TFractalForm* window = Window();
  TCyclingToolForm& cycling = CyclingWindow();
  QTest::mouseClick(&cycling.ForwardButton(), Qt::LeftButton);
  EXPECT_EQ(AnimationManager().Status(), Status::amCycleForward);
  // Presses on the track bar, the panel and the opposite button all belong to controlling the
  // cycling, so they must not end it.
  QTest::mouseClick(&cycling.SpeedTrackBar(), Qt::LeftButton);
  QTest::mouseClick(&cycling.Panel(), Qt::LeftButton);
  EXPECT_EQ(AnimationManager().Status(), Status::amCycleForward);
  QTest::mouseClick(&cycling.BackwardButton(), Qt::LeftButton);
  EXPECT_EQ(AnimationManager().Status(), Status::amCycleBackward);
  // A press on the fractal itself stops the manager, and the button of the stopped direction comes
  // up with it.
  QTest::mouseClick(&window->Display(), Qt::LeftButton);
  EXPECT_FALSE(AnimationManager().Running());
  EXPECT_FALSE(cycling.BackwardButton().Down());

  QTest::mouseClick(&cycling.ForwardButton(), Qt::LeftButton);
  // Asserted, because the check after the key press would mean nothing if cycling had not started
  // again.
  ASSERT_TRUE(AnimationManager().Running());
  // A key stops the animation even when the focus is in the cycling window, where a press would
  // not.
  QTest::keyClick(&cycling.SpeedTrackBar(), Qt::Key_Right);
  EXPECT_FALSE(AnimationManager().Running());
  // A press in the bar under the window does not stop playback.
  AnimationManager().Play();
  QTest::mouseClick(&Bar(*window).TimeLabel(), Qt::LeftButton);
  EXPECT_TRUE(AnimationManager().Running());
  QTest::mouseClick(&cycling.ForwardButton(), Qt::RightButton);
  EXPECT_TRUE(AnimationManager().Running());
  // What counts is the place of the press, not the button: a right press in the cycling window is
  // harmless, while a middle press on the fractal stops playback.
  QTest::mouseClick(&window->Display(), Qt::MiddleButton);
  EXPECT_FALSE(AnimationManager().Running());
}

TEST_F(AnimationManagerTest, TheSpeedTrackBarIsLogarithmic) {
  struct Case {
    int Position, Speed;
  };
  // The positions 0 to 100 cover the speeds 1 to 20 as a power of 20: position 23 is 20^0.23 =
  // 1.99, rounded to 2, and back 100 * ln 2 / ln 20 = 23.1, rounded to 23.
  for (const Case& c : {Case{0, 1}, Case{100, 20}, Case{23, 2}}) {
    EXPECT_EQ(CyclingSpeedOfPosition(c.Position), c.Speed);
    EXPECT_EQ(CyclingPositionOfSpeed(c.Speed), c.Position);
  }
  Window();
  TCyclingToolForm& cycling = CyclingWindow();
  EXPECT_EQ(cycling.SpeedTrackBar().value(), 23);
  cycling.SpeedTrackBar().setValue(100);
  EXPECT_EQ(AnimationManager().Speed(), 20);
  // The speed may exceed the 20 that the bar can show. The bar then rests at its end, and this
  // must not write 20 back over the 400.
  AnimationManager().SetSpeed(400);
  EXPECT_EQ(cycling.SpeedTrackBar().value(), 100);
  EXPECT_EQ(AnimationManager().Speed(), 400);
}

TEST_F(AnimationManagerTest, TheCyclingWindowNamesTheFractalAndShowsTheDirection) {
  // Opened before any fractal window on purpose: with nothing to cycle, the controls are disabled
  // and the title names no fractal.
  TCyclingToolForm& cycling = CyclingWindow();
  EXPECT_EQ(cycling.windowTitle(), "Color Cycling");
  EXPECT_FALSE(cycling.BackwardButton().isEnabled());
  EXPECT_FALSE(cycling.ForwardButton().isEnabled());
  EXPECT_FALSE(cycling.SpeedTrackBar().isEnabled());
  TFractalForm* window = Window();
  AnimationManager().CycleForward();
  EXPECT_EQ(cycling.windowTitle().toStdString(), "Color Cycling - " + window->Fractal().Caption());
  EXPECT_TRUE(cycling.ForwardButton().Down());
  EXPECT_FALSE(cycling.BackwardButton().Down());
  EXPECT_TRUE(cycling.SpeedTrackBar().isEnabled());
}

TEST_F(AnimationManagerTest, EveryHelpContextHasItsPopupText) {
  EXPECT_EQ(test::HelpContextsWithoutTopic(CyclingWindow()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
