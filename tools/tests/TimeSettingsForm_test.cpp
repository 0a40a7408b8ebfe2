// The Time Settings dialog on the animated test document: the length it shows, the locks, the inputs it refuses,
// where the keys go when the animation gets longer, the one undo step of OK and the remembered lock.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/AdvEdit.h"
#include "controls/SmallControls.h"
#include "tools/animation/TimeSettingsForm.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

class TimeSettings : public test::AnimationToolsFixture {
 protected:
  static std::string Time(const TTimeSettingsForm& form) { return form.TimeValue().Caption().toStdString(); }
  static std::vector<int> KeyFrames(TFractalForm& window) {
    std::vector<int> frames;
    TAnimationController& controller = Controller(window);
    for (int i = 0; i < controller.GlobalKeyCount(); ++i) frames.push_back(controller.GetGlobalKey(i)->Frame());
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

TEST_F(TimeSettings, TheLengthFollowsFramesAndRateAsTheLockSays) {
  TFractalForm* window = Window();
  {
    TTimeSettingsForm form;
    form.SetFractal(window->Fractal());
    EXPECT_EQ(Time(form), "0:00:03.33");
    EXPECT_EQ(form.FrameRateInput().text(), "30");
    Type(form.FrameRateInput(), "15");
    EXPECT_EQ(form.Frames(), 100);
    EXPECT_EQ(Time(form), "0:00:06.66");
  }
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  form.LockTimeRadio().setChecked(true);
  Type(form.FrameRateInput(), "15");
  EXPECT_EQ(form.Frames(), 50);
  EXPECT_EQ(form.FramesInput().text(), "50");
  EXPECT_EQ(Time(form), "0:00:03.33");
}

TEST_F(TimeSettings, RefusesFewerThanTwoFramesRatesOutOfRangeAndLengthsBeyond31Bits) {
  TFractalForm* window = Window();
  TTimeSettingsForm form;
  form.SetFractal(window->Fractal());
  for (const char* frames : {"1", "0", "-4", "abc", "13421773", "99999999999"}) {
    Type(form.FramesInput(), frames);
    EXPECT_EQ(form.Frames(), 100) << frames;
  }
  for (const char* rate : {"0.001", "10000", "0", "x"}) {
    Type(form.FrameRateInput(), rate);
    EXPECT_EQ(form.FrameRate(), 30) << rate;
  }
  Type(form.FramesInput(), "13421772");
  EXPECT_EQ(form.Frames(), 13421772);
  // Keeping the length, a rate whose frames would not fit is refused; one whose frames fit is taken.
  form.LockTimeRadio().setChecked(true);
  Type(form.FrameRateInput(), "7");
  EXPECT_EQ(form.FrameRate(), 30);
  Type(form.FrameRateInput(), "60");
  EXPECT_EQ(form.Frames(), 26843544);
  // Nor may the length in time leave fewer than two frames.
  Type(form.FramesInput(), "2");
  Type(form.FrameRateInput(), "20");
  EXPECT_EQ(form.FrameRate(), 60);
}

TEST_F(TimeSettings, OkMovesTheKeysAsChosenInOneStepAndCancelChangesNothing) {
  struct Case {
    TAdvRadioButton& (TTimeSettingsForm::*Radio)() const;
    std::vector<int> Keys;
  };
  for (const Case& c : {Case{&TTimeSettingsForm::LastRadio, {110, 125, 140, 170}},
                        Case{&TTimeSettingsForm::FirstRadio, {10, 25, 40, 70}}}) {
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
  Type(form.FrameRateInput(), "25");
  QTest::mouseClick(&form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(Controller(*window).FramesPerSecond(), 25);
  // Scaled: every key keeps its share of the animation, to the frame.
  const std::vector<int> keys = KeyFrames(*window);
  ASSERT_EQ(keys.size(), 4u);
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
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
