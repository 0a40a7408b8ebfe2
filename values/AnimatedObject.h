#pragma once
// The common base of every animated value, and of its keys. An animated value keeps its keys sorted by time
// position, a static key that holds the value while there are no keys, and the key at the current frame. It
// decides where a newly set value goes, computes the value at any frame from the keys around it, batches
// its change reports in update brackets, and reads and writes the one-line animated text form.
//
// Values are reference counted (create them through the factories of the value types, which finish construction);
// keys belong to their value. An owner or controller that goes first lets go of the values others still hold
// (Orphan, ReleaseController). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UpdateBracket.h"
#include "values/Animation.h"

namespace zt {

class TAnimatedObject;

class TAnimationKey : public TOwnedObject, public IAnimationKey {
 public:
  // Frame 1, position 0, unlisted; smooth curves when the owner interpolates, else stepped. The key class
  // of each value type takes the owner's current value in its own constructor.
  explicit TAnimationKey(TAnimatedObject* owner);
  ~TAnimationKey() override;

  int Index() const { return FIndex; }
  TAnimatedObject* Owner() const { return FOwner; }
  // Takes the owner's current value.
  virtual void Reset() = 0;
  // Recomputes the frame from the position (after a frame-rate change), moving the key's global count.
  void UpdateFrame();
  // Used by the owner after every change of its list; a key entering the list is counted on its frame.
  void SetIndex(int value);

  // IAnimationKey
  int Frame() override { return FFrame; }
  TAnimationCurve LeftCurve() override { return FLeftCurve; }
  int Position() override { return FPosition; }
  TAnimationCurve RightCurve() override { return FRightCurve; }
  void SetFrame(int value) override;
  void SetLeftCurve(TAnimationCurve value) override;
  void SetPosition(int value) override;
  void SetRightCurve(TAnimationCurve value) override;
  std::uint64_t Serial() override { return FSerial; }

 protected:
  // Reports a change of this key's value to the owner.
  void Changed();

 private:
  bool IsListed() const { return FIndex != -1; }

  int FFrame = 1;
  int FIndex = -1;
  TAnimationCurve FLeftCurve;
  TAnimatedObject* FOwner;
  int FPosition = 0;
  TAnimationCurve FRightCurve;
  const std::uint64_t FSerial;
};

// The keys around a frame: the value there lies between StartKey and EndKey at Fraction (EndKey nullptr
// when the frame does not lie strictly between two keys).
struct TKeyInterpolation {
  double Fraction = 0;
  TAnimationKey* BeforeKey = nullptr;
  TAnimationKey* StartKey = nullptr;
  TAnimationKey* EndKey = nullptr;
  TAnimationKey* AfterKey = nullptr;
};

// The integer value between the keys around a frame (ordinals, colour channels): the start key's value when
// the segment is stepped or there is no end key, else the eased value rounded to the nearest integer (ties to
// even).
int InterpolateInteger(const TKeyInterpolation& keys, const std::function<int(TAnimationKey*)>& valueOf,
                       bool exponential);

enum TAnimatedUpdate : std::uint8_t { auKeyChange, auValueChange, auEditingValue };
using TAnimatedUpdateState = TFlagSet<TAnimatedUpdate>;

class TAnimatedObject : public TInterfacedObject, public IAnimatedObject {
 public:
  ~TAnimatedObject() override;

  // Brackets nest; closing the outermost delivers the pending reports.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  // Records that keys changed (Sender: the key that changed, or nullptr) and reports at once outside brackets.
  void NotifyKeyChange(TAnimationKey* sender);
  void SortKeys();
  TAnimationKey* GetInternalKey(int idx) { return FKeys[static_cast<std::size_t>(idx)].get(); }
  int Count() const { return static_cast<int>(FKeys.size()); }
  // The keys around a frame.
  TKeyInterpolation KeysAround(int frame);
  // Used by an owner that goes while someone else still holds this value: the value leaves the document (its
  // keys' counts taken off the time base, unregistered from both) and lives on under the stand-by owner and time
  // base, so that late edits and the final release reach nothing freed.
  void Orphan();
  // Used by a time base that goes first: the value continues on the stand-by time base.
  void ReleaseController();

  // IAnimatedRange
  void ClearKeys() override;
  int GetBeginFrame() override;
  int GetEndFrame() override;
  void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) override;

  // IAnimatedObject
  void ControllerChanged(int flags) override;
  void DeleteKey(int idx) override;
  IAnimationKey* FindKey(int direction) override;
  IAnimationController* Controller() override { return FController; }
  bool IsExponential() override { return FIsExponential; }
  bool IsKeyAtFrame() override { return FCurrentKey != nullptr; }
  IAnimationKey* Key(int idx) override { return GetInternalKey(idx); }
  int KeyCount() override { return Count(); }
  int State() override;
  std::string Text() override;
  int InsertKey(int frame) override;
  void ScaleKeyPositions(int curBeginPosition, int curEndPosition, int newBeginPosition,
                         int newEndPosition) override;
  void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd, const std::vector<bool>& selection) override;
  void SetIsExponential(bool value) override;
  void SetIsKeyAtFrame(bool value) override;
  void SetText(const std::string& text) override;

 protected:
  explicit TAnimatedObject(IAnimationOwner* owner);
  // Second step of construction, run by the factories once the value type is complete: creates the static
  // key and registers with the controller and the owner.
  void Initialize();

  // A new key of the value type holding the current value.
  virtual std::unique_ptr<TAnimationKey> CreateKey() = 0;
  // Computes the value for the given keys, stores it as the current value and reports when it changed.
  virtual void ApplyInterpolation(const TKeyInterpolation& keys) = 0;

  // Where a newly set value goes: the key to store it in, or nullptr when all keys must move instead.
  // Leaves an update bracket open for the caller, who closes it with EndUpdate in every case.
  TAnimationKey* GetKeyForChange();
  // Runs Body and closes the bracket that the caller opened, also when Body fails.
  template <typename F>
  void CloseAfter(F&& body) {
    TUpdateBracket bracket(*this, kAdoptBracket);
    body();
  }
  // Records that the current value changed (reported at once outside brackets).
  void ValueChangedNow();
  IAnimationOwner* AnimationOwner() const { return FOwner; }

 private:
  // Index of the first key at or after Frame (Count() when none); AtFrame tells whether it lies on Frame.
  int FindKeyIndex(int frame, bool* atFrame = nullptr) const;
  void LookUpCurrentKey();
  void UpdateValue();
  void Renumber();
  void DeliverNotifications();
  void ScaleSelected(int curBegin, int curEnd, int newBegin, int newEnd, const std::vector<bool>* selection);
  // Appends an unlisted key for the text reader.
  TAnimationKey* AppendKey();

  IAnimationController* FController;
  TAnimationKey* FCurrentKey = nullptr;
  bool FIsExponential = false;
  std::vector<std::unique_ptr<TAnimationKey>> FKeys;
  IAnimationOwner* FOwner;
  std::unique_ptr<TAnimationKey> FStaticKey;
  int FSuspendSort = 0;
  TAnimatedUpdateState FUpdateState;
  int FUpdating = 0;
  bool FRegistered = false;
};

}  // namespace zt
