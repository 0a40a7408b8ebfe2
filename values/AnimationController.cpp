/*
 * Holds a document's frame count, current frame and frame rate, and passes changes on to the
 * registered values and the document. The setters ignore a value equal to the current one;
 * otherwise they open a bracket, store the value and leave a pending action with RequireUpdate.
 * When the outermost bracket closes, EndUpdate turns what is pending into one OnEndUpdate call, so
 * nested changes arrive as a single step. FGlobalKeyFrames, indexed by frame, points into objects
 * owned by FGlobalKeys, so both must change together.
 */
#include "values/AnimationController.h"

#include <algorithm>
#include <cmath>

#include "values/AnimatedObject.h"

namespace zt {

namespace {
constexpr double kSecondsPerDay = 86400.0;
}

// Opens an update bracket and closes it on every way out, also when an error passes through.
class TAnimationController::TBracket {
 public:
  explicit TBracket(TAnimationController& c) : FController(c) { FController.BeginUpdate(); }
  ~TBracket() { FController.EndUpdate(std::string()); }
  TBracket(const TBracket&) = delete;
  TBracket& operator=(const TBracket&) = delete;

 private:
  TAnimationController& FController;
};

// FFrameCount starts at 0, so this call passes the equality check and sizes the frame table.
TAnimationController::TAnimationController() { SetFrameCount(kDefaultFrameCount); }

TAnimationController::~TAnimationController() {
  // Values still held elsewhere continue on the stand-by time base.
  const std::vector<IAnimatedObject*> objects = std::move(FObjects);
  // A RemoveObject arriving during the walk finds an empty list, and the walk itself runs over the
  // local copy.
  FObjects.clear();
  for (IAnimatedObject* obj : objects)
    if (auto* value = dynamic_cast<TAnimatedObject*>(obj)) value->ReleaseController();
}

int TAnimationController::FindNextKey() {
  int frame = FFrameIndex + 1;
  while (frame <= FFrameCount && !FGlobalKeyFrames[static_cast<std::size_t>(frame)]) ++frame;
  return frame;
}

int TAnimationController::FindPreviousKey() {
  int frame = std::min(FFrameIndex - 1, FFrameCount);
  while (frame >= 1 && !FGlobalKeyFrames[static_cast<std::size_t>(frame)]) --frame;
  // With a frame count of 0 the current frame is 0 and the search starts at -1; the clamp still
  // answers 0.
  return std::max(frame, 0);
}

// At 160 positions per frame, frame 31 starts at position 4800, which is one second or 1/86400
// day.
double TAnimationController::GetFrameTime(int frame) {
  return FrameToPosition(frame) / static_cast<double>(kPositionsPerSecond) / kSecondsPerDay;
}

TAnimationGlobalKey* TAnimationController::GlobalKeyAtFrame(int frame) {
  if (frame < 1 || frame > FFrameCount) return nullptr;
  return FGlobalKeyFrames[static_cast<std::size_t>(frame)];
}

void TAnimationController::ScaleKeys(int curBeginPosition, int curEndPosition, int newBeginPosition,
                                     int newEndPosition) {
  TBracket bracket(*this);
  for (std::size_t i = 0; i < FObjects.size(); ++i)
    FObjects[i]->ScaleKeyPositions(curBeginPosition, curEndPosition, newBeginPosition, newEndPosition);
  // Requested after the loop, so this text replaces any left by the values while they scaled.
  RequireUpdate(caGeneral, kHistoryScaleKeys);
}

void TAnimationController::SetAnimating(bool value) {
  if (value == FAnimating) return;
  TBracket bracket(*this);
  FAnimating = value;
  // The empty text leaves the previous description in place.
  RequireUpdate(caUpdate, std::string());
}

void TAnimationController::SetFrameCount(int value) {
  if (value == FFrameCount) return;
  TBracket bracket(*this);
  FFrameCount = value;
  // The values are not told: the document recomputes what it shows after its own update.
  FFrameIndex = std::min(std::max(FFrameIndex, 1), value);  // the upper bound wins below 1 frame
  // Slot 0 stays unused so that a frame is its own index: 100 frames take 101 slots. The table
  // must have its new size before the rebuild, because AddGlobalKey checks only against
  // FFrameCount.
  FGlobalKeyFrames.assign(static_cast<std::size_t>(std::max(value, 0)) + 1, nullptr);
  RebuildGlobalKeys();
  RequireUpdate(caGeneral, kHistoryFrames);
}

void TAnimationController::SetFrameRate(int value) {
  // PositionToFrame divides by the rate, so it must not reach 0.
  value = std::max(value, 1);
  if (value == FFrameRate) return;
  TBracket bracket(*this);
  FFrameRate = value;
  // 3 joins both flags: the current frame now lies at another position too.
  PassChange(3);
  RequireUpdate(caGeneral, kHistoryFrameRate);
}

// The rate is a whole number of positions, so the request may be met only nearly: 24 gives exactly
// 200, but 1000 gives 4.8, stored as 5, and reads back as 960.
void TAnimationController::SetFramesPerSecond(double x) {
  // nearbyint rounds ties to even in the default rounding mode.
  SetFrameRate(static_cast<int>(std::nearbyint(kPositionsPerSecond / std::max(x, kMinFramesPerSecond))));
}

void TAnimationController::SetFrameIndex(int value) {
  value = std::min(std::max(value, 1), FFrameCount);
  if (value == FFrameIndex) return;
  TBracket bracket(*this);
  FFrameIndex = value;
  PassChange(1);
  RequireUpdate(caFrameChange, kHistoryFrameChange);
}

void TAnimationController::AddGlobalKey(int frame) {
  if (frame < 1 || frame > FFrameCount) return;
  TAnimationGlobalKey*& slot = FGlobalKeyFrames[static_cast<std::size_t>(frame)];
  if (slot) {
    ++slot->FCount;
    return;
  }
  FGlobalKeys.push_back(std::make_unique<TAnimationGlobalKey>(frame));
  slot = FGlobalKeys.back().get();
}

void TAnimationController::RemoveGlobalKey(int frame) {
  if (frame < 1 || frame > FFrameCount) return;
  TAnimationGlobalKey*& slot = FGlobalKeyFrames[static_cast<std::size_t>(frame)];
  if (!slot) return;  // never counted: nothing to take away
  if (--slot->FCount > 0) return;
  TAnimationGlobalKey* key = slot;
  // Cleared before the erase frees the key, so the table keeps no dangling pointer.
  slot = nullptr;
  FGlobalKeys.erase(std::find_if(FGlobalKeys.begin(), FGlobalKeys.end(),
                                 [key](const std::unique_ptr<TAnimationGlobalKey>& k) { return k.get() == key; }));
}

void TAnimationController::AddObject(IAnimatedObject* obj) { FObjects.push_back(obj); }

void TAnimationController::RemoveObject(IAnimatedObject* obj) {
  auto it = std::find(FObjects.begin(), FObjects.end(), obj);
  if (it != FObjects.end()) FObjects.erase(it);
}

// Changes reported while suspended are dropped, not kept for ResumeKeyChanges.
void TAnimationController::KeyChanged() {
  if (FKeyChangesSuspended > 0) return;
  TBracket bracket(*this);
  RequireUpdate(caGeneral, kHistoryKeyChange);
}

void TAnimationController::BeginUpdate() {
  // The count rises before the handler runs, so a bracket opened inside the handler is a nested
  // one.
  if (FUpdating++ == 0 && OnBeginUpdate) OnBeginUpdate(this);
}

void TAnimationController::RequireUpdate(TControllerUpdateAction action, const std::string& description) {
  // A plain refresh never replaces a more specific pending change.
  if (!(action == caUpdate && FUpdateRequired)) FUpdateAction = action;
  FUpdateRequired = true;
  if (!description.empty()) FUpdateDescription = description;
}

void TAnimationController::EndUpdate(const std::string& description) {
  if (FUpdating <= 0) return;  // unbalanced: nothing is open
  --FUpdating;
  if (!description.empty()) FUpdateDescription = description;
  if (FUpdating > 0) return;
  TControllerHistoryMode mode = chNothing;
  if (FUpdateRequired) {
    // Cleared before OnEndUpdate runs, so a change made by the handler becomes pending in its own
    // right.
    FUpdateRequired = false;
    switch (FUpdateAction) {
      case caUpdate:
        mode = chUpdate;
        break;
      case caGeneral:
        mode = chAddAlways;
        break;
      case caFrameChange:
        // Of two frame changes in a row the first gives chAddAlways and the second chAddFirst; a
        // key change between them makes the next one chAddAlways again. Brackets without a pending
        // action do not break the run.
        mode = FLastUpdateAction == caFrameChange ? chAddFirst : chAddAlways;
        break;
    }
    FLastUpdateAction = FUpdateAction;
  }
  if (OnEndUpdate) OnEndUpdate(this, mode, FUpdateDescription);
}

void TAnimationController::PassChange(int code) {
  // A value that moves the frame while being notified does not start a second walk.
  if (FIsChanging) return;
  FIsChanging = true;
  // Resets the flag also when a value throws; otherwise later changes would reach no value.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FIsChanging};
  // Registration order; indexing keeps the walk sound when a value registers another while it reacts.
  for (std::size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->ControllerChanged(code);
}

void TAnimationController::RebuildGlobalKeys() {
  FGlobalKeys.clear();
  // AddGlobalKey counts up any slot that is not null, so pointers to the keys just freed must go
  // first.
  std::fill(FGlobalKeyFrames.begin(), FGlobalKeyFrames.end(), nullptr);
  for (IAnimatedObject* obj : FObjects) {
    const int count = obj->KeyCount();
    for (int i = 0; i < count; ++i) AddGlobalKey(obj->Key(i)->Frame());
  }
}

}  // namespace zt
