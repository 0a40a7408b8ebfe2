#pragma once
// The time base of one document: frame count, current frame and frame rate, conversions between frames and
// time positions (4800 per second), the registry of the document's animated values, the count of keys on
// each frame, and the update brackets whose end tells the document how to record its undo history.
// Owned by its document; must outlive every value registered with it. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "values/Animation.h"

namespace zt {

// Time positions per second.
constexpr int kPositionsPerSecond = 4800;
constexpr int kDefaultFrameRate = 160;
constexpr int kDefaultFrameCount = 100;
// Frames per second below this are taken as this.
constexpr double kMinFramesPerSecond = 0.001;

// History texts of the controller's own changes.
inline constexpr const char* kHistoryKeyChange = "Key Change";
inline constexpr const char* kHistoryScaleKeys = "Scale Keys";
inline constexpr const char* kHistoryFrames = "Frames";
inline constexpr const char* kHistoryFrameChange = "Frame Change";
inline constexpr const char* kHistoryFrameRate = "Frame Rate";

enum TControllerUpdateAction { caUpdate, caGeneral, caFrameChange };
enum TControllerHistoryMode { chNothing, chUpdate, chAddFirst, chAddAlways };

class TAnimationController;
using TControllerNotifyEvent = std::function<void(TAnimationController* sender)>;
using TControllerUpdateEvent =
    std::function<void(TAnimationController* sender, TControllerHistoryMode mode, const std::string& description)>;

// How many keys of all values lie on one frame.
class TAnimationGlobalKey {
 public:
  explicit TAnimationGlobalKey(int frame) : FFrame(frame) {}
  int Count() const { return FCount; }
  int Frame() const { return FFrame; }

 private:
  friend class TAnimationController;
  int FCount = 1;
  int FFrame;
};

class TAnimationController : public TOwnedObject, public IAnimationController {
 public:
  TAnimationController();
  ~TAnimationController() override;

  // Nearest frame after / before the current one that carries a key; FrameCount() + 1 / 0 when none.
  int FindNextKey();
  int FindPreviousKey();
  // Start of a frame as a date-time value in days.
  double GetFrameTime(int frame);
  // Global keys in the order they were created.
  TAnimationGlobalKey* GetGlobalKey(int idx) { return FGlobalKeys[static_cast<std::size_t>(idx)].get(); }
  int GlobalKeyCount() const { return static_cast<int>(FGlobalKeys.size()); }
  // The global key of a frame, nullptr when no key lies there.
  TAnimationGlobalKey* GlobalKeyAtFrame(int frame);
  void ScaleKeys(int curBeginPosition, int curEndPosition, int newBeginPosition, int newEndPosition);

  bool Animating() const { return FAnimating; }
  void SetAnimating(bool value);
  void SetFrameCount(int value);
  void SetFrameRate(int value);
  double FramesPerSecond() const { return static_cast<double>(kPositionsPerSecond) / FFrameRate; }
  void SetFramesPerSecond(double x);

  TControllerNotifyEvent OnBeginUpdate;
  TControllerUpdateEvent OnEndUpdate;

  // IAnimationController
  void AddGlobalKey(int frame) override;
  void AddObject(IAnimatedObject* obj) override;
  void BeginUpdate() override;
  void EndUpdate(const std::string& description) override;
  int FrameToPosition(int frame) override { return (frame - 1) * FFrameRate; }
  int FrameCount() override { return FFrameCount; }
  int FrameIndex() override { return FFrameIndex; }
  int FrameRate() override { return FFrameRate; }
  bool IsChanging() override { return FIsChanging; }
  bool IsRecording() override { return FAnimating && FRecordingSuspended == 0; }
  void KeyChanged() override;
  int PositionToFrame(int position) override { return position / FFrameRate + 1; }
  void RemoveGlobalKey(int frame) override;
  void RemoveObject(IAnimatedObject* obj) override;
  void ResumeKeyChanges() override { --FKeyChangesSuspended; }
  void ResumeRecording() override { --FRecordingSuspended; }
  void SetFrameIndex(int value) override;
  void SuspendKeyChanges() override { ++FKeyChangesSuspended; }
  void SuspendRecording() override { ++FRecordingSuspended; }

 private:
  class TBracket;
  void RequireUpdate(TControllerUpdateAction action, const std::string& description);
  void PassChange(int code);
  void RebuildGlobalKeys();

  bool FAnimating = false;
  int FFrameCount = 0;
  int FFrameIndex = 1;
  int FFrameRate = kDefaultFrameRate;
  std::vector<TAnimationGlobalKey*> FGlobalKeyFrames;
  std::vector<std::unique_ptr<TAnimationGlobalKey>> FGlobalKeys;
  bool FIsChanging = false;
  int FKeyChangesSuspended = 0;
  TControllerUpdateAction FLastUpdateAction = caUpdate;
  std::vector<IAnimatedObject*> FObjects;
  int FRecordingSuspended = 0;
  TControllerUpdateAction FUpdateAction = caUpdate;
  std::string FUpdateDescription;
  bool FUpdateRequired = false;
  int FUpdating = 0;
};

}  // namespace zt
