/*
 * Links one control to several animated sources. A batch between BeginMultiUpdate and
 * EndMultiUpdate gathers the sources and their flags in FState; the outermost end adds the flags
 * that need the whole set and calls UpdateControl. Key queries and commands walk the sources
 * afresh at each call. The eyedrop adapter adds a mode whose flags in FEyedropState tell its
 * callbacks whether it is starting, being cancelled or being destroyed.
 */
#include "tools/adapters/AnimationAdapter.h"

#include <exception>

#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "shell/fractal/FractalManager.h"

namespace zt {

using enum TAnimationSubjectStateFlag;

namespace {

// Larger than any frame: where the search for the nearest key starts.
constexpr int kNoKeyFrame = 1073741823;

// The key status bits of IAnimatedObject::State.
constexpr int kHasKeys = 1;
constexpr int kRecording = 2;
constexpr int kKeyBefore = 4;
constexpr int kKeyAfter = 8;

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

// ---- TAnimationAdapter ----

void TAnimationAdapter::BeginMultiUpdate() {
  // Only the outermost call clears the old sources; nested ones add to the same set.
  if (FMultiUpdateCount == 0) {
    FSources.clear();
    FState = {};
    if (FSetToDefaultListener != nullptr) FState.Include(ssCanSetToDefault);
  }
  ++FMultiUpdateCount;
}

void TAnimationAdapter::EndMultiUpdate() {
  if (FMultiUpdateCount == 0) return;
  if (--FMultiUpdateCount > 0) return;
  if (FSources.size() >= 2 && IsAmbiguous()) FState.Include(ssAmbiguous);
  // The first source alone decides this. GoToKey and SetIsKeyFrame count on it when they use
  // Animated(0) without a null check.
  if (!FSources.empty() && Animated(0) != nullptr) FState.Include(ssAnimatable);
  UpdateControl();
}

void TAnimationAdapter::AddSourceInterface(TInterfacePtr<IInterface> source, std::uint32_t flags) {
  // A source added outside a batch gets a batch of its own and so replaces the earlier ones. The
  // inner call finds the count at 1 and passes this branch; the scope exit ends the batch even on
  // an exception.
  if (FMultiUpdateCount == 0) {
    BeginMultiUpdate();
    TScopeExit endMulti([this] { EndMultiUpdate(); });
    AddSourceInterface(std::move(source), flags);
    return;
  }
  if (!source) return;
  FSources.push_back(source.get());
  if ((flags & kSourceDisabled) == 0) FState.Include(ssEnabled);
  if ((flags & kSourceModified) != 0) FState.Include(ssModifiedParameterValue);
}

TAnimationSubjectState TAnimationAdapter::GetState() {
  // The key flags go into a copy, so they follow the current frame and never stick in FState.
  TAnimationSubjectState state = FState;
  if (!state.Contains(ssAnimatable)) return state;
  for (std::size_t i = 0; i < FSources.size(); ++i) {
    IAnimatedObject* animated = Animated(i);
    if (animated == nullptr) continue;
    const int status = animated->State();
    if ((status & kHasKeys) != 0) state.Include(ssAnimated);
    if ((status & kRecording) != 0) state.Include(ssRecording);
    if ((status & kKeyBefore) != 0) state.Include(ssCanGoToPreviousKey);
    if ((status & kKeyAfter) != 0) state.Include(ssCanGoToNextKey);
  }
  return state;
}

bool TAnimationAdapter::GetIsKeyFrame() {
  if (!Has(ssAnimatable)) return false;
  for (std::size_t i = 0; i < FSources.size(); ++i) {
    IAnimatedObject* animated = Animated(i);
    if (animated != nullptr && animated->IsKeyAtFrame()) return true;
  }
  return false;
}

void TAnimationAdapter::GoToKey(int direction) {
  if (!Has(ssAnimatable)) return;
  int best = direction * kNoKeyFrame;
  for (std::size_t i = 0; i < FSources.size(); ++i) {
    IAnimatedObject* animated = Animated(i);
    if (animated == nullptr) continue;
    // A key at the current frame does not count.
    IAnimationKey* key = animated->FindKey(direction > 0 ? 0 : 1);
    // A key wins when it is nearer than the best so far. Forward with keys at 40 and 25, best goes
    // from 1073741823 to 40, then 25; backward with 10 and 18, from -1073741823 to 10, then 18.
    if (key != nullptr && Sign(best - key->Frame()) == direction) best = key->Frame();
  }
  IAnimationController* controller = Animated(0)->Controller();
  // When no key was found, best still holds its start value, which lies outside 1 to FrameCount,
  // and the frame stays.
  if (controller != nullptr && best > 0 && best <= controller->FrameCount()) controller->SetFrameIndex(best);
}

void TAnimationAdapter::SetIsKeyFrame(bool value) {
  if (!Has(ssAnimatable)) return;
  IAnimationController* controller = Animated(0)->Controller();
  if (controller == nullptr) return;
  // The controller names the step "Key Change"; its update ends also when a source fails.
  TUpdateBracket bracket(*controller);
  for (std::size_t i = 0; i < FSources.size(); ++i) {
    IAnimatedObject* animated = Animated(i);
    // Sources already in the wanted state are left alone, so a mixed set ends up uniform.
    if (animated != nullptr && animated->IsKeyAtFrame() != value) animated->SetIsKeyAtFrame(value);
  }
}

void TAnimationAdapter::SetToDefault() {
  if (FSetToDefaultListener != nullptr) FSetToDefaultListener->SetToDefault();
}

void TAnimationAdapter::WriteSources(const std::function<void(std::size_t index)>& write) {
  TUpdateBracket bracket(FractalManager());
  for (std::size_t i = 0; i < FSources.size(); ++i) write(i);
}

// ---- TAnimationEyedropAdapter ----

TAnimationEyedropAdapter::TAnimationEyedropAdapter() : FLink(std::make_shared<TAnimationEyedropAdapter*>(this)) {}

TAnimationEyedropAdapter::~TAnimationEyedropAdapter() {
  // The derived part is already destroyed here, so this flag makes HandleEyedrop return before it
  // touches any control.
  FEyedropState.Include(TAdapterEyedropState::esDestroying);
  // Callbacks from now on, the abort's own among them, find no adapter.
  *FLink = nullptr;
  if (Active()) {
    try {
      AbortMode();
    } catch (...) {
      // A destructor passes nothing on; the mode has ended either way.
    }
  }
}

TAnimationSubjectState TAnimationEyedropAdapter::GetState() {
  TAnimationSubjectState state = TAnimationAdapter::GetState();
  // The control shows the tracked value, which is one for all sources.
  if (Active()) state.Exclude(ssAmbiguous);
  return state;
}

void TAnimationEyedropAdapter::StartMode(TControlEyedropMode mode, const std::function<void()>& start) {
  FEyedropMode = mode;
  // An update of the control during start() must not abort the mode that is just beginning;
  // UpdateControl checks this flag.
  FEyedropState.Include(TAdapterEyedropState::esStarting);
  TScopeExit starting([&] { FEyedropState.Exclude(TAdapterEyedropState::esStarting); });
  start();
}

void TAnimationEyedropAdapter::AbortMode() {
  if (Active()) Eyedropper().Abort();
}

void TAnimationEyedropAdapter::HandleEyedrop(TEyedropAction action, const std::function<void()>& remember,
                                             const std::function<void()>& write) {
  if (FEyedropState.Contains(TAdapterEyedropState::esDestroying)) return;
  const bool active = action == TEyedropAction::eaDefault || action == TEyedropAction::eaTrack;
  if (active)
    FEyedropState.Include(TAdapterEyedropState::esActive);
  else
    FEyedropState.Exclude(TAdapterEyedropState::esActive);
  if (action == TEyedropAction::eaTrack)
    FEyedropState.Include(TAdapterEyedropState::esTracking);
  else
    FEyedropState.Exclude(TAdapterEyedropState::esTracking);
  ShowMode(active);
  // During a cancel UpdateControl refreshes the controls itself after the abort, so nothing is
  // remembered or written here.
  if (FEyedropState.Contains(TAdapterEyedropState::esCancelling)) return;
  remember();
  RefreshControls();
  // Tracking only shows the value; the click alone writes it.
  if (action == TEyedropAction::eaClick) write();
}

void TAnimationEyedropAdapter::UpdateControl() {
  // Changed sources end a running mode before the refresh.
  if (!FEyedropState.Contains(TAdapterEyedropState::esStarting)) {
    FEyedropState.Include(TAdapterEyedropState::esCancelling);
    TScopeExit cancelling([&] { FEyedropState.Exclude(TAdapterEyedropState::esCancelling); });
    AbortMode();
  }
  RefreshControls();
}

void ShowEyedropMode(IInterface* control, TControlEyedropMode mode) {
  // The cast gives nullptr for a null control or one without eyedrop support, and both are
  // skipped.
  if (auto* eyedropControl = dynamic_cast<IAnimationEyedropControl*>(control)) eyedropControl->SetEyedropMode(mode);
}

}  // namespace zt
