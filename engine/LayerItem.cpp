/*
 * Turns changes to an item into reports. A setter stores the new value, marks a redraw or a
 * pending state and calls PerformUpdate, which does nothing while a bracket is open and otherwise
 * sends OnRedraw, then OnUpdate, then calls ApplyUpdate. A plain change leaves a pending undoable
 * one in place, and the action number decides whether an undoable change joins the previous undo
 * step. Opacity and merge mode arrive through ValueChanged, which copies them into atomics.
 */
#include "engine/LayerItem.h"

#include "engine/LayerLists.h"
#include "foundation/UpdateBracket.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

namespace {

std::atomic<std::int32_t> GUpdateActionCounter{0};

// Every opacity change of every item shares one action, so that a slider drag is one undo step.
const std::int32_t kOpacityAction = NewUpdateAction();

constexpr std::int32_t kDefaultOpacity = 100;

}  // namespace

std::int32_t NewUpdateAction() { return ++GUpdateActionCounter; }

TLayerItem::TLayerItem(TAnimationContainer* owner, TMergeMode defaultMergeMode)
    : TAnimationPersistentContainer(owner), FMergeModeValue(defaultMergeMode) {
  FMergeMode = CreateAnimatedOrdinalFromText(this, static_cast<std::int32_t>(defaultMergeMode), kMergeModeNames);
  FOpacity = CreateAnimatedOrdinal(this, kDefaultOpacity, 0, 100);
  // Opened before the setters, because no handler is attached yet and a virtual call made here
  // would not reach a derived class. The first change and redraw wait for the creator's EndUpdate.
  BeginUpdate();
  SetVisible(true);
  SetEditable(true);
}

TLayerItem::~TLayerItem() {
  FTexture.reset();
  FOpacity.reset();
  FMergeMode.reset();
}

void TLayerItem::BeginUpdate() { ++FUpdating; }

// With nested brackets only the outermost call delivers: FUpdating going from 2 to 1 makes
// PerformUpdate return at once. The description is stored even then, so the last non-empty one
// names the report.
void TLayerItem::EndUpdate(const std::string& description) {
  --FUpdating;
  if (!description.empty()) FUpdateDescription = description;
  PerformUpdate();
}

void TLayerItem::Enumerate(ILayerEnumerator& enumerator) { enumerator.Visit(*this); }

TLayerItem* TLayerItem::GetMaskParent() const {
  if (FParent == nullptr) return nullptr;
  return &FParent->GetItem(FParent->GetMaskParent(FIndex));
}

bool TLayerItem::HasActiveMask() const { return FParent != nullptr && FParent->HasActiveMask(FIndex); }

bool TLayerItem::HasMaskOnlyMask() const {
  std::int32_t maskIndex = -1;
  return FParent != nullptr && FParent->HasMaskOnlyMask(FIndex, maskIndex);
}

void TLayerItem::NotifyControllerChange(TLayerControllerFlags flags) {
  if (FUpdateState == TLayerUpdateState::luUpdating) {
    FUpdateState = flags.Contains(TLayerControllerFlag::lcNewHistoryState) ? TLayerUpdateState::luControllerChange
                                                                          : TLayerUpdateState::luChanging;
  }
  FLastUpdateAction = 0;
}

void TLayerItem::Resize(std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth == FWidth && newHeight == FHeight) return;
  TUpdateBracket bracket(*this);
  FWidth = newWidth;
  FHeight = newHeight;
  Resized();
}

void TLayerItem::LoadFromPar(TParReader& parReader) { LoadFromParEx(parReader, nullptr); }

void TLayerItem::SaveToPar(TParWriter& parWriter) { SaveToParEx(parWriter, {TLayerSaveOption::lsSaveUIState}); }

void TLayerItem::AssignAbsoluteIndex(std::int32_t& next) { FAbsoluteIndex = next++; }

void TLayerItem::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  Changed();
}

void TLayerItem::SetEditable(bool value) {
  if (value == FEditable) return;
  FEditable = value;
  Changed();
}

void TLayerItem::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  Changed();
}

void TLayerItem::SetVisible(bool value) {
  if (value == Visible()) return;
  // Comes before the store, so that the handler still finds the old visibility.
  LockPreview();
  FVisible.store(value, std::memory_order_relaxed);
  Redraw();
  Changed();
}

void TLayerItem::Changed() {
  if (FUpdateState == TLayerUpdateState::luIdle) FUpdateState = TLayerUpdateState::luChanging;
  PerformUpdate();
}

void TLayerItem::Redraw() {
  FRedrawRequired = true;
  PerformUpdate();
}

void TLayerItem::RequestUpdate(std::int32_t action, const std::string& description) {
  // Two different actions inside one pending update never merge.
  if (FUpdateState != TLayerUpdateState::luUpdating || action == FUpdateAction) {
    FUpdateAction = action;
  } else {
    // Within one bracket, action 5 followed by action 0 leaves 0, and a later 5 no longer matches,
    // so the combined change gets its own undo step.
    FUpdateAction = 0;
  }
  if (!description.empty()) FUpdateDescription = description;
  FUpdateState = TLayerUpdateState::luUpdating;
  PerformUpdate();
}

void TLayerItem::LockPreview() {
  if (OnLockPreview) OnLockPreview(this);
}

void TLayerItem::PerformUpdate() {
  if (FUpdating != 0) return;
  if (FRedrawRequired) {
    if (OnRedraw) OnRedraw(this);
    FRedrawRequired = false;
  }
  // A report is being delivered further up the stack; its loop picks up the new state.
  if (FPerformingUpdate) return;
  // Clears the flag even when a handler throws; left set, it would block all later reports of this
  // item.
  struct TPerforming {
    bool& Flag;
    ~TPerforming() { Flag = false; }
  } performing{FPerformingUpdate};
  FPerformingUpdate = true;

  while (FUpdateState != TLayerUpdateState::luIdle) {
    TLayerHistoryFlags flags;
    if (FUpdateState == TLayerUpdateState::luControllerChange || FUpdateState == TLayerUpdateState::luUpdating) {
      // With action 5, the first change finds 0 here and adds a step, the next finds 5 and
      // continues it. An action 0 in between ends the run; a plain change skips this branch and
      // does not.
      const std::int32_t last = FLastUpdateAction;
      FLastUpdateAction = FUpdateAction;
      flags.Include(FUpdateAction != 0 && FUpdateAction == last ? TLayerHistoryFlag::lhAddFirst
                                                                : TLayerHistoryFlag::lhAddAlways);
      if (FUpdateState == TLayerUpdateState::luControllerChange) flags.Include(TLayerHistoryFlag::lhControllerChange);
    }
    // Reset before the call, so that a change the handler makes shows up as a new state and gets
    // another round.
    FUpdateState = TLayerUpdateState::luIdle;
    DoUpdate(flags, FUpdateDescription);
  }
  ApplyUpdate();
  // A change raised inside ApplyUpdate could not be delivered while the flag was set; it is
  // dropped here, not reported.
  FUpdateState = TLayerUpdateState::luIdle;
}

void TLayerItem::ValueChanged(IInterface* value) {
  if (value == static_cast<IInterface*>(FOpacity.get())) {
    LockPreview();
    FOpacityValue.store(FOpacity->Value(), std::memory_order_relaxed);
    Redraw();
    RequestUpdate(kOpacityAction, "Layer Opacity");
  } else if (value == static_cast<IInterface*>(FMergeMode.get())) {
    LockPreview();
    FMergeModeValue.store(static_cast<TMergeMode>(FMergeMode->Value()), std::memory_order_relaxed);
    Redraw();
    // Action 0 gives each reported merge mode change its own undo step, unlike the steps of an
    // opacity drag.
    RequestUpdate(0, "Merge Mode");
  } else {
    TAnimationPersistentContainer::ValueChanged(value);
  }
}

void TLayerItem::DoUpdate(TLayerHistoryFlags flags, const std::string& description) {
  if (OnUpdate) OnUpdate(this, flags, description);
}

}  // namespace zt
