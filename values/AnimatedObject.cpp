/*
 * Holds the keys of an animated value in order, finds those around a frame and reports changes to
 * the owner and the controller. Edits run inside BeginUpdate and EndUpdate: they only collect
 * flags in FUpdateState, and when the outermost bracket closes, DeliverNotifications recomputes
 * the value once and sends the fitting reports. A key counts as listed from its first SetIndex,
 * and from then on its frame is registered with the controller and must be moved or removed there
 * too. The static key stands in for the value while the list is empty and is never listed.
 */
#include "values/AnimatedObject.h"

#include <algorithm>
#include <atomic>

#include "foundation/ScopeExit.h"
#include "platform/MulDiv.h"
#include "values/AnimationCurve.h"

namespace zt {

// ---- TAnimationKey ----

namespace {
// Preview and render documents make keys on their own threads.
std::atomic<std::uint64_t> LastKeySerial{0};
}  // namespace

// Relaxed ordering is enough because the serials only have to be unique; the first one is 1.
// Capabilities is virtual, so keys may be made only after the owner is fully constructed.
TAnimationKey::TAnimationKey(TAnimatedObject* owner)
    : FOwner(owner), FSerial(LastKeySerial.fetch_add(1, std::memory_order_relaxed) + 1) {
  const TAnimationCurve curve = owner->Capabilities().Contains(acInterpolation) ? acSmooth : acStep;
  FLeftCurve = curve;
  FRightCurve = curve;
}

TAnimationKey::~TAnimationKey() {
  // The static key and keys never numbered were not counted, so they must not be taken off.
  if (IsListed()) FOwner->Controller()->RemoveGlobalKey(FFrame);
}

void TAnimationKey::Changed() { FOwner->NotifyKeyChange(this); }

void TAnimationKey::SetFrame(int value) {
  if (value == FFrame) return;
  IAnimationController* controller = FOwner->Controller();
  // The controller's count moves from the old frame to the new one; an unlisted key has none and
  // is counted later by SetIndex.
  if (IsListed()) {
    controller->RemoveGlobalKey(FFrame);
    controller->AddGlobalKey(value);
  }
  FFrame = value;
  // SortKeys compares positions, so the position has to be set before sorting.
  FPosition = controller->FrameToPosition(value);
  if (IsListed()) FOwner->SortKeys();
  Changed();
}

void TAnimationKey::SetPosition(int value) {
  if (value == FPosition) return;
  FPosition = value;
  if (IsListed()) FOwner->SortKeys();
  UpdateFrame();
  Changed();
}

// The position is kept and the frame derived from it, so repeated changes of the mapping do not
// add up rounding errors. Callers do the notifying.
void TAnimationKey::UpdateFrame() {
  IAnimationController* controller = FOwner->Controller();
  const int frame = controller->PositionToFrame(FPosition);
  if (frame == FFrame) return;
  if (IsListed()) {
    controller->RemoveGlobalKey(FFrame);
    controller->AddGlobalKey(frame);
  }
  FFrame = frame;
}

void TAnimationKey::SetIndex(int value) {
  // The first index lists the key and counts its frame, so the test must come before FIndex is
  // assigned. Later calls only renumber.
  if (!IsListed()) FOwner->Controller()->AddGlobalKey(FFrame);
  FIndex = value;
}

// The two curves of a segment stay either both stepped or both unstepped.
void TAnimationKey::SetLeftCurve(TAnimationCurve value) {
  if (value == FLeftCurve) return;
  FLeftCurve = value;
  // Leaves out the first key and unlisted ones, whose index is -1. The neighbour's field is
  // written directly, because its setter would come back here and notify a second time. An
  // unstepped neighbour keeps its own curve.
  if (FIndex > 0) {
    TAnimationKey* previous = FOwner->GetInternalKey(FIndex - 1);
    if (value == acStep)
      previous->FRightCurve = acStep;
    else if (previous->FRightCurve == acStep)
      previous->FRightCurve = value;
  }
  Changed();
}

void TAnimationKey::SetRightCurve(TAnimationCurve value) {
  if (value == FRightCurve) return;
  FRightCurve = value;
  // The listed test matters: an index of -1 would make the first key in the list the next one.
  if (IsListed() && FIndex < FOwner->Count() - 1) {
    TAnimationKey* next = FOwner->GetInternalKey(FIndex + 1);
    if (value == acStep)
      next->FLeftCurve = acStep;
    else if (next->FLeftCurve == acStep)
      next->FLeftCurve = value;
  }
  Changed();
}

int InterpolateInteger(const TKeyInterpolation& keys, const std::function<int(TAnimationKey*)>& valueOf,
                       bool exponential) {
  const int y1 = valueOf(keys.StartKey);
  if (!keys.EndKey || keys.StartKey->RightCurve() == acStep) return y1;
  TEasingPoints p;
  p.Y1 = y1;
  p.Y2 = valueOf(keys.EndKey);
  // A missing neighbour is replaced by the segment's own end, in value and in frame.
  p.Y0 = keys.BeforeKey ? valueOf(keys.BeforeKey) : p.Y1;
  p.Y3 = keys.AfterKey ? valueOf(keys.AfterKey) : p.Y2;
  p.F1 = keys.StartKey->Frame();
  p.F2 = keys.EndKey->Frame();
  p.F0 = keys.BeforeKey ? keys.BeforeKey->Frame() : p.F1;
  p.F3 = keys.AfterKey ? keys.AfterKey->Frame() : p.F2;
  const long double y =
      InterpolateEased(p, keys.Fraction, keys.StartKey->RightCurve(), keys.EndKey->LeftCurve(), exponential);
  // Halves go to the even number: 2.5 becomes 2 and 3.5 becomes 4.
  return static_cast<int>(RoundHalfEven(y));
}

// ---- TAnimatedObject ----

TAnimatedObject::TAnimatedObject(IAnimationOwner* owner) : FController(owner->Controller()), FOwner(owner) {}

// Separate from the constructor because CreateKey is virtual. FRegistered tells the destructor and
// Orphan that there is something to sign off.
void TAnimatedObject::Initialize() {
  FStaticKey = CreateKey();
  FController->AddObject(this);
  FOwner->AddObject(this);
  FRegistered = true;
}

TAnimatedObject::~TAnimatedObject() {
  if (FRegistered) {
    FOwner->RemoveObject(this);
    FController->RemoveObject(this);
  }
  // The keys are destroyed here by hand, while the object and its controller can still be reached
  // from their destructors.
  FCurrentKey = nullptr;
  FKeys.clear();  // each listed key takes its count off the controller
  FStaticKey.reset();
}

// Cuts the object off from its document while others may still hold it. The frame counts are taken
// off here, since after the switch the destructors of the keys reach only the dummy controller.
void TAnimatedObject::Orphan() {
  if (FRegistered) {
    for (auto& key : FKeys)
      if (key->Index() != -1) FController->RemoveGlobalKey(key->Frame());
    FController->RemoveObject(this);
    FOwner->RemoveObject(this);
    FRegistered = false;
  }
  FOwner = StandByAnimationOwner();
  ReleaseController();
}

void TAnimatedObject::ReleaseController() {
  FController = DummyAnimationController();
  // The current key depends on the controller's frame, which is now the dummy's.
  LookUpCurrentKey();
}

void TAnimatedObject::EndUpdate() {
  // A surplus call is ignored. With two brackets open, the first call lowers the count to 1 and
  // delivers nothing; the second delivers.
  if (FUpdating <= 0) return;
  if (--FUpdating == 0 && !FUpdateState.Empty()) DeliverNotifications();
}

void TAnimatedObject::NotifyKeyChange(TAnimationKey* sender) {
  // Only listed keys can be the current key (the static key and keys being read are not).
  if (sender && sender->Index() != -1) {
    // A key that arrives at the current frame becomes the current key; one that leaves it may
    // uncover another key on the same frame, hence the lookup.
    if (sender->Frame() == FController->FrameIndex())
      FCurrentKey = sender;
    else if (sender == FCurrentKey)
      LookUpCurrentKey();
  }
  FUpdateState.Include(auKeyChange);
  if (FUpdating == 0) DeliverNotifications();
}

void TAnimatedObject::ValueChangedNow() {
  FUpdateState.Include(auValueChange);
  if (FUpdating == 0) DeliverNotifications();
}

void TAnimatedObject::DeliverNotifications() {
  if (FUpdateState.Contains(auKeyChange)) {
    // The recomputation's own value-change report joins the pending state instead of being delivered.
    ++FUpdating;
    // If the recomputation throws, for instance on a text that is no number, the counter is
    // restored and the pending flags are dropped, so the object can still be used.
    TScopeExit discard([this] {
      --FUpdating;
      FUpdateState = {};
    });
    UpdateValue();
    discard.Release();
    --FUpdating;
    FOwner->InvalidateRange();
  }
  // Copied and cleared before the callbacks, so that changes they cause start from an empty state
  // instead of being lost or reported twice.
  const TAnimatedUpdateState s = FUpdateState;
  FUpdateState = {};
  const bool keys = s.Contains(auKeyChange), value = s.Contains(auValueChange), editing = s.Contains(auEditingValue);
  // A key edit that also changes the value sends both reports in one controller bracket. While a
  // value is being set, the owner's ValueChanged alone stands for both, even if the value came out
  // the same. A refused value leaves only auEditingValue and reports nothing.
  if (keys && value && !editing) {
    TUpdateBracket bracket(*FController);
    FOwner->ValueChanged(this);
    FController->KeyChanged();
  } else if (value || (keys && editing)) {
    FOwner->ValueChanged(this);
  } else if (keys) {
    FController->KeyChanged();
  }
}

void TAnimatedObject::SortKeys() {
  if (FSuspendSort > 0) return;
  // Insertion sort: stable, allocates nothing, and linear for the nearly sorted lists that edits leave.
  for (std::size_t i = 1; i < FKeys.size(); ++i)
    for (std::size_t j = i; j > 0 && FKeys[j - 1]->Position() > FKeys[j]->Position(); --j)
      std::swap(FKeys[j - 1], FKeys[j]);
  // Runs even if nothing moved, because it also lists keys added by AppendKey.
  Renumber();
}

void TAnimatedObject::Renumber() {
  for (std::size_t i = 0; i < FKeys.size(); ++i) FKeys[i]->SetIndex(static_cast<int>(i));
}

// Gives the first key at or after the frame, or Count if there is none; this relies on the keys
// being in frame order. With keys at 1, 10 and 20, frame 10 gives 1 with atFrame true, 15 gives 2
// and 30 gives 3, both with false.
int TAnimatedObject::FindKeyIndex(int frame, bool* atFrame) const {
  std::size_t i = 0;
  while (i < FKeys.size() && FKeys[i]->Frame() < frame) ++i;
  if (atFrame) *atFrame = i < FKeys.size() && FKeys[i]->Frame() == frame;
  return static_cast<int>(i);
}

void TAnimatedObject::LookUpCurrentKey() {
  bool at = false;
  const int i = FindKeyIndex(FController->FrameIndex(), &at);
  FCurrentKey = at ? GetInternalKey(i) : nullptr;
}

TKeyInterpolation TAnimatedObject::KeysAround(int frame) {
  TKeyInterpolation r;
  const int n = Count();
  const int i = FindKeyIndex(frame);
  if (i < n) {
    TAnimationKey* key = GetInternalKey(i);
    // Only a frame strictly between two keys gets an EndKey, so the divisor below is never 0. With
    // keys at 1, 11, 21 and 31, frame 16 gives start 11, end 21, before 1, after 31 and fraction
    // 0.5.
    if (frame < key->Frame() && i > 0) {
      r.StartKey = GetInternalKey(i - 1);
      r.EndKey = key;
      if (i > 1) r.BeforeKey = GetInternalKey(i - 2);
      if (i + 1 < n) r.AfterKey = GetInternalKey(i + 1);
      r.Fraction = static_cast<double>(frame - r.StartKey->Frame()) /
                   static_cast<double>(r.EndKey->Frame() - r.StartKey->Frame());
    } else {
      // On a key, or before the first one, that key's value holds alone.
      r.StartKey = key;
    }
  } else {
    // After the last key its value holds; without keys the static key supplies it.
    r.StartKey = n == 0 ? FStaticKey.get() : GetInternalKey(n - 1);
  }
  return r;
}

void TAnimatedObject::UpdateValue() { ApplyInterpolation(KeysAround(FController->FrameIndex())); }

void TAnimatedObject::ClearKeys() {
  BeginUpdate();
  CloseAfter([&] {
    // Cleared first, as it points into the list about to be destroyed. The static key is reset
    // while notifications are held back, so an animated float keeps the value it shows now.
    FCurrentKey = nullptr;
    FKeys.clear();
    FStaticKey->Reset();
    NotifyKeyChange(nullptr);
  });
}

// Without keys the range runs from 1 to 0, so it is empty.
int TAnimatedObject::GetBeginFrame() { return FKeys.empty() ? 1 : FKeys.front()->Frame(); }

int TAnimatedObject::GetEndFrame() { return FKeys.empty() ? 0 : FKeys.back()->Frame(); }

void TAnimatedObject::ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) {
  ScaleSelected(FController->FrameToPosition(curBegin), FController->FrameToPosition(curEnd),
                FController->FrameToPosition(newBegin), FController->FrameToPosition(newEnd), nullptr);
}

void TAnimatedObject::ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd,
                                const std::vector<bool>& selection) {
  ScaleSelected(FController->FrameToPosition(curBegin), FController->FrameToPosition(curEnd),
                FController->FrameToPosition(newBegin), FController->FrameToPosition(newEnd), &selection);
}

void TAnimatedObject::ScaleKeyPositions(int curBeginPosition, int curEndPosition, int newBeginPosition,
                                        int newEndPosition) {
  ScaleSelected(curBeginPosition, curEndPosition, newBeginPosition, newEndPosition, nullptr);
}

// Keys outside the end of Selection count as selected.
void TAnimatedObject::ScaleSelected(int curBegin, int CurEnd, int NewBegin, int NewEnd,
                                    const std::vector<bool>* Selection) {
  BeginUpdate();
  // Without this each SetPosition would sort, and the loop could meet a key twice or skip one, and
  // match Selection to the wrong keys.
  ++FSuspendSort;
  CloseAfter([&] {
    {
      // Its destructor lifts the suspension at the end of the inner block, also on an exception.
      // SortKeys below would otherwise return at once.
      struct TResume {
        TAnimatedObject& Obj;
        ~TResume() { --Obj.FSuspendSort; }
      } resume{*this};
      for (std::size_t i = 0; i < FKeys.size(); ++i) {
        if (Selection && i < Selection->size() && !(*Selection)[i]) continue;
        TAnimationKey* key = FKeys[i].get();
        // Stretching 100..200 to 100..300 takes position 150 to 100 + 50 * 200 / 100 = 200. With
        // both current bounds at 100 and a new begin of 300, it moves to 350.
        const int p = key->Position();
        // Equal current bounds cannot be stretched: the keys are shifted instead.
        key->SetPosition(curBegin != CurEnd ? NewBegin + platform::MulDiv(p - curBegin, NewEnd - NewBegin,
                                                                          CurEnd - curBegin)
                                            : NewBegin + (p - curBegin));
      }
    }
    // One sort puts right any order the scaling changed, such as the reversal when NewEnd lies
    // before NewBegin.
    SortKeys();
  });
}

void TAnimatedObject::ControllerChanged(int flags) {
  // A static value does not depend on the frame or on the mapping of positions.
  if (FKeys.empty()) return;
  // Bit 2 derives the frames anew and must come before bit 1, which searches by those frames for
  // the current key and the value.
  if (flags & 2)
    for (auto& key : FKeys) key->UpdateFrame();
  if (flags & 1) {
    LookUpCurrentKey();
    UpdateValue();
  }
}

void TAnimatedObject::DeleteKey(int idx) {
  BeginUpdate();
  CloseAfter([&] {
    // Noted before erasing, while the key still exists. The lookup afterwards finds another key on
    // the same frame, if there is one.
    const bool wasCurrent = GetInternalKey(idx) == FCurrentKey;
    if (wasCurrent) FCurrentKey = nullptr;
    FKeys.erase(FKeys.begin() + idx);
    if (wasCurrent) LookUpCurrentKey();
    // With the last key gone the static key takes over; FValue-like state is still unchanged
    // inside the bracket, so Reset can pick it up.
    if (FKeys.empty()) FStaticKey->Reset();
    Renumber();
    NotifyKeyChange(nullptr);
  });
}

IAnimationKey* TAnimatedObject::FindKey(int direction) {
  const int frame = FController->FrameIndex();
  // Direction 0 looks for the nearest key after the current frame, any other value for the nearest
  // before it; a key on the frame itself is passed over.
  if (direction == 0) {
    for (auto& key : FKeys)
      if (key->Frame() > frame) return key.get();
  } else {
    for (auto it = FKeys.rbegin(); it != FKeys.rend(); ++it)
      if ((*it)->Frame() < frame) return it->get();
  }
  return nullptr;
}

// Bits: 1 keys exist, 2 recording, 4 a key lies before the current frame, 8 a key lies after it.
// Keys at 1 and 20 seen from frame 10 without recording give 13.
int TAnimatedObject::State() {
  int state = 0;
  const int frame = FController->FrameIndex();
  if (!FKeys.empty()) {
    state |= 1;
    if (FKeys.front()->Frame() < frame) state |= 4;
    if (FKeys.back()->Frame() > frame) state |= 8;
  }
  if (FController->IsRecording()) state |= 2;
  return state;
}

int TAnimatedObject::InsertKey(int frame) {
  BeginUpdate();
  int index = 0;
  CloseAfter([&] {
    std::unique_ptr<TAnimationKey> key = CreateKey();
    // Set while the key is unlisted, so it neither sorts nor counts; Renumber below does the
    // counting with the final frame.
    key->SetFrame(frame);
    TAnimationKey* raw = key.get();
    // A key already on this frame ends up behind the new one, as the search stops at the first key
    // not before it.
    index = FindKeyIndex(frame);
    FKeys.insert(FKeys.begin() + index, std::move(key));
    if (frame == FController->FrameIndex()) FCurrentKey = raw;
    Renumber();
    NotifyKeyChange(nullptr);
  });
  return index;
}

// The key stays unlisted, uncounted and unreported until SortKeys numbers it, so its frame or
// position can be filled in first.
TAnimationKey* TAnimatedObject::AppendKey() {
  FKeys.push_back(CreateKey());
  return FKeys.back().get();
}

void TAnimatedObject::SetIsExponential(bool value) {
  if (value == FIsExponential || !Capabilities().Contains(acExponential)) return;
  FIsExponential = value;
  // The form of interpolation changes nothing but the way between keys: without keys there is nothing to report
  // (a new value made exponential would otherwise report a key change to its document).
  if (Count() > 0) NotifyKeyChange(nullptr);
}

void TAnimatedObject::SetIsKeyAtFrame(bool value) {
  if (value == IsKeyAtFrame()) return;
  if (value)
    InsertKey(FController->FrameIndex());
  else
    DeleteKey(FCurrentKey->Index());
}

// Chooses where a new value goes: the key at the current frame when recording, the static key when
// there are no keys, or null when the caller has to move all keys. The bracket stays open on
// return, for null too.
TAnimationKey* TAnimatedObject::GetKeyForChange() {
  BeginUpdate();
  FUpdateState.Include(auEditingValue);
  // The caller closes the bracket, unless the choice fails.
  TScopeExit endUpdate([this] { EndUpdate(); });
  TAnimationKey* key;
  const int frame = FController->FrameIndex();
  // Recording at frame 1 without keys edits the static value and makes no key.
  if (FController->IsRecording() && (frame > 1 || !FKeys.empty())) {
    // The value so far stays at the start of the animation.
    if (FKeys.empty() && frame > 1) InsertKey(1);
    // Recording 8 at frame 30 over a static 5 leaves two keys: frame 1 with 5, and frame 30, into
    // which the caller then writes 8.
    SetIsKeyAtFrame(true);
    key = FCurrentKey;
  } else {
    key = FKeys.empty() ? FStaticKey.get() : nullptr;
  }
  endUpdate.Release();
  return key;
}

}  // namespace zt
