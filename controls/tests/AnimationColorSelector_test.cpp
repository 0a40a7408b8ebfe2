/*
 * Checks a colour selector bound to a subject that records the calls it receives. Colour and
 * opacity flow from the subject to the control on binding, which must send nothing back; pasting,
 * selecting and randomizing send them the other way as one SetColor call. Most tests start from a
 * TBoundSelector, empty the call list where earlier steps have filled it, act on the control and
 * compare the list.
 */
#include "controls/animation/AnimationColorSelector.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/tests/RecordingAnimationSubject.h"

namespace zt {
namespace {

using testing::TRecordingAnimationSubject;
using testing::Calls;
using enum TAnimationSubjectStateFlag;

// A selector at (30, 10) bound to a subject showing red at full opacity.
struct TBoundSelector {
  QWidget Parent;
  // Parent owns the selector and deletes it; the reference merely names it.
  TAnimationColorSelector& Control = *new TAnimationColorSelector(&Parent);
  TInterfacePtr<TRecordingAnimationSubject> Recorder = MakeInterfaced<TRecordingAnimationSubject>();

  TBoundSelector() {
    Control.move(30, 10);
    Recorder->State = {ssEnabled, ssAnimatable};
    Recorder->Color = 255;
    Recorder->Opacity = 255;
    // Comes last because the control takes over state, colour and opacity at this moment; later
    // changes need another BindTo.
    Recorder->BindTo(&Control);
  }
  // Cuts the recorder's pointer to the control before Parent deletes the control.
  ~TBoundSelector() { Recorder->Control = nullptr; }
};

// Also run on a 144-DPI screen.
TEST(AnimationColorSelector, SizesFollowTheDpi) {
  TAnimationColorSelector selector;
  EXPECT_EQ(selector.size(), QSize(ScaleDpi(selector, 105), ScaleDpi(selector, 21)));
  EXPECT_EQ(selector.CheckerSize(), 6);
  EXPECT_TRUE(selector.DualView());
  EXPECT_TRUE(selector.PreviewEnabled());
}

TEST(AnimationColorSelector, BindingShowsTheSubjectWithoutSendingIt) {
  TBoundSelector t;
  EXPECT_EQ(t.Control.Color(), 255u);
  EXPECT_EQ(t.Control.Opacity(), 255);
  EXPECT_TRUE(t.Control.isEnabled());
  // Without ssEnabled in the set the control must become disabled.
  t.Recorder->State = {ssAnimated};
  t.Recorder->Color = 0x00FF00;
  t.Recorder->Opacity = 10;
  t.Recorder->BindTo(&t.Control);
  EXPECT_FALSE(t.Control.isEnabled());
  EXPECT_EQ(t.Control.Color(), 0x00FF00u);
  EXPECT_EQ(t.Control.Opacity(), 10);
  EXPECT_EQ(t.Control.Indicator().State(), TAnimationIndicatorState::isAnimated);
  EXPECT_TRUE(t.Recorder->Calls.empty());
}

TEST(AnimationColorSelector, CopiesAndPastesTheColourAsOneInteger) {
  auto manager = std::make_shared<testing::TRecordingClipboardManager>();
  RegisterAnimationClipboardManager(manager);
  TBoundSelector t;
  t.Control.CopyToClipboard();
  // Opacity is the top byte and the colour the lower three: 255 * 16777216 + 255 = 4278190335.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "4278190335");
  EXPECT_EQ(manager->ColorCopies, 1);

  struct TCase {
    const char* Clipboard;
    Calls Expected;
  };
  // 16711680 is 0xFF0000 with an empty top byte, hence opacity 0. A dollar sign marks hexadecimal,
  // so $FF00FF00 splits into 255 and 0x00FF00 = 65280. Text that is no integer sends nothing.
  const TCase cases[] = {
      {"16711680", {"SetColor(16711680,0)"}},
      {"red", {}},
      {"$FF00FF00", {"SetColor(65280,255)"}},
      {"4278190335", {}},  // the value shown already
  };
  for (const TCase& test : cases) {
    t.Recorder->Calls.clear();
    QGuiApplication::clipboard()->setText(test.Clipboard);
    t.Control.PasteFromClipboard();
    EXPECT_EQ(t.Recorder->Calls, test.Expected) << test.Clipboard;
  }
  // The manager is registered globally, so it is removed again before other tests run.
  RegisterAnimationClipboardManager(nullptr);
}

TEST(AnimationColorSelector, WithoutPreviewValuesWaitForTheOwnersChange) {
  TBoundSelector t;
  t.Control.SetPreviewEnabled(false);
  int changes = 0;
  t.Control.OnChange = [&](TAnimationColorSelector&) { ++changes; };
  // While the selection runs with preview off, SetValue changes what the control shows and the
  // subject hears nothing until Change. 0x123456 arrives there as 1193046.
  t.Control.OnSelect = [&](TAnimationColorSelector& selector) {
    selector.SetValue(0x123456, 128);
    EXPECT_EQ(selector.Color(), 0x123456u);
    EXPECT_TRUE(t.Recorder->Calls.empty());
    selector.Change();
  };
  QTest::mouseClick(&t.Control, Qt::LeftButton);
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetColor(1193046,128)"}));
  EXPECT_EQ(changes, 1);

  // A picker that fails still ends the selection: later values are handed on at once.
  t.Control.OnSelect = [](TAnimationColorSelector&) { throw std::runtime_error("picker failed"); };
  EXPECT_THROW(t.Control.Select(), std::runtime_error);
  t.Recorder->Calls.clear();
  // Preview is still off, but no selection is running, so the value goes out at once.
  t.Control.SetValue(0, 0);
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetColor(0,0)"}));
}

TEST(AnimationColorSelector, EyedropperTogglesThenReports) {
  TBoundSelector t;
  t.Control.OnEyedropper = [&](TAnimationColorSelector&) { t.Recorder->Calls.push_back("OnEyedropper"); };
  t.Control.Eyedropper();
  EXPECT_TRUE(t.Control.Eyedropping());
  t.Control.Eyedropper();
  EXPECT_FALSE(t.Control.Eyedropping());
  // On each toggle the subject is told before the owner's handler runs.
  EXPECT_EQ(t.Recorder->Calls, (Calls{"StartEyedropper", "OnEyedropper", "AbortEyedropper", "OnEyedropper"}));
}

TEST(AnimationColorSelector, RandomizeSendsOneNewValueAndCtrlShiftKIsIgnored) {
  TBoundSelector t;
  t.Control.Randomize();
  ASSERT_EQ(t.Recorder->Calls.size(), 1u);
  // The value is random, so just the start of the call can be compared.
  EXPECT_EQ(t.Recorder->Calls[0].rfind("SetColor(", 0), 0u);
  t.Recorder->Calls.clear();
  QTest::keyClick(&t.Control, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(t.Recorder->Calls.empty());
}

}  // namespace
}  // namespace zt
