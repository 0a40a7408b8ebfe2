#pragma once
// The vocabulary of the animation model: curve kinds, capabilities, the five interfaces that tie animated
// values to their owners and to the document's time base, the owner and container nodes of the ownership
// tree, and the stand-by time base of objects that belong to no document.
//
// Ownership: containers and owners are owned objects, freed by whoever created them; animated values are
// reference counted (TInterfacePtr) and live while someone holds them. Child lists hold plain pointers; a child
// unregisters itself when it goes. Everything here belongs to the main thread and nothing locks.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Interface.h"
#include "foundation/OwnedObject.h"

namespace zt {

enum TAnimationCurve : std::uint8_t { acStep, acLinear, acSmooth };
enum TAnimationCapability : std::uint8_t { acInterpolation, acExponential };

// A small set of enumeration values, bit N standing for the value N (as the stored option words expect).
template <typename E>
class TFlagSet {
 public:
  constexpr TFlagSet() = default;
  constexpr TFlagSet(std::initializer_list<E> values) {
    for (E v : values) FBits |= Bit(v);
  }
  static constexpr TFlagSet FromBits(unsigned bits) {
    TFlagSet s;
    s.FBits = bits;
    return s;
  }
  constexpr bool Contains(E v) const { return (FBits & Bit(v)) != 0; }
  constexpr void Include(E v) { FBits |= Bit(v); }
  constexpr void Exclude(E v) { FBits &= ~Bit(v); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr unsigned Bits() const { return FBits; }
  constexpr bool operator==(const TFlagSet&) const = default;

 private:
  static constexpr unsigned Bit(E v) { return 1u << static_cast<unsigned>(v); }
  unsigned FBits = 0;
};

using TAnimationCapabilities = TFlagSet<TAnimationCapability>;

// Base of every error of the animation units.
class EAnimationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An animated value text that cannot be read.
class EAnimatedValueError : public EAnimationError {
 public:
  using EAnimationError::EAnimationError;
};

class IAnimationController;
class IAnimationKey;

// Anything that has keys spanning a range of frames.
class IAnimatedRange : public virtual IInterface {
 public:
  virtual void ClearKeys() = 0;
  // First and last frame that carries a key; 1 and 0 (an empty range) without keys.
  virtual int GetBeginFrame() = 0;
  virtual int GetEndFrame() = 0;
  virtual void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) = 0;

 protected:
  ~IAnimatedRange() = default;
};

// One key of an animated value.
class IAnimationKey : public virtual IInterface {
 public:
  virtual int Frame() = 0;
  virtual TAnimationCurve LeftCurve() = 0;
  virtual int Position() = 0;
  virtual TAnimationCurve RightCurve() = 0;
  virtual std::string Text() = 0;
  virtual void SetFrame(int value) = 0;
  virtual void SetLeftCurve(TAnimationCurve value) = 0;
  virtual void SetPosition(int value) = 0;
  virtual void SetRightCurve(TAnimationCurve value) = 0;
  virtual void SetText(const std::string& value) = 0;
  // A number no other key of this process has had or will have: a key is found again by it after keys were
  // freed and their memory possibly given to new keys.
  virtual std::uint64_t Serial() = 0;

 protected:
  ~IAnimationKey() = default;
};

// One animated value, whatever its type.
class IAnimatedObject : public IAnimatedRange {
 public:
  using IAnimatedRange::ScaleKeys;
  // Flags: 1 the current frame changed, 2 the frame rate changed.
  virtual void ControllerChanged(int flags) = 0;
  virtual void DeleteKey(int idx) = 0;
  // Direction 0: the first key after the current frame; 1: the last key before it; nullptr when none.
  virtual IAnimationKey* FindKey(int direction) = 0;
  virtual TAnimationCapabilities Capabilities() = 0;
  virtual IAnimationController* Controller() = 0;
  virtual bool IsExponential() = 0;
  virtual bool IsKeyAtFrame() = 0;
  virtual IAnimationKey* Key(int idx) = 0;
  virtual int KeyCount() = 0;
  // Flags for the editing controls: 1 has keys, 2 recording, 4 a key before, 8 a key after the current frame.
  virtual int State() = 0;
  // The complete animated text form; ValueText carries only the current value.
  virtual std::string Text() = 0;
  virtual std::string ValueText() = 0;
  virtual int InsertKey(int frame) = 0;
  virtual void ScaleKeyPositions(int curBeginPosition, int curEndPosition, int newBeginPosition,
                                 int newEndPosition) = 0;
  virtual void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd, const std::vector<bool>& selection) = 0;
  virtual void SetIsExponential(bool value) = 0;
  virtual void SetIsKeyAtFrame(bool value) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetValueText(const std::string& text) = 0;

 protected:
  ~IAnimatedObject() = default;
};

// The time base of a document.
class IAnimationController : public virtual IInterface {
 public:
  virtual void AddGlobalKey(int frame) = 0;
  virtual void AddObject(IAnimatedObject* obj) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate(const std::string& description) = 0;
  virtual int FrameToPosition(int frame) = 0;
  virtual int FrameCount() = 0;
  virtual int FrameIndex() = 0;
  // Positions per frame.
  virtual int FrameRate() = 0;
  virtual bool IsChanging() = 0;
  virtual bool IsRecording() = 0;
  virtual void KeyChanged() = 0;
  virtual int PositionToFrame(int position) = 0;
  virtual void RemoveGlobalKey(int frame) = 0;
  virtual void RemoveObject(IAnimatedObject* obj) = 0;
  virtual void ResumeKeyChanges() = 0;
  virtual void ResumeRecording() = 0;
  virtual void SetFrameIndex(int value) = 0;
  virtual void SuspendKeyChanges() = 0;
  virtual void SuspendRecording() = 0;

 protected:
  ~IAnimationController() = default;
};

// What an animated value asks of its owner.
class IAnimationOwner : public virtual IInterface {
 public:
  virtual void AddObject(IAnimatedRange* obj) = 0;
  virtual IAnimationController* Controller() = 0;
  virtual void InvalidateRange() = 0;
  virtual void RemoveObject(IAnimatedRange* obj) = 0;
  // Before an owned value is set or its text replaced; Obj is the value object itself.
  virtual void ValueChanging(IInterface* obj) = 0;
  // After an owned value (its current value, or its keys and value together) changed.
  virtual void ValueChanged(IInterface* obj) = 0;

 protected:
  ~IAnimationOwner() = default;
};

// A light owner that forwards everything to its own owner; descendants hook the two value events. It remembers
// the values registered through it: those that someone else still holds when it goes leave the document.
class TAnimationOwner : public TOwnedObject, public IAnimationOwner {
 public:
  explicit TAnimationOwner(IAnimationOwner* owner) : FOwner(owner) {}
  ~TAnimationOwner() override;

  void AddObject(IAnimatedRange* obj) override;
  IAnimationController* Controller() override { return FOwner->Controller(); }
  void InvalidateRange() override { FOwner->InvalidateRange(); }
  void RemoveObject(IAnimatedRange* obj) override;
  void ValueChanging(IInterface*) override {}
  void ValueChanged(IInterface*) override {}

 private:
  IAnimationOwner* FOwner;
  std::vector<IAnimatedRange*> FObjects;
};

// A node of the ownership tree: collects its children, caches their joint frame range and hears about
// changes of its values. A root holds the controller; a sub-container takes its owner's. Children that outlive
// it (someone else holds them) are let go: containers stay without an owner, values leave the document.
class TAnimationContainer : public TOwnedObject, public IAnimatedRange, public IAnimationOwner {
 public:
  explicit TAnimationContainer(IAnimationController* controller);
  explicit TAnimationContainer(TAnimationContainer* owner);
  ~TAnimationContainer() override;

  TAnimationContainer* Owner() const { return FOwner; }
  void SetOwner(TAnimationContainer* value);

  // IAnimationOwner
  void AddObject(IAnimatedRange* obj) override;
  IAnimationController* Controller() override { return FController; }
  void InvalidateRange() override;
  void RemoveObject(IAnimatedRange* obj) override;
  void ValueChanging(IInterface*) override {}
  void ValueChanged(IInterface*) override {}

  // IAnimatedRange
  void ClearKeys() override;
  int GetBeginFrame() override;
  int GetEndFrame() override;
  void ScaleKeys(int curBegin, int curEnd, int newBegin, int newEnd) override;

 private:
  void UpdateRange();

  int FBeginFrame = 1;
  IAnimationController* FController;
  int FEndFrame = 0;
  bool FIsRangeValid = false;
  // False once the destructor has let go of the children, so late unregistrations find nothing to do.
  bool FHasObjects = true;
  std::vector<IAnimatedRange*> FObjects;
  TAnimationContainer* FOwner = nullptr;
};

// The shared stand-by time base: 100 frames of 160 positions, frame 1, never recording; keys register
// nowhere. Lives until the program ends.
IAnimationController* DummyAnimationController();
// The owner of values whose owner went: it answers the stand-by time base and hears nothing. Lives until the
// program ends.
IAnimationOwner* StandByAnimationOwner();

// The animated text of Obj, and setting it; std::bad_cast when Obj is no animated value (the
// interface-cast error).
std::string GetAnimatedValueText(IInterface* obj);
void SetAnimatedValueText(IInterface* obj, const std::string& text);

}  // namespace zt
