#include "values/Animation.h"

#include <algorithm>
#include <typeinfo>

#include "values/AnimatedObject.h"

namespace zt {

// ---- TAnimationOwner ----

TAnimationOwner::~TAnimationOwner() {
  // A value leaving the document unregisters itself through this owner, which forwards it up the tree.
  const std::vector<IAnimatedRange*> objects = std::move(FObjects);
  // Orphan leads back into RemoveObject, which erases from FObjects; the loop therefore walks the
  // moved-out list, and the search in the emptied one finds nothing.
  FObjects.clear();
  for (IAnimatedRange* obj : objects)
    if (auto* value = dynamic_cast<TAnimatedObject*>(obj)) value->Orphan();
}

void TAnimationOwner::AddObject(IAnimatedRange* obj) {
  // The object is listed twice: further up for ranges and key operations, and here so that the
  // destructor can find the values to orphan.
  FOwner->AddObject(obj);
  FObjects.push_back(obj);
}

void TAnimationOwner::RemoveObject(IAnimatedRange* obj) {
  auto it = std::find(FObjects.begin(), FObjects.end(), obj);
  if (it != FObjects.end()) FObjects.erase(it);
  // Passed on even when the object was not in the own list, as happens while the destructor runs.
  FOwner->RemoveObject(obj);
}

// ---- TAnimationContainer ----

TAnimationContainer::TAnimationContainer(IAnimationController* controller) : FController(controller) {}

// Takes over the controller of the owner, which must therefore not be null.
TAnimationContainer::TAnimationContainer(TAnimationContainer* owner) : FController(owner->Controller()) {
  SetOwner(owner);
}

TAnimationContainer::~TAnimationContainer() {
  // Comes first so that the parent drops this node while it is still intact, and later range
  // changes no longer climb to it.
  SetOwner(nullptr);
  // Nothing that goes from here on reaches back into this node: child containers stay alive without an owner,
  // and values still held elsewhere (an editing control's adapter) leave the document.
  const std::vector<IAnimatedRange*> children = std::move(FObjects);
  FObjects.clear();
  // Makes AddObject and RemoveObject return at once when an orphaned value unregisters during the
  // loop below.
  FHasObjects = false;
  for (IAnimatedRange* child : children) {
    if (auto* container = dynamic_cast<TAnimationContainer*>(child))
      container->FOwner = nullptr;
    else if (auto* value = dynamic_cast<TAnimatedObject*>(child))
      value->Orphan();
  }
}

void TAnimationContainer::SetOwner(TAnimationContainer* value) {
  if (value == FOwner) return;
  // Leaves the old owner before joining the new one, so both recompute their range and the node is
  // never listed in two places.
  if (FOwner) FOwner->RemoveObject(this);
  FOwner = value;
  if (FOwner) FOwner->AddObject(this);
}

void TAnimationContainer::AddObject(IAnimatedRange* obj) {
  if (!FHasObjects) return;
  FObjects.push_back(obj);
  InvalidateRange();
}

void TAnimationContainer::RemoveObject(IAnimatedRange* obj) {
  if (!FHasObjects) return;
  auto it = std::find(FObjects.begin(), FObjects.end(), obj);
  if (it != FObjects.end()) FObjects.erase(it);
  InvalidateRange();
}

void TAnimationContainer::InvalidateRange() {
  // Clears the flag on the whole path to the root, since each ancestor's range includes this one.
  FIsRangeValid = false;
  if (FOwner) FOwner->InvalidateRange();
}

void TAnimationContainer::ClearKeys() {
  // Indexed, with the size read again each round, so a list that changes during the calls leaves
  // no stale iterator.
  for (std::size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->ClearKeys();
}

void TAnimationContainer::ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) {
  for (std::size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->ScaleKeys(curBegin, curEnd, newBegin, newEnd);
}

int TAnimationContainer::GetBeginFrame() {
  UpdateRange();
  return FBeginFrame;
}

int TAnimationContainer::GetEndFrame() {
  UpdateRange();
  return FEndFrame;
}

void TAnimationContainer::UpdateRange() {
  if (FIsRangeValid) return;
  // Begin 1 with end 0 stands for an empty range and remains when no child has a range to add.
  int begin = 1, end = 0;
  bool first = true;
  for (IAnimatedRange* child : FObjects) {
    const int b = child->GetBeginFrame();
    const int e = child->GetEndFrame();
    // Empty children are left out, else their begin of 1 would widen the result: 5 to 10, an empty
    // child and 20 to 30 give 5 to 30.
    if (e < b) continue;
    // The first range replaces the starting values, because a minimum taken with the initial 1
    // would pull the begin down.
    if (first) {
      begin = b;
      end = e;
      first = false;
    } else {
      begin = std::min(begin, b);
      end = std::max(end, e);
    }
  }
  FBeginFrame = begin;
  FEndFrame = end;
  FIsRangeValid = true;
}

namespace {

// Constant answers; every other operation does nothing.
class TDummyAnimationController final : public TInterfacedObject, public IAnimationController {
 public:
  static constexpr int kFrameCount = 100;
  // Serves as the number of positions per frame in the two conversions below.
  static constexpr int kFrameRate = 160;

  void AddGlobalKey(int) override {}
  void AddObject(IAnimatedObject*) override {}
  void BeginUpdate() override {}
  void EndUpdate(const std::string&) override {}
  // Frames count from 1 and positions from 0: frame 3 lies at 320, and the positions 320 to 479
  // all convert back to frame 3.
  int FrameToPosition(int frame) override { return (frame - 1) * kFrameRate; }
  int FrameCount() override { return kFrameCount; }
  int FrameIndex() override { return 1; }
  int FrameRate() override { return kFrameRate; }
  bool IsChanging() override { return false; }
  bool IsRecording() override { return false; }
  void KeyChanged() override {}
  int PositionToFrame(int position) override { return position / kFrameRate + 1; }
  void RemoveGlobalKey(int) override {}
  void RemoveObject(IAnimatedObject*) override {}
  void ResumeKeyChanges() override {}
  void ResumeRecording() override {}
  void SetFrameIndex(int) override {}
  void SuspendKeyChanges() override {}
  void SuspendRecording() override {}
};

}  // namespace

IAnimationController* DummyAnimationController() {
  // One reference held until the program ends.
  static const TInterfacePtr<IAnimationController> controller(new TDummyAnimationController);
  return controller.get();
}

namespace {

// One instance can serve all orphaned values because it keeps no state; late calls to it do
// nothing.
class TStandByAnimationOwner final : public TOwnedObject, public IAnimationOwner {
 public:
  void AddObject(IAnimatedRange*) override {}
  IAnimationController* Controller() override { return DummyAnimationController(); }
  void InvalidateRange() override {}
  void RemoveObject(IAnimatedRange*) override {}
  void ValueChanging(IInterface*) override {}
  void ValueChanged(IInterface*) override {}
};

}  // namespace

IAnimationOwner* StandByAnimationOwner() {
  static TStandByAnimationOwner owner;
  return &owner;
}

std::string GetAnimatedValueText(IInterface* obj) {
  // The object must not be null. The cast to a reference raises std::bad_cast for an object that
  // is not animated, where a pointer cast would give null.
  return dynamic_cast<IAnimatedObject&>(*obj).Text();
}

void SetAnimatedValueText(IInterface* obj, const std::string& text) {
  // Errors of the value type reach the caller, such as a text that an ordinal cannot read.
  dynamic_cast<IAnimatedObject&>(*obj).SetText(text);
}

}  // namespace zt
