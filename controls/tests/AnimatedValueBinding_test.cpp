// An animated edit bound, through a small subject, to an animated value of a document: the path the tool
// windows' adapters will take.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/animation/AnimationEdit.h"
#include "controls/tests/EditTestSupport.h"
#include "values/AnimatedFloat.h"
#include "values/AnimationController.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using enum TAnimationSubjectStateFlag;

// The subject of one animated float, binding its edit again after every change as the adapters do. The value's
// key flags 1, 2, 4 and 8 become ssAnimated, ssRecording, ssCanGoToPreviousKey and ssCanGoToNextKey.
class TAnimatedFloatSubject : public TInterfacedObject, public IAnimationScalarSubject {
 public:
  TAnimatedFloatSubject(TInterfacePtr<TAnimatedFloat> value, TAnimationEdit& edit)
      : FValue(std::move(value)), FEdit(edit) {}

  bool GetIsKeyFrame() override { return FValue->IsKeyAtFrame(); }
  TAnimationSubjectState GetState() override {
    TAnimationSubjectState state = {ssEnabled, ssAnimatable};
    const int flags = FValue->State();
    for (auto [bit, flag] : {std::pair{1, ssAnimated}, std::pair{2, ssRecording}, std::pair{4, ssCanGoToPreviousKey},
                             std::pair{8, ssCanGoToNextKey}})
      if ((flags & bit) != 0) state.Include(flag);
    return state;
  }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetIsKeyFrame(bool value) override {
    FValue->SetIsKeyAtFrame(value);
    Rebind();
  }
  void SetToDefault() override {}
  void GetText(std::string& text) override { text = FValue->Value(); }
  bool IsValidText(const std::string& text) override { return FValue->IsValidValue(text); }
  void SetText(const std::string& text) override {
    FValue->SetValue(text);
    Rebind();
  }

 private:
  void Rebind() { FEdit.SetSubject(TInterfacePtr<IAnimationScalarSubject>(this)); }

  TInterfacePtr<TAnimatedFloat> FValue;
  TAnimationEdit& FEdit;
};

TEST(AnimatedValueBinding, CtrlShiftKKeysTheDocumentsValue) {
  testing::TTestDocument document;
  const TInterfacePtr<TAnimatedFloat> value = TAnimatedFloat::Create(&document, "1.5", 0, 0, {});
  testing::TActiveWindow window;
  TAnimationEdit& edit = window.Add(new TAnimationEdit);
  edit.SetSubject(MakeInterfaced<TAnimatedFloatSubject>(value, edit));
  window.Activate(edit);
  document.ClearRecords();

  QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(value->KeyCount(), 1);
  EXPECT_EQ(value->Key(0)->Frame(), 1);
  ASSERT_EQ(document.Updates.size(), 1u);
  EXPECT_EQ(document.Updates[0].Description, kHistoryKeyChange);
  EXPECT_TRUE(document.Updates[0].NewStep);
  EXPECT_EQ(edit.Indicator().State(), TAnimationIndicatorState::isKeyFrame);
  EXPECT_EQ(edit.text(), "1.5");

  QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(value->KeyCount(), 0);
  EXPECT_EQ(edit.Indicator().State(), TAnimationIndicatorState::isOff);
  edit.SetSubject(nullptr);
}

}  // namespace
}  // namespace zt
