#pragma once
// The common part of the adapters over value objects (see AnimationAdapters.h): the sources with the state flags
// gathered while they are added, the multi-update counting, the key status and key commands over all sources,
// and the fan-out of a write to every source inside one update of the active document. TAnimationEyedropAdapter
// adds the eyedropper and Explore modes that the four kinds start for their first source.
//
// Sources are counted references, valid until the owner's next refresh replaces them.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/Eyedropper.h"
#include "tools/adapters/AnimationAdapters.h"
#include "values/Animation.h"

namespace zt {

class TAnimationAdapter : public TInterfacedObject, public virtual IAnimationAdapter, public virtual IAnimationSubject {
 public:
  // IAnimationAdapter
  void BeginMultiUpdate() override;
  void EndMultiUpdate() override;
  void SetSetToDefaultListener(ISetToDefaultListener* listener) override { FSetToDefaultListener = listener; }

  // IAnimationSubject
  bool GetIsKeyFrame() override;
  TAnimationSubjectState GetState() override;
  void GoToNextKey() override { GoToKey(1); }
  void GoToPreviousKey() override { GoToKey(-1); }
  void SetIsKeyFrame(bool value) override;
  void SetToDefault() override;

 protected:
  // Appends Source (nothing for nullptr); outside a multi-update the call brackets itself, so it replaces all.
  void AddSourceInterface(TInterfacePtr<IInterface> source, std::uint32_t flags);
  std::size_t SourceCount() const { return FSources.size(); }
  template <class TValue>
  TValue& Source(std::size_t index) const {
    return dynamic_cast<TValue&>(*FSources[index]);
  }
  template <class TValue>
  TValue* FirstSource() const {
    return FSources.empty() ? nullptr : &Source<TValue>(0);
  }
  bool Has(TAnimationSubjectStateFlag flag) const { return FState.Contains(flag); }
  // Write(source index) for every source in order, inside one update of the active document that ends (without
  // a description: the changed values name the step) also when a write fails.
  void WriteSources(const std::function<void(std::size_t index)>& write);

  // Refreshes the controls and labels after the sources changed.
  virtual void UpdateControl() {}
  // Whether the sources' current values differ.
  virtual bool IsAmbiguous() = 0;

 private:
  IAnimatedObject* Animated(std::size_t index) const { return dynamic_cast<IAnimatedObject*>(FSources[index]); }
  void GoToKey(int direction);

  int FMultiUpdateCount = 0;
  ISetToDefaultListener* FSetToDefaultListener = nullptr;
  std::vector<IInterface*> FSources;  // not held: valid until the next refresh
  TAnimationSubjectState FState;
};

enum class TAdapterEyedropState : std::uint8_t { esActive, esTracking, esCancelling, esDestroying, esStarting };

class TAnimationEyedropAdapter : public TAnimationAdapter {
 public:
  ~TAnimationEyedropAdapter() override;

  TAnimationSubjectState GetState() override;

 protected:
  TAnimationEyedropAdapter();

  // The eyedropper's callbacks hold this link, not the adapter: a callback after the adapter went finds nullptr.
  using TLink = std::shared_ptr<TAnimationEyedropAdapter*>;
  const TLink& Link() const { return FLink; }

  // Starts a mode through Start (which calls the eyedropper with the adapter's callback), marked as starting.
  void StartMode(TControlEyedropMode mode, const std::function<void()>& start);
  // Ends a mode this adapter started: the eyedropper calls back with eaAbort.
  void AbortMode();
  // What the kinds' callbacks do with every call: Remember keeps the tracked value, Write writes the picked one.
  void HandleEyedrop(TEyedropAction action, const std::function<void()>& remember, const std::function<void()>& write);
  bool Tracking() const { return FEyedropState.Contains(TAdapterEyedropState::esTracking); }
  bool Active() const { return FEyedropState.Contains(TAdapterEyedropState::esActive); }
  TControlEyedropMode Mode() const { return FEyedropMode; }

  // Ends a running mode (writing nothing), then RefreshControls.
  void UpdateControl() final;
  // Binds the controls again and enables the labels when there are sources.
  virtual void RefreshControls() = 0;
  // Tells the controls whether a mode of this adapter runs.
  virtual void ShowMode(bool active) = 0;

 private:
  TControlEyedropMode FEyedropMode = TControlEyedropMode::ceOff;
  TFlagSet<TAdapterEyedropState> FEyedropState;
  TLink FLink;
};

// The eyedropper's callback of a kind: reaches the adapter behind Link while it exists, keeps it alive for the
// call and hands it Action and Value (Eyedropped).
template <class TAdapter, class TValue>
auto EyedropCallback(const std::shared_ptr<TAnimationEyedropAdapter*>& link) {
  return [link](TEyedropAction action, TValue value) {
    if (auto* adapter = static_cast<TAdapter*>(*link)) {
      const TInterfacePtr<IAnimationAdapter> hold(adapter);
      adapter->Eyedropped(action, value);
    }
  };
}

// Tells a scalar or complex control that offers the modes which one runs.
void ShowEyedropMode(IInterface* control, TControlEyedropMode mode);

}  // namespace zt
