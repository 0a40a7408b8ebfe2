// The Time Settings dialog on the animated test document: the length it shows, the locks, the inputs it refuses,
// where the keys go when the animation gets longer, the one undo step of OK and the remembered lock.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "tools/animation/TimeSettingsForm.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

// Works the dialog through its own fields and buttons, then compares what the form shows with what
// the window's animation controller holds. A test that needs values first hands the form a fractal
// with SetFractal, then types; the document keeps its state until OK is clicked, so the checks
// before OK read the form and those after it read the controller. The fixture's watcher collects
// the texts of message boxes, and TUndoSteps collects the undo steps added since its last Take.
class TimeSettings : public test::AnimationToolsFixture {
 protected:
  static std::string Time(const TTimeSettingsForm& form) { return form.TimeValue().Caption().toStdString(); }
  static std::vector<int> KeyFrames(TFractalForm& window) {
    std::vector<int> frames;
    TAnimationController& controller = Controller(window);
    for (int i = 0; i < controller.GlobalKeyCount(); ++i) frames.push_back(controller.GetGlobalKey(i)->Frame());
    // Sorted by frame, so a comparison does not depend on the order in which the controller
    // numbers its keys.
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

TEST_F(TimeSettings, TheLengthFollowsFramesAndRateAsTheLockSays) {
  TFractalForm* window = Window();
  {
    TTimeSettingsForm form;
    form.SetFractal(window->Fractal());
    // 100 frames at 30 fps last 3.33 s.
    EXPECT_EQ(Time(form), "0:00:03.33");
    EXPECT_EQ(form.FrameRateInput().text(), "30");
    Type(form.FrameRateInput(), "15");
    EXPECT_EQ(form.Frames(), 100);
    // 100 / 15 is 6.666... s: the hundredths are cut off, not rounded up to 6.67.
    EXPECT_EQ(Time(form), "0:00:06.66");
  }
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  form.LockTimeRadio().setChecked(true);
  Type(form.FrameRateInput(), "15");
  // With the time locked the frames follow the rate: 100 * 15 / 30 = 50, and the length below
  // stays at 3.33 s.
  EXPECT_EQ(form.Frames(), 50);
  EXPECT_EQ(form.FramesInput().text(), "50");
  EXPECT_EQ(Time(form), "0:00:03.33");
}

TEST_F(TimeSettings, RefusesFewerThanTwoFramesAndRatesOutOfRange) {
  TFractalForm* window = Window();
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  // A refused entry leaves the last good value in Frames(). The last text is a number, but one
  // beyond 32 bits.
  for (const char* frames : {"1", "0", "-4", "abc", "99999999999"}) {
    Type(form.FramesInput(), frames);
    EXPECT_EQ(form.Frames(), 100) << frames;
  }
  for (const char* rate : {"0.001", "10000", "0", "x"}) {
    Type(form.FrameRateInput(), rate);
    EXPECT_EQ(form.FrameRate(), 30) << rate;
  }
  // The longest animation at 30 fps. It is accepted here so that the next step can start from a
  // very large count.
  Type(form.FramesInput(), "13421772");
  EXPECT_EQ(form.Frames(), 13421772);
  form.LockTimeRadio().setChecked(true);
  Type(form.FrameRateInput(), "60");
  // Keeping the length at twice the rate doubles the frames: 13421772 * 60 / 30 = 26843544. Typing
  // alone sets no upper limit of this kind; that check comes with OK.
  EXPECT_EQ(form.Frames(), 26843544);
  // Keeping the length, a rate that leaves fewer than two frames is refused.
  Type(form.FramesInput(), "2");
  // 2 frames at 60 fps would become 2 * 20 / 60, less than one frame, so the rate stays at 60.
  Type(form.FrameRateInput(), "20");
  EXPECT_EQ(form.FrameRate(), 60);
}

// Positions of 1/4800 s must fit 31 bits: 13,421,772 frames at 30 fps do, one more does not.
TEST_F(TimeSettings, OkRefusesAnAnimationTooLongWithAMessageAndAddsNoStepWithoutAChange) {
  TFractalForm* window = Window();
  test::TUndoSteps steps(window->Fractal());
  struct Case {
    const char* Frames;
    const char* Rate;
    const char* Message;
  };
  // At 30 fps a frame is 4800 / 30 = 160 positions, and 13421772 * 160 = 2147483520 still fits. At
  // 7 fps a frame is 685.7 positions, counted as 686: 3130442 * 686 = 2147483212 fits and one
  // frame more does not.
  for (const Case& c : {Case{"20000000", "30", "An animation at 30 fps can have at most 13421772 frames."},
                        Case{"13421773", "30", "An animation at 30 fps can have at most 13421772 frames."},
                        Case{"4000000", "7", "An animation at 7 fps can have at most 3130442 frames."}}) {
    TTimeSettingsForm form;
    form.SetFractal(window->Fractal());
    Type(form.FrameRateInput(), c.Rate);
    Type(form.FramesInput(), c.Frames);
    // The form takes the count as typed; the limit is applied when OK is clicked.
    EXPECT_EQ(form.Frames(), std::stoi(c.Frames));
    // Cleared just before the click, so the comparison below sees the messages of this OK alone.
    FWatcher.Texts.clear();
    QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{c.Message}) << c.Frames;
    EXPECT_EQ(form.result(), QDialog::Rejected) << c.Frames;  // still open
    EXPECT_EQ(Controller(*window).FrameCount(), 100);
    // The refused number stays in the field, where the user can correct it.
    EXPECT_EQ(form.FramesInput().text().toStdString(), c.Frames);
  }
  EXPECT_EQ(steps.Take(), std::vector<std::string>{});

  // OK without a change, or with the values it had, changes nothing.
  for (const char* rate : {"", "30", "30.01"}) {
    TTimeSettingsForm form;
    form.SetFractal(window->Fractal());
    if (*rate != 0) Type(form.FrameRateInput(), rate);
    Type(form.FramesInput(), "100");
    FWatcher.Texts.clear();
    QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted) << rate;
    EXPECT_TRUE(FWatcher.Texts.empty()) << rate;
  }
  EXPECT_EQ(steps.Take(), std::vector<std::string>{});

  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  // The limit itself is allowed, and the change is one step under the dialog's own name.
  Type(form.FramesInput(), "13421772");
  QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(Controller(*window).FrameCount(), 13421772);
  EXPECT_EQ(steps.Take(), std::vector<std::string>{kTimeSettingsUndo});
}

TEST_F(TimeSettings, OkMovesTheKeysAsChosenInOneStepAndCancelChangesNothing) {
  struct Case {
    // A pointer to the accessor, because the cases are listed before any form exists; it is
    // applied to the form of each round.
    TAdvRadioButton& (TTimeSettingsForm::*Radio)() const;
    std::vector<int> Keys;
  };
  // Going from 100 to 200 frames, LastRadio moves each key by the 100 added frames (10 becomes
  // 110), while FirstRadio leaves the keys at their frames.
  for (const Case& c : {Case{&TTimeSettingsForm::LastRadio, {110, 125, 140, 170}},
                        Case{&TTimeSettingsForm::FirstRadio, {10, 25, 40, 70}}}) {
    // Each round takes its own window, since the expected keys count from the unchanged document
    // of 100 frames.
    TFractalForm* window = Window();
    test::TUndoSteps steps(window->Fractal());
    TTimeSettingsForm form;
    form.SetFractal(window->Fractal());
    (form.*c.Radio)().setChecked(true);
    Type(form.FramesInput(), "200");
    QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(Controller(*window).FrameCount(), 200);
    EXPECT_EQ(KeyFrames(*window), c.Keys);
    EXPECT_EQ(steps.Take(), std::vector<std::string>{kTimeSettingsUndo});
  }
  TFractalForm* window = Window();
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  Type(form.FramesInput(), "200");
  // With the frames locked, the new rate leaves the 200 typed frames alone.
  Type(form.FrameRateInput(), "25");
  QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(Controller(*window).FramesPerSecond(), 25);
  // Scaled: every key keeps its share of the animation, to the frame.
  const std::vector<int> keys = KeyFrames(*window);
  // The loop pairs these keys by index with the document's key frames, so the counts must agree
  // first.
  ASSERT_EQ(keys.size(), 4u);
  // Frame 1 stays and frame 100 goes to 200, so the distance from frame 1 grows by 199 / 99: key
  // 10 lands near 1 + 9 * 2.01 = 19.09. The tolerance of one frame allows rounding either way.
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_NEAR(keys[i], 1 + (test::kAnimatedKeyFrames[i] - 1) * 199.0 / 99, 1) << i;

  TFractalForm* other = Window();
  test::TUndoSteps steps(other->Fractal());
  TTimeSettingsForm cancelled;
  cancelled.SetFractal(other->Fractal());
  Type(cancelled.FramesInput(), "300");
  QTest::mouseClick(&cancelled.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(Controller(*other).FrameCount(), 100);
  EXPECT_EQ(KeyFrames(*other), (std::vector<int>{10, 25, 40, 70}));
  EXPECT_TRUE(steps.Take().empty());
}

TEST_F(TimeSettings, TheLockIsRememberedTheKeysChoiceIsNot) {
  {
    // This form is gone before the next one is made, so the second can know the lock only from
    // what was stored.
    TTimeSettingsForm form;
    EXPECT_TRUE(form.LockFramesRadio().isChecked());
    form.LockTimeRadio().setChecked(true);
    form.LastRadio().setChecked(true);
  }
  TTimeSettingsForm form;
  EXPECT_TRUE(form.LockTimeRadio().isChecked());
  EXPECT_TRUE(form.ScaleRadio().isChecked());
}

TEST_F(TimeSettings, EveryHelpContextHasItsPopupText) {
  TFractalForm* window = Window();
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  // Compared with an empty list rather than counted, so a failure names the contexts that lack a
  // text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
