/*
 * Checks the tree of containers and owners between a document and its animated values. Keys set on
 * a value widen the frame range of the containers above it, up to the document, and scaling or
 * clearing keys runs down the same tree. Values are reference counted and may outlive the owner
 * they were created with. The later tests therefore destroy owners first and check that the values
 * left behind still work but no longer reach the document.
 */
#include "values/Animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "values/AnimatedOrdinal.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

// Puts a key with the given value on each frame.
void KeyAt(TAnimationController& time, IOrdinalValue& value, std::initializer_list<int> frames) {
  // The animated interface is reached by a cast from the ordinal one; on a reference, a failed
  // cast throws instead of giving null.
  auto& animated = dynamic_cast<IAnimatedObject&>(value);
  for (int frame : frames) {
    // A key is set at the current frame, so the frame must move first. The controller stays on the
    // last frame of the list afterwards.
    time.SetFrameIndex(frame);
    animated.SetIsKeyAtFrame(true);
  }
}

TEST(AnimationContainer, EmptyRangeWithoutKeyedChildren) {
  TTestDocument doc;
  // An empty range is written as 1 to 0, with the end before the beginning, so callers must not
  // take the begin frame alone as a sign of keys.
  EXPECT_EQ(doc.GetBeginFrame(), 1);
  EXPECT_EQ(doc.GetEndFrame(), 0);
  auto value = CreateAnimatedOrdinal(&doc, 0, 0, 10);
  TAnimationContainer layer(&doc);
  EXPECT_EQ(doc.GetBeginFrame(), 1);
  EXPECT_EQ(doc.GetEndFrame(), 0);
}

TEST(AnimationContainer, RangeSpansTheChildrenAndFollowsDeepChanges) {
  TTestDocument doc;
  TAnimationContainer layer(&doc);
  TAnimationContainer formula(&layer);
  auto a = CreateAnimatedOrdinal(&layer, 0, 0, 10);
  auto b = CreateAnimatedOrdinal(&formula, 0, 0, 10);
  KeyAt(doc.Time(), *a, {10, 20});
  // Reading the range here, before the deeper keys are added, makes a result that was kept and not
  // refreshed show up below.
  EXPECT_EQ(doc.GetBeginFrame(), 10);
  EXPECT_EQ(doc.GetEndFrame(), 20);
  // A key deep in the tree invalidates every container up to the root.
  KeyAt(doc.Time(), *b, {5, 30});
  EXPECT_EQ(formula.GetBeginFrame(), 5);
  EXPECT_EQ(doc.GetBeginFrame(), 5);
  EXPECT_EQ(doc.GetEndFrame(), 30);
  EXPECT_EQ(layer.GetEndFrame(), 30);
  doc.ClearKeys();
  EXPECT_EQ(doc.GetBeginFrame(), 1);
  EXPECT_EQ(doc.GetEndFrame(), 0);
}

TEST(AnimationContainer, ScalesEveryChild) {
  TTestDocument doc;
  TAnimationContainer layer(&doc);
  auto a = CreateAnimatedOrdinal(&layer, 0, 0, 10);
  KeyAt(doc.Time(), *a, {11, 21});
  // Frames 11 to 21 are stretched onto 1 to 41, so a distance of 10 frames becomes 40.
  doc.ScaleKeys(11, 21, 1, 41);
  EXPECT_EQ(doc.GetBeginFrame(), 1);
  EXPECT_EQ(doc.GetEndFrame(), 41);
}

TEST(AnimationContainer, MovingToAnotherOwner) {
  TTestDocument doc;
  TAnimationContainer first(&doc), second(&doc);
  TAnimationContainer child(&first);
  auto value = CreateAnimatedOrdinal(&child, 0, 0, 10);
  KeyAt(doc.Time(), *value, {7});
  EXPECT_EQ(first.GetEndFrame(), 7);
  child.SetOwner(&first);  // the same owner: nothing changes
  EXPECT_EQ(first.GetEndFrame(), 7);
  child.SetOwner(&second);
  // The old owner loses the range at once and is empty again, while the new one takes over the key
  // on frame 7.
  EXPECT_EQ(first.GetEndFrame(), 0);
  EXPECT_EQ(second.GetBeginFrame(), 7);
  EXPECT_EQ(child.Owner(), &second);
}

// A container that holds a value of its own, as layers and formulas do.
class TValueHolder : public TAnimationContainer {
 public:
  using TAnimationContainer::TAnimationContainer;
  // The value takes this container as its owner. Members are destroyed before the base class, so
  // the holder lets go of the value while its container part still exists.
  TInterfacePtr<IOrdinalValue> Value = CreateAnimatedOrdinal(this, 3, 0, 10);
};

TEST(AnimationContainer, DestroyingAContainerLeavesItsChildren) {
  TTestDocument doc;
  auto holder = std::make_unique<TValueHolder>(&doc);
  auto child = std::make_unique<TAnimationContainer>(holder.get());
  auto value = CreateAnimatedOrdinal(child.get(), 0, 0, 10);
  KeyAt(doc.Time(), *value, {8});
  KeyAt(doc.Time(), *holder->Value, {4});
  EXPECT_EQ(doc.GetBeginFrame(), 4);
  holder.reset();  // its own value goes with it; the child container stays
  EXPECT_EQ(doc.GetBeginFrame(), 1);
  EXPECT_EQ(doc.GetEndFrame(), 0);
  // The child loses its owner but keeps its own range: the key on frame 8 is still there, though
  // the document no longer sees it.
  EXPECT_EQ(child->Owner(), nullptr);
  EXPECT_EQ(child->GetEndFrame(), 8);
  value.reset();
  child.reset();
}

TEST(AnimationOwner, ForwardsToItsOwner) {
  TTestDocument doc;
  TAnimationOwner owner(&doc);
  EXPECT_EQ(owner.Controller(), doc.Controller());
  auto value = CreateAnimatedOrdinal(&owner, 0, 0, 10);
  KeyAt(doc.Time(), *value, {9});
  EXPECT_EQ(doc.GetEndFrame(), 9);
}

// An editing control may hold a value after its parameter, its layer or its whole document went: the value then
// belongs to no document, and editing or releasing it reaches nothing freed (the sanitizer build checks that).
TEST(AnimationOwner, AValueHeldBeyondItsOwnerLeavesTheDocument) {
  TTestDocument doc;
  auto owner = std::make_unique<TAnimationOwner>(&doc);
  auto value = CreateAnimatedOrdinal(owner.get(), 0, 0, 10);
  KeyAt(doc.Time(), *value, {5});
  ASSERT_NE(doc.Time().GlobalKeyAtFrame(5), nullptr);
  owner.reset();
  // Destroying the owner also takes the key out of the controller's count for frame 5; otherwise
  // the document would go on showing a key it no longer holds.
  EXPECT_EQ(doc.Time().GlobalKeyAtFrame(5), nullptr);
  EXPECT_EQ(doc.GetEndFrame(), 0);
  // Clears what the destruction itself may have recorded, so the empty lists below speak for the
  // two edits alone.
  doc.ClearRecords();
  value->SetValue(7);
  dynamic_cast<IAnimatedObject&>(*value).SetIsKeyAtFrame(true);
  EXPECT_EQ(value->Value(), 7);
  EXPECT_TRUE(doc.Changed.empty());
  EXPECT_TRUE(doc.Updates.empty());
  EXPECT_EQ(doc.GetEndFrame(), 0);
}

TEST(AnimationContainer, ValuesHeldBeyondTheirContainerAndDocumentReachNothingFreed) {
  auto doc = std::make_unique<TTestDocument>();
  auto holder = std::make_unique<TValueHolder>(doc.get());
  // A second reference keeps the holder's value alive after the holder has gone.
  TInterfacePtr<IOrdinalValue> own = holder->Value;
  auto direct = CreateAnimatedOrdinal(doc.get(), 1, 0, 10);
  KeyAt(doc->Time(), *own, {4});
  holder.reset();
  EXPECT_EQ(doc->Time().GlobalKeyAtFrame(4), nullptr);
  doc.reset();
  for (IOrdinalValue* value : {own.get(), direct.get()}) {
    value->SetValue(9);
    dynamic_cast<IAnimatedObject&>(*value).SetIsKeyAtFrame(true);
    EXPECT_EQ(value->Value(), 9);
  }
}

TEST(AnimatedValueTextFunctions, CastToTheAnimatedInterface) {
  TTestDocument doc;
  auto value = CreateAnimatedOrdinal(&doc, 4, 0, 10);
  EXPECT_EQ(GetAnimatedValueText(value.get()), "4");
  SetAnimatedValueText(value.get(), "6@#0LL8@#160");
  EXPECT_EQ(GetAnimatedValueText(value.get()), "6@#0LL8@#160");
  // An owner is accepted as an argument but is no animated value, so the cast inside the function
  // throws.
  TAnimationOwner notAValue(&doc);
  EXPECT_THROW(GetAnimatedValueText(&notAValue), std::bad_cast);
}

}  // namespace
}  // namespace zt
