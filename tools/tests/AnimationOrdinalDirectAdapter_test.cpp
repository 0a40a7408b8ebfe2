// The adapter over plain integers: values within its limits, ambiguity from differing values, never animatable,
// writes only through the owner's callback; and the groups that begin and end adapters together.

#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <vector>

#include "foundation/TextConversion.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/tests/support/RecordingControls.h"

namespace zt {
namespace {

using enum TAnimationSubjectStateFlag;

// An adapter over plain integers with the limits 0 to 19, together with a recording control, a
// label and a list of what the owner's callback received. Values go in between BeginMultiUpdate
// and EndMultiUpdate and show up in the control, while edits made through the control's subject
// reach only the callback. The adapter is the last member, so the objects it refers to are created
// before it and destroyed after it. The callback captures this, so a TDirectAdapter must stay
// where it was created.
struct TDirectAdapter {
  test::TRecordingScalarControl Control;
  std::unique_ptr<QLabel> Label = std::make_unique<QLabel>("&Merge:");
  std::vector<std::int32_t> Written;
  TInterfacePtr<IAnimationOrdinalDirectAdapter> Adapter = CreateOrdinalDirectAdapter(
      Control, Label.get(), [this](IAnimationOrdinalDirectAdapter&, std::int32_t value) { Written.push_back(value); },
      0, 19);

  // An empty list is valid and leaves the adapter without values, which disables the control.
  void Feed(std::initializer_list<std::int32_t> values) {
    Adapter->BeginMultiUpdate();
    for (std::int32_t value : values) Adapter->AddValue(value);
    Adapter->EndMultiUpdate();
  }
};

TEST(AnimationOrdinalDirectAdapter, ShowsTheCommonValueOrNothingAndIsNeverAnimatable) {
  TDirectAdapter t;
  // Bound at creation, disabled until values arrive.
  EXPECT_EQ(t.Control.BindCount, 1);
  EXPECT_EQ(t.Control.State, TAnimationSubjectState{});

  struct TCase {
    std::initializer_list<std::int32_t> Values;
    TAnimationSubjectState State;
    std::string Text;
    bool LabelEnabled;
  };
  // Differing values are marked ambiguous but still show the first one: 7 and 3 give "7". The
  // label is enabled together with the control.
  const TCase cases[] = {
      {{}, {}, "", false},
      {{7}, {ssEnabled}, "7", true},
      {{7, 7, 7}, {ssEnabled}, "7", true},
      {{7, 3}, {ssEnabled, ssAmbiguous}, "7", true},
      {{0, 0, 4}, {ssEnabled, ssAmbiguous}, "0", true},
  };
  for (const TCase& c : cases) {
    t.Feed(c.Values);
    EXPECT_EQ(t.Control.State, c.State) << c.Text;
    EXPECT_EQ(t.Control.Text, c.Text);
    EXPECT_EQ(t.Label->isEnabled(), c.LabelEnabled) << c.Text;
  }
  // Key operations and reset do nothing; no key at any frame.
  t.Control.Subject->SetIsKeyFrame(true);
  t.Control.Subject->GoToNextKey();
  t.Control.Subject->SetToDefault();
  EXPECT_FALSE(t.Control.Subject->GetIsKeyFrame());
  EXPECT_TRUE(t.Written.empty());
}

TEST(AnimationOrdinalDirectAdapter, ALoneValueReplacesTheOthersAndWritesGoOnlyToTheCallback) {
  TDirectAdapter t;
  t.Feed({2, 5});
  // Outside a bracket a single value forms a whole new set, so 2 and 5 are gone and the ambiguity
  // with them.
  t.Adapter->AddValue(9);
  EXPECT_EQ(t.Control.State, TAnimationSubjectState{ssEnabled});
  EXPECT_EQ(t.Control.Text, "9");

  IAnimationScalarSubject& subject = *t.Control.Subject;
  // Both limits are included, and a leading blank is accepted.
  for (const char* valid : {"0", "19", " 12"}) EXPECT_TRUE(subject.IsValidText(valid)) << valid;
  for (const char* invalid : {"-1", "20", "", "1.5", "x"}) EXPECT_FALSE(subject.IsValidText(invalid)) << invalid;
  subject.SetText("12");
  EXPECT_EQ(t.Written, std::vector<std::int32_t>{12});
  // The value shown stays until the owner hands over new values.
  EXPECT_EQ(t.Control.Text, "9");
  // The conversion fails before the callback is reached, so the list still has its one entry.
  EXPECT_THROW(subject.SetText("twelve"), EConvertError);
  EXPECT_EQ(t.Written.size(), 1u);
}

TEST(AnimationAdapterGroup, BeginsAndEndsItsAdaptersTogetherAndTheFactoriesFillTheCurrentGroup) {
  // The new group also becomes the current one, and adapters created from here on join it until
  // another is set.
  TInterfacePtr<IAnimationAdapterGroup> group = BeginAdapterGroup();
  EXPECT_EQ(CurrentAdapterGroup(), group);
  TDirectAdapter first;
  TDirectAdapter second;
  // Without a current group the next adapter belongs to none.
  SetCurrentAdapterGroup(nullptr);
  TDirectAdapter outside;

  group->BeginMultiUpdate();
  first.Adapter->AddValue(1);
  second.Adapter->AddValue(2);
  outside.Adapter->AddValue(3);  // not in the group: brackets itself
  // Still only the binding from creation: inside the open group a value is stored and the control
  // is not touched until EndMultiUpdate. The outside adapter has bound a second time already.
  EXPECT_EQ(first.Control.BindCount, 1);
  EXPECT_EQ(outside.Control.BindCount, 2);
  group->EndMultiUpdate();
  EXPECT_EQ(first.Control.Text, "1");
  EXPECT_EQ(second.Control.Text, "2");

  group->Remove(second.Adapter.get());
  // A bracket without values clears the adapters still in the group. The second one was removed
  // and keeps its "2".
  group->BeginMultiUpdate();
  group->EndMultiUpdate();
  EXPECT_EQ(first.Control.Text, "");
  EXPECT_EQ(second.Control.Text, "2");
}

}  // namespace
}  // namespace zt
