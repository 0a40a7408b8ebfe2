// The adapters over the animated parameters of a real document: ambiguity, the fan-out of an edit to every
// selected layer as one undo step, the integer offset of enumerations, key navigation and toggling, the state flags,
// failing sources, and the eyedropper and Explore modes started through an adapter.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <deque>
#include <stdexcept>

#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/Eyedropper.h"
#include "controls/tests/EditTestSupport.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/tests/support/RecordingControls.h"

namespace zt {
namespace {

using enum TAnimationSubjectStateFlag;
using Strings = std::vector<std::string>;

// These tests feed the parameters of several layers of one document to a single adapter, edit
// through the adapter's subject interface or through the global Eyedropper, and then compare the
// layer values, the control and the recorded undo steps. A source set is built between
// BeginMultiUpdate and EndMultiUpdate; an AddSource outside that bracket is a set of its own.
// Steps() empties the record it returns, so each check covers only what happened since the
// previous call. The Eyedropper is shared by all tests, so a mode may not stay running when one
// ends.
class AnimationAdapters : public test::AdapterFixture {
 protected:
  // A test that stops early on a failed assertion can leave a mode running. It is aborted first,
  // while the window and document it may still refer to exist.
  void TearDown() override {
    Eyedropper().Abort();
    AdapterFixture::TearDown();
  }

  std::string Scale(int layer) const { return Param<IFloatValue>(layer, "scale")->Value(); }
  std::int32_t Count(int layer) const { return Param<IOrdinalValue>(layer, "count")->Value(); }
  TRGBAColor Tint(int layer) const { return Param<IColorValue>(layer, "tint")->Value(); }
  // The cast to a reference throws std::bad_cast for a parameter that is not animated, so a wrong
  // name or type fails the test instead of yielding a null pointer.
  IAnimatedObject& Animated(int layer, const std::string& name) const {
    return dynamic_cast<IAnimatedObject&>(test::ParamValueOf(Layer(layer), name));
  }

  // The float adapter of Control fed with the "scale" of these layers.
  TInterfacePtr<IAnimationFloatAdapter> ScaleAdapter(IAnimationScalarControl& control,
                                                     std::initializer_list<int> layers) {
    TInterfacePtr<IAnimationFloatAdapter> adapter = CreateFloatAdapter(control, nullptr);
    // Without the bracket each AddSource would replace the one before it, and only the last layer
    // would remain a source.
    adapter->BeginMultiUpdate();
    for (int layer : layers) adapter->AddSource(Param<IFloatValue>(layer, "scale"), 0);
    adapter->EndMultiUpdate();
    return adapter;
  }
  // The adapter interfaces and the subject interface are separate sides of the same object, so the
  // step from one to the other is a dynamic_cast, which throws if the object lacks the subject
  // side.
  template <class TAdapter>
  static IAnimationScalarSubject& Scalar(const TInterfacePtr<TAdapter>& adapter) {
    return dynamic_cast<IAnimationScalarSubject&>(*adapter);
  }
};

TEST_F(AnimationAdapters, DifferentTextsAreAmbiguousAndAnEditSetsEverySourceAsOneStepNamedByTheParameter) {
  ASSERT_EQ(Layer(0).Caption(), "One");
  // The two texts are the same number written differently. The test depends on this: ambiguity is
  // decided by the text, not by the numeric value.
  ASSERT_EQ(Scale(0), "0.5");
  ASSERT_EQ(Scale(1), "0.50");
  TAnimationEdit edit;
  QLabel label("&Scale:");
  TInterfacePtr<IAnimationFloatAdapter> adapter = CreateFloatAdapter(edit, &label);
  // An adapter without sources disables its control as soon as it is created.
  EXPECT_FALSE(edit.isEnabled());
  adapter->BeginMultiUpdate();
  adapter->AddSource(Param<IFloatValue>(0, "scale"), 0);
  adapter->AddSource(Param<IFloatValue>(1, "scale"), 0);
  adapter->EndMultiUpdate();
  EXPECT_TRUE(edit.isEnabled());
  EXPECT_TRUE(label.isEnabled());
  EXPECT_TRUE(Scalar(adapter).GetState().Contains(ssAmbiguous));
  // Differing texts leave a float control empty rather than showing one of them.
  EXPECT_EQ(edit.text(), "");

  Scalar(adapter).SetText("1");
  EXPECT_EQ(Scale(0), "1");
  EXPECT_EQ(Scale(1), "1");
  // Layer 2 is not a source and keeps its text, while the two written layers share a single undo
  // step.
  EXPECT_EQ(Scale(2), "0.5");
  EXPECT_EQ(Steps(), Strings{"Scale"});
  EXPECT_FALSE(Fractal().Updating());

  // The same texts in three layers are one value.
  adapter->BeginMultiUpdate();
  // A new bracket starts a new set: layers 3 and 4 replace layers 0 and 1 instead of joining them.
  // Both hold "2", so the text is shown again.
  for (int layer : {3, 4}) adapter->AddSource(Param<IFloatValue>(layer, "scale"), 0);
  adapter->EndMultiUpdate();
  EXPECT_FALSE(Scalar(adapter).GetState().Contains(ssAmbiguous));
  EXPECT_EQ(edit.text(), "2");
}

TEST_F(AnimationAdapters, ALoneSourceIsNeverAmbiguousAndReplacesAllOthers) {
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationFloatAdapter> adapter = ScaleAdapter(control, {0, 1, 2});
  EXPECT_TRUE(control.State.Contains(ssAmbiguous));
  // This call stands outside a bracket, so layer 1 becomes the only source and the edit below must
  // leave layers 0 and 2 alone.
  adapter->AddSource(Param<IFloatValue>(1, "scale"), 0);
  EXPECT_FALSE(control.State.Contains(ssAmbiguous));
  EXPECT_EQ(control.Text, "0.50");
  Scalar(adapter).SetText("3");
  EXPECT_EQ(Scale(0), "0.5");
  EXPECT_EQ(Scale(1), "3");
  EXPECT_EQ(Scale(2), "0.5");
  // A null source adds nothing: the control has no value and is disabled.
  adapter->AddSource(nullptr, 0);
  EXPECT_EQ(control.Text, "");
  EXPECT_FALSE(control.State.Contains(ssEnabled));
}

TEST_F(AnimationAdapters, AnOrdinalAdapterShowsItsMinimumAsZeroAndWritesItBack) {
  // Plain values are owned, not counted: they outlive the adapter.
  std::deque<TOrdinalValue> values;
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationOrdinalAdapter> adapter = CreateOrdinalAdapter(control, nullptr);
  // The text is the value less the minimum, so 3 from 1 gives "2". A value below its minimum is
  // not shifted: 0 from 1 gives "0" rather than "-1", and -2 from 0 stays "-2".
  const struct {
    std::int32_t Value, MinValue;
    const char* Text;
  } cases[] = {{1, 1, "0"}, {0, 1, "0"}, {3, 1, "2"}, {3, 0, "3"}, {-2, 0, "-2"}};
  for (const auto& c : cases) {
    TOrdinalValue& value = values.emplace_back(-10, 10, c.Value);
    adapter->AddSource(TInterfacePtr<IOrdinalValue>(&value), 0, c.MinValue);
    EXPECT_EQ(control.Text, c.Text) << c.Value << " from " << c.MinValue;
  }

  // Counts 2, 2 and 3 (limits 1 to 3) as items from 1 on.
  adapter->BeginMultiUpdate();
  for (int layer : {0, 1, 2}) adapter->AddSource(Param<IOrdinalValue>(layer, "count"), 0, 1);
  adapter->EndMultiUpdate();
  // The value 2 is shown as 2 - 1 = "1" even though the sources differ; the float adapter shows an
  // empty text in that case.
  EXPECT_EQ(control.Text, "1");
  EXPECT_TRUE(control.State.Contains(ssAmbiguous));
  IAnimationScalarSubject& subject = Scalar(adapter);
  // The limits 1 to 3 less the offset 1 allow the texts "0" to "2". The last invalid text does not
  // fit in 32 bits and must be refused, not wrapped or thrown on.
  for (const char* valid : {"0", "2"}) EXPECT_TRUE(subject.IsValidText(valid)) << valid;
  for (const char* invalid : {"3", "-1", "x", "", "99999999999"}) EXPECT_FALSE(subject.IsValidText(invalid)) << invalid;
  // The offset is added back on writing: "0" becomes 0 + 1 = 1 in each source.
  subject.SetText("0");
  for (int layer : {0, 1, 2}) EXPECT_EQ(Count(layer), 1) << layer;
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(Steps(), Strings{"Count"});
  // SetText does not ignore text that IsValidText refuses, it throws. The document must not be
  // left inside an update by that exception.
  EXPECT_THROW(subject.SetText("many"), EConvertError);
  EXPECT_FALSE(Fractal().Updating());
}

TEST_F(AnimationAdapters, AListComboBoxTakesAPickedItemAndKeepsItOnLeaving) {
  testing::TActiveWindow window;
  auto& combo = window.Add(new TAnimationComboBox(TComboBoxStyle::csDropDownList));
  combo.addItems({"Low", "Middle", "High"});
  // A second widget is needed so that the combo box has somewhere to lose the focus to.
  auto& other = window.Add(new QLineEdit);
  TInterfacePtr<IAnimationOrdinalAdapter> adapter = CreateOrdinalAdapter(combo, nullptr);
  adapter->BeginMultiUpdate();
  for (int layer : {0, 1}) adapter->AddSource(Param<IOrdinalValue>(layer, "count"), 0, 1);
  adapter->EndMultiUpdate();
  // Both counts are 2, which the offset 1 turns into item index 1, "Middle".
  EXPECT_EQ(combo.currentIndex(), 1);
  window.Activate(combo);

  // The key moves the index from 1 to 2, and 2 + 1 = 3 is written to both layers at once, before
  // the focus leaves.
  QTest::keyClick(&combo, Qt::Key_Down);
  EXPECT_EQ(Count(0), 3);
  EXPECT_EQ(Count(1), 3);
  // Leaving the box must neither put back the old item nor write a second time, hence the single
  // "Count" step at the end.
  other.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.Text(), "High");
  EXPECT_EQ(Count(0), 3);
  EXPECT_EQ(Steps(), Strings{"Count"});
}

TEST_F(AnimationAdapters, KeyNavigationGoesToTheNearestKeyOfAnySourceWithinTheFrames) {
  test::TRecordingScalarControl control;
  // The keys of both sources together are 10, 20 and 30, with 20 held by layer 1 alone. Navigation
  // has to merge them to stop at each.
  Animated(0, "scale").InsertKey(10);
  Animated(0, "scale").InsertKey(30);
  Animated(1, "scale").InsertKey(20);
  TInterfacePtr<IAnimationFloatAdapter> adapter = ScaleAdapter(control, {0, 1});
  ASSERT_EQ(Frame(), 10);
  IAnimationScalarSubject& subject = Scalar(adapter);
  // Only layer 0 has a key at frame 10; a key in one source is enough.
  EXPECT_TRUE(subject.GetIsKeyFrame());
  EXPECT_EQ(subject.GetState(), (TAnimationSubjectState{ssEnabled, ssAnimatable, ssAmbiguous, ssAnimated,
                                                        ssCanGoToNextKey}));
  // Frame 10 is the earliest key, so the state above lacks the flag for a previous key and this
  // call leaves the frame unchanged.
  subject.GoToPreviousKey();
  EXPECT_EQ(Frame(), 10);
  subject.GoToNextKey();
  EXPECT_EQ(Frame(), 20);
  subject.GoToNextKey();
  EXPECT_EQ(Frame(), 30);
  subject.GoToPreviousKey();
  EXPECT_EQ(Frame(), 20);

  // A key beyond the 40 frames is not jumped to.
  Animated(2, "scale").InsertKey(45);
  // Layer 2 is now the only source, so the keys at 10, 20 and 30 no longer count.
  adapter->AddSource(Param<IFloatValue>(2, "scale"), 0);
  Fractal().AnimationController().SetFrameIndex(35);
  // The flag takes the key at 45 into account, whereas the jump itself is limited to the
  // document's frames and leaves the frame at 35.
  EXPECT_TRUE(subject.GetState().Contains(ssCanGoToNextKey));
  subject.GoToNextKey();
  EXPECT_EQ(Frame(), 35);
}

TEST_F(AnimationAdapters, TogglingTheKeyOfThreeSourcesIsOneKeyChange) {
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationFloatAdapter> adapter = ScaleAdapter(control, {0, 1, 2});
  // Layer 1 already has a key at the current frame. Setting the key for all three must add the two
  // missing ones and leave this layer with one key, not two.
  Animated(1, "scale").InsertKey(10);
  // Drops what the setup recorded, so that the next Steps() shows the toggle alone.
  Steps();
  Scalar(adapter).SetIsKeyFrame(true);
  for (int layer : {0, 1, 2}) EXPECT_TRUE(Animated(layer, "scale").IsKeyAtFrame()) << layer;
  EXPECT_EQ(Animated(1, "scale").KeyCount(), 1);
  EXPECT_EQ(Steps(), Strings{"Key Change"});
  Scalar(adapter).SetIsKeyFrame(false);
  for (int layer : {0, 1, 2}) EXPECT_FALSE(Animated(layer, "scale").IsKeyAtFrame()) << layer;
  EXPECT_EQ(Steps(), Strings{"Key Change"});
}

TEST_F(AnimationAdapters, SourceFlagsAndTheResetListenerMakeTheState) {
  struct TListener : ISetToDefaultListener {
    int Calls = 0;
    void SetToDefault() override { ++Calls; }
  } listener;
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationFloatAdapter> adapter = CreateFloatAdapter(control, nullptr);
  // The control is disabled only when both sources are disabled, but one modified source is enough
  // for the modified flag. In the third row the first source brings the modified flag and the
  // second one enables the control.
  const struct {
    std::uint32_t First, Second;
    TAnimationSubjectState Flags;
  } cases[] = {
      {kSourceDisabled, kSourceDisabled, {}},
      {kSourceDisabled, 0, {ssEnabled}},
      {kSourceModified | kSourceDisabled, 0, {ssEnabled, ssModifiedParameterValue}},
      {0, kSourceModified, {ssEnabled, ssModifiedParameterValue}},
  };
  // Only these three flags depend on the table. The parameters may set others, such as the
  // animatable flag, so the comparison masks them out.
  const TAnimationSubjectState kFlags{ssEnabled, ssModifiedParameterValue, ssCanSetToDefault};
  for (bool withListener : {false, true}) {
    adapter->SetSetToDefaultListener(withListener ? &listener : nullptr);
    for (const auto& c : cases) {
      adapter->BeginMultiUpdate();
      adapter->AddSource(Param<IFloatValue>(3, "scale"), c.First);
      adapter->AddSource(Param<IFloatValue>(4, "scale"), c.Second);
      adapter->EndMultiUpdate();
      TAnimationSubjectState expected = c.Flags;
      if (withListener) expected.Include(ssCanSetToDefault);
      EXPECT_EQ(TAnimationSubjectState::FromWord(control.State.Word() & kFlags.Word()), expected)
          << c.First << "/" << c.Second << " " << withListener;
    }
  }
  // The last pass of the loop left the listener set, so this call reaches it; after it is set to
  // null the same call does nothing and the count stays 1.
  Scalar(adapter).SetToDefault();
  EXPECT_EQ(listener.Calls, 1);
  adapter->SetSetToDefaultListener(nullptr);
  Scalar(adapter).SetToDefault();
  EXPECT_EQ(listener.Calls, 1);
}

TEST_F(AnimationAdapters, ASourceThatFailsStillClosesTheDocumentsAndTheControllersUpdate) {
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationFloatAdapter> adapter = CreateFloatAdapter(control, nullptr);
  // The refusing wrapper around layer 1 sits between two ordinary sources, so the failure comes
  // after one source has been written.
  auto refusing = MakeInterfaced<test::TRefusingFloat>(Param<IInterface>(1, "scale"));
  adapter->BeginMultiUpdate();
  adapter->AddSource(Param<IFloatValue>(0, "scale"), 0);
  adapter->AddSource(refusing, 0);
  adapter->AddSource(Param<IFloatValue>(2, "scale"), 0);
  adapter->EndMultiUpdate();

  EXPECT_THROW(Scalar(adapter).SetText("7"), std::runtime_error);
  EXPECT_FALSE(Fractal().Updating());
  // There is no rollback: layer 0 was written before the exception and keeps "7", and this partial
  // edit still counts as one step.
  EXPECT_EQ(Scale(0), "7");
  EXPECT_EQ(Steps().size(), 1u);
  refusing->Refuse = false;
  // With the refusal off the wrapper passes the text on to layer 1. A separate step shows that the
  // failed edit had closed its update.
  Scalar(adapter).SetText("8");
  EXPECT_EQ(Steps().size(), 1u);
  EXPECT_EQ(Scale(1), "8");

  refusing->Refuse = true;
  EXPECT_THROW(Scalar(adapter).SetIsKeyFrame(true), std::runtime_error);
  EXPECT_FALSE(Fractal().AnimationController().IsChanging());
  // The controller takes the next key change as a step of its own.
  Steps();
  refusing->Refuse = false;
  Scalar(adapter).SetIsKeyFrame(true);
  EXPECT_EQ(Steps(), Strings{"Key Change"});
}

TEST_F(AnimationAdapters, TheColourEyedropperShowsTheTrackedColourAndWritesItOpaqueToEverySource) {
  test::TRecordingColorControl control;
  TInterfacePtr<IAnimationColorAdapter> adapter = CreateColorAdapter(control, nullptr);
  adapter->BeginMultiUpdate();
  for (int layer : {1, 2}) adapter->AddSource(Param<IColorValue>(layer, "tint"), 0);
  adapter->EndMultiUpdate();
  auto& subject = dynamic_cast<IAnimationColorSubject&>(*adapter);
  EXPECT_TRUE(control.State.Contains(ssAmbiguous));
  EXPECT_EQ(control.Opacity, 255);

  // While the mode runs, tracking changes only what the control shows. The sources are written by
  // the click, which also ends the mode.
  subject.StartEyedropper();
  EXPECT_TRUE(control.Eyedropping);
  Eyedropper().Process(TColor{0x123456}, TEyedropProcessAction::epTrack);
  EXPECT_EQ(control.Color, TColor{0x123456});
  EXPECT_EQ(control.Opacity, 255);
  EXPECT_FALSE(control.State.Contains(ssAmbiguous));
  subject.SetColor(0xFFFFFF, 10);  // ignored while the mode runs
  EXPECT_TRUE(Steps().empty());

  Eyedropper().Process(TColor{0x654321}, TEyedropProcessAction::epClick);
  EXPECT_FALSE(control.Eyedropping);
  // The picked colour is stored with opacity 255 in both sources; layer 3 is not a source and
  // keeps its colour.
  for (int layer : {1, 2}) EXPECT_EQ(Tint(layer).Value(), ColorToRGBA(0x654321, 255).Value()) << layer;
  EXPECT_EQ(Tint(3).Value(), 0xFFFFFFFFu);
  EXPECT_EQ(Steps().size(), 1u);
  // The mode has ended: edits reach the sources again, with their opacity.
  subject.SetColor(0x000000, 128);
  EXPECT_EQ(Tint(1).Value(), ColorToRGBA(0, 128).Value());
}

TEST_F(AnimationAdapters, DuringTheEyedropperTheControlShowsTheTrackedValueAndAClickWritesItToEverySource) {
  test::TRecordingScalarControl control;
  TInterfacePtr<IAnimationFloatAdapter> adapter = ScaleAdapter(control, {0, 1, 3});
  auto& eyedrop = dynamic_cast<IAnimationEyedropSubject&>(*adapter);
  eyedrop.StartEyedropper();
  EXPECT_EQ(control.Mode, TControlEyedropMode::ceEyedropper);
  EXPECT_EQ(Eyedropper().Status(), TEyedropStatus::eyScalar);
  TComplexValue picked;
  // A scalar adapter uses the real part, "0.25", and ignores the imaginary "9".
  picked.SetValue("0.25", "9");
  Eyedropper().Process(picked, TEyedropProcessAction::epTrack);
  EXPECT_EQ(control.Text, "0.25");
  EXPECT_FALSE(control.State.Contains(ssAmbiguous));
  // An ordinary edit has no effect while the mode runs, so layer 0 still holds "0.5".
  Scalar(adapter).SetText("5");
  EXPECT_EQ(Scale(0), "0.5");

  Eyedropper().Process(picked, TEyedropProcessAction::epClick);
  EXPECT_EQ(control.Mode, TControlEyedropMode::ceOff);
  for (int layer : {0, 1, 3}) EXPECT_EQ(Scale(layer), "0.25") << layer;
  EXPECT_EQ(Scale(2), "0.5");
  EXPECT_EQ(Steps().size(), 1u);
}

TEST_F(AnimationAdapters, ExploreThroughAComplexAdapterEndsWithoutWritingWhenNewSourcesArrive) {
  test::TRecordingComplexControl real;
  test::TRecordingComplexControl imag;
  TInterfacePtr<IAnimationComplexAdapter> adapter = CreateComplexAdapter(real, imag, nullptr, nullptr);
  adapter->BeginMultiUpdate();
  for (int layer : {0, 2}) adapter->AddSource(Param<IComplexValue>(layer, "seed"), 0);
  adapter->EndMultiUpdate();
  // Each part has its own state: the real parts agree and are shown, while the imaginary parts
  // differ.
  EXPECT_EQ(real.RealText, "1");
  EXPECT_TRUE(imag.State.Contains(ssAmbiguous));

  dynamic_cast<IAnimationEyedropSubject&>(*adapter).StartExplore();
  EXPECT_EQ(Eyedropper().Status(), TEyedropStatus::eyExploreComplex);
  EXPECT_EQ(imag.Mode, TControlEyedropMode::ceExplore);
  TComplexValue picked;
  picked.SetValue("-1", "0.5");
  Eyedropper().Process(picked, TEyedropProcessAction::epTrack);
  EXPECT_EQ(real.RealText, "-1");
  EXPECT_EQ(imag.ImagText, "0.5");

  // New sources end the mode as a cancel. Both controls go back from the tracked -1 and 0.5 to the
  // values of layer 1, and no layer is written.
  adapter->AddSource(Param<IComplexValue>(1, "seed"), 0);
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_EQ(real.Mode, TControlEyedropMode::ceOff);
  EXPECT_EQ(real.RealText, "1");
  EXPECT_EQ(imag.ImagText, "2");
  EXPECT_EQ(Param<IComplexValue>(0, "seed")->RealValue(), "1");
  EXPECT_TRUE(Steps().empty());
}

TEST_F(AnimationAdapters, AnAdapterDestroyedDuringAModeIgnoresTheLateCallbacks) {
  TComplexValue picked;
  picked.SetValue("3", "0");
  {
    test::TRecordingScalarControl control;
    TInterfacePtr<IAnimationOrdinalAdapter> adapter = CreateOrdinalAdapter(control, nullptr);
    adapter->AddSource(Param<IOrdinalValue>(0, "count"), 0, 0);
    dynamic_cast<IAnimationEyedropSubject&>(*adapter).StartEyedropper();
    // The control holds a reference to the adapter as its subject. Giving it up here lets the end
    // of the block destroy the adapter, which ends the mode.
    control.Subject.reset();
  }
  EXPECT_FALSE(Eyedropper().Active());
  Eyedropper().Process(picked, TEyedropProcessAction::epClick);
  EXPECT_EQ(Count(0), 2);

  // The eyedropper may outlive the adapter while the mode runs: the callbacks then reach nothing.
  test::TRecordingScalarControl control;
  {
    TInterfacePtr<IAnimationOrdinalAdapter> adapter = CreateOrdinalAdapter(control, nullptr);
    adapter->AddSource(Param<IOrdinalValue>(0, "count"), 0, 0);
    dynamic_cast<IAnimationEyedropSubject&>(*adapter).StartEyedropper();
  }
  // The local pointer is gone, but the control's Subject still keeps the adapter alive, and with
  // it the mode. The reset below releases it.
  EXPECT_TRUE(Eyedropper().Active());
  control.Subject.reset();
  EXPECT_FALSE(Eyedropper().Active());
  Eyedropper().Process(picked, TEyedropProcessAction::epClick);
  EXPECT_EQ(Count(0), 2);
  EXPECT_TRUE(Steps().empty());
}

}  // namespace
}  // namespace zt
