/*
 * Checks the key mechanics shared by animated values, using an integer value so that the results
 * are plain numbers. The fixture holds a document and one value created in it; tests set keys
 * through a text or by recording, move the document's frame and read back values, key frames and
 * key positions. They also cover scaling, key identity, update brackets, curve pairs and the
 * search for neighbouring keys. A frame is position / 160 + 1, so 1600 is frame 11.
 */
#include "values/AnimatedObject.h"

#include <gtest/gtest.h>

#include "foundation/tests/support/FreedBlockReuse.h"
#include "values/AnimatedOrdinal.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

// An integer value in a document; ints show the key mechanics without any text conversion.
class AnimatedObjectTest : public ::testing::Test {
 protected:
  TAnimationController& Time() { return doc.Time(); }
  // Leaves the document at the given frame, which decides what a following SetValue or DeleteKey
  // acts on.
  int ValueAt(int frame) {
    Time().SetFrameIndex(frame);
    return value->Value();
  }
  std::vector<int> KeyFrames() {
    std::vector<int> frames;
    for (int i = 0; i < value->KeyCount(); ++i) frames.push_back(value->Key(i)->Frame());
    return frames;
  }
  std::vector<int> KeyValues() {
    std::vector<int> values;
    for (int i = 0; i < value->KeyCount(); ++i)
      values.push_back(dynamic_cast<IOrdinalValue*>(value->Key(i))->Value());
    return values;
  }

  // Must be declared before the value: it is then built first and destroyed last, and the value is
  // created with its address.
  TTestDocument doc;
  TInterfacePtr<TAnimatedOrdinal> value = TAnimatedOrdinal::Create(&doc, 10, -1000, 1000);
};

// Begin 1 and end 0 form an empty range, which is how a value without keys reports its extent.
TEST_F(AnimatedObjectTest, WithoutKeysTheStaticValueHoldsEverywhere) {
  EXPECT_EQ(value->GetBeginFrame(), 1);
  EXPECT_EQ(value->GetEndFrame(), 0);
  EXPECT_EQ(ValueAt(50), 10);
  value->SetValue(20);
  EXPECT_EQ(ValueAt(1), 20);
  EXPECT_EQ(value->KeyCount(), 0);
}

// With no keys yet, a change at frame 1 has no earlier value to preserve, so no key is made.
TEST_F(AnimatedObjectTest, RecordingAtTheFirstFrameChangesTheStaticValue) {
  Time().SetAnimating(true);
  value->SetValue(30);
  EXPECT_EQ(value->KeyCount(), 0);
  EXPECT_EQ(value->Value(), 30);
}

// Without the extra key at frame 1 the new value would hold from the start and the old 10 would be
// lost.
TEST_F(AnimatedObjectTest, RecordingLaterKeepsTheOldValueAtTheStart) {
  Time().SetAnimating(true);
  Time().SetFrameIndex(5);
  value->SetValue(50);
  EXPECT_EQ(KeyFrames(), (std::vector<int>{1, 5}));
  EXPECT_EQ(KeyValues(), (std::vector<int>{10, 50}));
  EXPECT_TRUE(value->IsKeyAtFrame());
  EXPECT_EQ(value->GetBeginFrame(), 1);
  EXPECT_EQ(value->GetEndFrame(), 5);
  // With keys, recording at frame 1 sets the key there.
  Time().SetFrameIndex(1);
  value->SetValue(0);
  EXPECT_EQ(KeyValues(), (std::vector<int>{0, 50}));
}

// The value at frame 6 goes from 50 to 53, so both keys move by 3 and the curve keeps its shape.
TEST_F(AnimatedObjectTest, SettingWithoutRecordingMovesAllKeys) {
  value->SetText("0@#0LL100@#1600");
  EXPECT_EQ(ValueAt(6), 50);
  value->SetValue(53);
  EXPECT_EQ(KeyValues(), (std::vector<int>{3, 103}));
  EXPECT_EQ(value->Value(), 53);
}

TEST_F(AnimatedObjectTest, LinearAndSteppedSegments) {
  value->SetText("0@#0LL100@#1600");
  EXPECT_EQ(ValueAt(6), 50) << "the middle of a linear segment is the mean";
  EXPECT_EQ(ValueAt(2), 10);
  EXPECT_EQ(ValueAt(11), 100);
  EXPECT_EQ(ValueAt(40), 100) << "after the last key";
  value->SetText("0@#0NN100@#1600");
  EXPECT_EQ(ValueAt(10), 0) << "a stepped segment holds up to the frame before the next key";
  EXPECT_EQ(ValueAt(11), 100);
}

// The keys are at frames 1, 11 and 21. A straight line would give 90 at frame 10, so a value above
// 95 shows the curve flattening towards the peak.
TEST_F(AnimatedObjectTest, ASmoothKeyAtAPeakHasZeroSlope) {
  value->SetText("0@#0SS100@#1600SS0@#3200");
  const int before = ValueAt(10), after = ValueAt(12);
  EXPECT_EQ(before, after);
  EXPECT_GT(before, 95);
  EXPECT_LT(before, 100);
  // Through a monotonic run the middle key keeps a slope.
  value->SetText("0@#0SS100@#1600SS200@#3200");
  // The two sides mirror each other around 100, and the bound of 95 rules out a flat middle key,
  // which would hold frame 10 above it as at the peak.
  EXPECT_EQ(ValueAt(10) + ValueAt(12), 200);
  EXPECT_LT(ValueAt(10), 95);
}

// Mapping 0..4800 onto 0..9600 doubles the positions. With equal current bounds there is no length
// to scale by: the keys shift by 260 - 100 = 160 and the last argument is not used.
TEST_F(AnimatedObjectTest, ScalingKeyPositions) {
  value->SetText("1@#0LL2@#2400LL3@#4800");
  value->ScaleKeyPositions(0, 4800, 0, 9600);
  std::vector<int> positions;
  for (int i = 0; i < value->KeyCount(); ++i) positions.push_back(value->Key(i)->Position());
  EXPECT_EQ(positions, (std::vector<int>{0, 4800, 9600}));
  // Equal current bounds shift the keys.
  value->ScaleKeyPositions(100, 100, 260, 9999);
  positions.clear();
  for (int i = 0; i < value->KeyCount(); ++i) positions.push_back(value->Key(i)->Position());
  EXPECT_EQ(positions, (std::vector<int>{160, 4960, 9760}));
  // Halves of the multiply-then-divide round away from zero.
  value->SetText("1@#0LL2@#1");
  // 1 * 3 / 2 = 1.5 becomes 2.
  value->ScaleKeyPositions(0, 2, 0, 3);
  EXPECT_EQ(value->Key(1)->Position(), 2);
}

// The first key goes from frame 1 to 20, the second is deselected and stays at 2, and the third
// has no entry in the vector and goes from 3 to 22. The first key now lies behind the second, so
// the keys must be sorted again.
TEST_F(AnimatedObjectTest, ScalingOnlySelectedKeysAndResorting) {
  value->SetText("1@#0LL2@#160LL3@#320");
  // Frames 1..3 onto 5..7 for the first key only; keys beyond the selection count as selected.
  value->ScaleKeys(1, 3, 20, 22, std::vector<bool>{true, false});
  EXPECT_EQ(KeyFrames(), (std::vector<int>{2, 20, 22}));
  EXPECT_EQ(KeyValues(), (std::vector<int>{2, 1, 3}));
  // Stored indices must be renewed after sorting, or a key would name another key's place.
  for (int i = 0; i < value->KeyCount(); ++i) EXPECT_EQ(value->GetInternalKey(i)->Index(), i);
}

// Serials identify keys where an index or an address cannot: sorting changes indices, and a freed
// address can be used again.
TEST_F(AnimatedObjectTest, AKeyKeepsItsSerialAndNoOtherKeyGetsIt) {
  value->SetText("1@#0LL2@#160LL3@#320");
  std::vector<std::uint64_t> serials;
  for (int i = 0; i < value->KeyCount(); ++i) serials.push_back(value->Key(i)->Serial());
  value->ScaleKeys(1, 3, 20, 22, std::vector<bool>{true, false});
  ASSERT_EQ(KeyValues(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(value->Key(0)->Serial(), serials[1]) << "the serial moves with the key";
  EXPECT_EQ(value->Key(1)->Serial(), serials[0]);
  EXPECT_EQ(value->Key(2)->Serial(), serials[2]);

  // A key made where a freed one was (same size, so the allocator hands back the same block) is another key.
  [[maybe_unused]] const auto freed = reinterpret_cast<std::uintptr_t>(value->Key(2));
  // Built while the key is still alive, since the pointer must not be used once DeleteKey has
  // freed it.
  const test::TFreedBlockReuse reuse(value->Key(2));
  value->DeleteKey(2);
  Time().SetFrameIndex(40);
  IAnimationKey* made = value->Key(value->InsertKey(40));
#ifndef ZT_SANITIZED_BUILD  // the sanitizer keeps freed blocks back
  // Confirms the premise: at a different address, the serial check below would say nothing about
  // reused memory.
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(made), freed) << "the new key did not take the freed memory";
#endif
  EXPECT_NE(made->Serial(), serials[2]);
  // Serials must differ between values too, not just among the keys of one.
  auto other = TAnimatedOrdinal::Create(&doc, 10, -1000, 1000);
  other->SetText("1@#0");
  for (const std::uint64_t serial : {serials[0], serials[1], serials[2], made->Serial()})
    EXPECT_NE(other->Key(0)->Serial(), serial);
}

// With the second key gone, the key at frame 1 gives 0 everywhere, and deleting it leaves 0 as the
// static value. ClearKeys instead starts from the interpolated 50 at frame 6.
TEST_F(AnimatedObjectTest, DeletingTheLastKeyKeepsTheCurrentValue) {
  value->SetText("0@#0LL100@#1600");
  Time().SetFrameIndex(6);
  value->DeleteKey(1);
  EXPECT_EQ(value->Value(), 0);
  value->DeleteKey(0);
  EXPECT_EQ(value->KeyCount(), 0);
  EXPECT_EQ(value->Value(), 0);
  value->SetText("0@#0LL100@#1600");
  value->ClearKeys();
  EXPECT_EQ(value->Value(), 50) << "clearing keeps the interpolated value as the static value";
  EXPECT_EQ(ValueAt(99), 50);
}

// Two moves inside the bracket give one Changed and one Updates entry, both held back until
// EndUpdate. The change names the value, not the moved key.
TEST_F(AnimatedObjectTest, AKeyChangeInABracketIsReportedOnce) {
  value->SetText("0@#0LL100@#1600");
  Time().SetFrameIndex(6);
  doc.ClearRecords();
  value->BeginUpdate();
  value->Key(0)->SetPosition(160);
  value->Key(1)->SetPosition(2400);
  EXPECT_TRUE(doc.Changed.empty());
  EXPECT_TRUE(doc.Updates.empty());
  value->EndUpdate();
  EXPECT_EQ(doc.Changed.size(), 1u);
  ASSERT_EQ(doc.Updates.size(), 1u);
  EXPECT_EQ(doc.Updates[0].Mode, chAddAlways);
  EXPECT_EQ(doc.Changed[0], static_cast<IInterface*>(value.get()));
}

// A stepped side makes the facing side stepped, and leaving step on one side takes the other
// along. Linear and smooth can be mixed, so the last call leaves the first key's right side
// linear.
TEST_F(AnimatedObjectTest, CurvesOfASegmentStayBothSteppedOrBothNot) {
  value->SetText("1@#0SS2@#160");
  IAnimationKey* first = value->Key(0);
  IAnimationKey* second = value->Key(1);
  second->SetLeftCurve(acStep);
  EXPECT_EQ(first->RightCurve(), acStep);
  first->SetRightCurve(acLinear);
  EXPECT_EQ(second->LeftCurve(), acLinear);
  second->SetLeftCurve(acSmooth);
  EXPECT_EQ(first->RightCurve(), acLinear) << "linear on one side, smooth on the other";
  EXPECT_EQ(value->Text(), "1@#0LS2@#160");
}

// In the state, 1 means there are keys, 2 that recording is on, 4 that a key lies before the
// current frame and 8 that one lies after it. A key on the current frame counts as neither: at
// frame 2 the next key is at 6 and there is no previous one.
TEST_F(AnimatedObjectTest, KeysAroundTheCurrentFrame) {
  value->SetText("1@#160LL2@#800LL3@#1600");  // frames 2, 6, 11
  struct Case {
    int frame, state;
    int next, previous;  // frames of FindKey(0) and FindKey(1), 0 when none
  };
  const Case cases[] = {{1, 1 | 8, 2, 0}, {2, 1 | 8, 6, 0}, {4, 1 | 4 | 8, 6, 2}, {11, 1 | 4, 0, 6}, {20, 1 | 4, 0, 11}};
  for (const Case& c : cases) {
    Time().SetFrameIndex(c.frame);
    EXPECT_EQ(value->State(), c.state) << c.frame;
    IAnimationKey* next = value->FindKey(0);
    IAnimationKey* previous = value->FindKey(1);
    EXPECT_EQ(next ? next->Frame() : 0, c.next) << c.frame;
    EXPECT_EQ(previous ? previous->Frame() : 0, c.previous) << c.frame;
  }
  Time().SetAnimating(true);
  EXPECT_EQ(value->State(), 1 | 4 | 2);
  Time().SetFrameIndex(6);
  EXPECT_TRUE(value->IsKeyAtFrame());
  // The result is the index of the new key in frame order, here between frames 2 and 6.
  EXPECT_EQ(value->InsertKey(4), 1);
  EXPECT_EQ(KeyFrames(), (std::vector<int>{2, 4, 6, 11}));
}

// SetFrame(4) gives position (4 - 1) * 160 = 480. Once the key has moved on to frame 5, setting
// the flag inserts a third key at frame 4, and clearing it deletes that key again.
TEST_F(AnimatedObjectTest, MovingAKeyOntoTheCurrentFrameMakesItCurrent) {
  value->SetText("1@#160LL2@#800");
  Time().SetFrameIndex(4);
  EXPECT_FALSE(value->IsKeyAtFrame());
  value->Key(1)->SetFrame(4);
  EXPECT_TRUE(value->IsKeyAtFrame());
  EXPECT_EQ(value->Key(1)->Position(), 480);
  value->Key(1)->SetFrame(5);
  EXPECT_FALSE(value->IsKeyAtFrame());
  value->SetIsKeyAtFrame(true);
  EXPECT_EQ(value->KeyCount(), 3);
  value->SetIsKeyAtFrame(false);
  EXPECT_EQ(value->KeyCount(), 2);
}

}  // namespace
}  // namespace zt
