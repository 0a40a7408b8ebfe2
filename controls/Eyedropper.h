#pragma once
// The eyedropper: one program-wide object that runs at most one value-picking mode at a time for one requester.
// In the eyedropper modes the user moves the mouse over a surface that reports the value under it (a fractal
// window reports numbers, the gradient curve colours); in Explore mode over the Exploring window, whose view turns
// its pixels into values of the parameter. Every reported value reaches the requester's callback, a click picks one
// and ends the mode, and moving off every surface shows the target's own value again. A new start or an abort ends
// the running mode; subscribers hear of every start and end.
//
// While a mode runs an application event filter watches the mouse moves of the program's windows; moves outside
// them reach no filter, so the last report stands until the pointer comes back.
//
// Callbacks run synchronously; the value objects they get are lent for the call. A number target that is counted
// is held until the mode ends, so that no other value takes its address meanwhile. Like every holder of an animated
// value, the requester still ends its mode before the layer (or document) that owns its target goes: a value that
// outlives its owner reaches back into it when it is freed. Main thread only.

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/ExploreView.h"
#include "foundation/Color.h"
#include "foundation/NotificationManager.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

class QEvent;
class QObject;

namespace zt {

enum class TEyedropStatus { eyNone, eyComplex, eyScalar, eyColor, eyExploreComplex, eyExploreScalar };
// What a surface reports.
enum class TEyedropProcessAction { epTrack, epClick };
// What a requester hears: eaDefault shows the target's own value, eaTrack a value under the mouse, eaClick the
// picked value (the mode has ended), eaAbort the end without a pick. The value is null (or 0) with eaDefault and
// eaAbort.
enum class TEyedropAction { eaDefault, eaTrack, eaClick, eaAbort };

using TEyedropColorCallback = std::function<void(TEyedropAction action, TColor value)>;
using TEyedropComplexCallback = std::function<void(TEyedropAction action, TComplexValue* value)>;
using TEyedropFloatCallback = std::function<void(TEyedropAction action, TFloatValue* value)>;
using TEyedropIntegerCallback = std::function<void(TEyedropAction action, std::int32_t value)>;

// A widget that can report the value under the mouse. TrackMouse answers true when ScreenPoint lies on it and it
// serves the running mode, and then reports the value itself (Process with epTrack); a click during the mode
// reports with epClick.
class IEyedropperSurface {
 public:
  virtual bool TrackMouse(QPoint screenPoint) = 0;

 protected:
  ~IEyedropperSurface() = default;
};

class TEyedropHandler;
class TEyedropperEvents;

class TEyedropper : public TNotificationManager {
 public:
  TEyedropper();
  // Frees the running mode without callbacks.
  ~TEyedropper() override;

  TEyedropStatus Status() const { return FStatus; }
  bool Active() const { return FStatus != TEyedropStatus::eyNone; }
  bool Eyedropping() const;
  bool Exploring() const;
  bool ActiveNumeric() const;
  // Whether the last mouse move was taken by a surface.
  bool IsMouseOnSurface() const { return FIsMouseOnSurface; }
  // True while a start notifies its subscribers.
  bool Starting() const { return FStarting; }
  // The view of the running Explore mode, else null.
  TExploreView* View() const { return FView.get(); }

  // Colour picking.
  void StartEyedropper(TEyedropColorCallback callback);
  // Number picking for a target value (scalars take the real part).
  void StartEyedropper(TEyedropComplexCallback callback, IComplexValue* targetValue);
  void StartEyedropper(TEyedropFloatCallback callback, IFloatValue* targetValue);
  void StartEyedropper(TEyedropIntegerCallback callback, IOrdinalValue* targetValue);
  // Explore mode around the target value.
  void StartExplore(TEyedropComplexCallback callback, IComplexValue* targetValue);
  void StartExplore(TEyedropFloatCallback callback, IFloatValue* targetValue);
  void StartExplore(TEyedropIntegerCallback callback, IOrdinalValue* targetValue);

  // A surface reports a colour; ignored unless colour picking runs.
  void Process(TColor color, TEyedropProcessAction action);
  // A surface reports a number (scalars in the real part); ignored unless a number mode runs.
  void Process(TComplexValue& complex, TEyedropProcessAction action);
  // Ends the running mode without a pick.
  void Abort();

  // The preview of a layer substitutes the tracked value into its copy: Dest, a value of the copy, takes the last
  // tracked value when Source, the same value of the original, is the target, or holds the target as one of its
  // keys. Any other pair, and a value of another kind than the mode's, is left alone.
  void UpdateValue(IComplexValue& dest, IComplexValue& source);
  void UpdateValue(IFloatValue& dest, IFloatValue& source);
  void UpdateValue(IOrdinalValue& dest, IOrdinalValue& source);

 private:
  friend class TEyedropperEvents;

  void Start(TEyedropStatus status, std::unique_ptr<TEyedropHandler> handler, std::unique_ptr<TExploreView> view);
  // Takes the mode's handler out and the status to eyNone, stops watching the mouse and notifies.
  std::unique_ptr<TEyedropHandler> EndMode();
  template <typename TProcess>
  void ProcessWith(TEyedropProcessAction action, TProcess&& process);
  // A mouse move without the left button at ScreenPoint: true when a surface took it.
  bool MouseMoved(QPoint screenPoint);

  std::unique_ptr<TEyedropperEvents> FApplicationEvents;
  std::unique_ptr<TEyedropHandler> FHandler;
  bool FIsMouseOnSurface = false;
  bool FStarting = false;
  TEyedropStatus FStatus = TEyedropStatus::eyNone;
  std::unique_ptr<TExploreView> FView;
};

// The program's eyedropper, made on first use once the application exists and freed with it.
TEyedropper& Eyedropper();

// ---- Handlers: what a running mode does with reports ----

class TEyedropHandler {
 public:
  virtual ~TEyedropHandler() = default;
  // The requester hears eaAbort.
  virtual void Abort() = 0;
  // The requester hears eaDefault.
  virtual void ShowDefault() = 0;
};

// Keeps the target value (counted, when it is) and the last tracked value for the preview.
class TNumberHandler : public TEyedropHandler {
 public:
  virtual void Process(TComplexValue& complex, TEyedropProcessAction action) = 0;
  // Each handler takes the values of its own kind; the others are left alone.
  virtual void UpdateValue(IComplexValue&, IComplexValue&) {}
  virtual void UpdateValue(IFloatValue&, IFloatValue&) {}
  virtual void UpdateValue(IOrdinalValue&, IOrdinalValue&) {}

 protected:
  explicit TNumberHandler(IInterface* targetValue);
  // Whether Source is the target, or (for a key as target) the animated value that holds it.
  bool IsTargetSource(IInterface& source) const;

 private:
  // Keeps a counted target alive, so that its address is never taken by another value while the mode runs.
  TInterfacePtr<IInterface> FValue;
  // The target's address, only ever compared.
  const void* FTarget;
  // A key is owned by its animated value: that value, held counted, is the only source that can hold it.
  bool FValueIsKey;
  TInterfacePtr<IAnimatedObject> FKeyOwner;
};

// A handler of TBase whose requester hears values of type TValue (null or 0 with eaDefault and eaAbort). The
// constructor stores the callback, TBase takes the other arguments, and the requester hears eaDefault at once.
template <typename TBase, typename TValue>
class TCallbackHandler : public TBase {
 public:
  using TCallback = std::function<void(TEyedropAction action, TValue value)>;

  void Abort() final { Hear(TEyedropAction::eaAbort, TValue{}); }
  void ShowDefault() final { Hear(TEyedropAction::eaDefault, TValue{}); }

 protected:
  template <typename... TBaseArgs>
  explicit TCallbackHandler(TCallback callback, TBaseArgs... args) : TBase(args...), FCallback(std::move(callback)) {
    ShowDefault();
  }
  void Hear(TEyedropAction action, TValue value) {
    if (FCallback) FCallback(action, value);
  }

 private:
  TCallback FCallback;
};

class TColorEyedropHandler final : public TCallbackHandler<TEyedropHandler, TColor> {
 public:
  explicit TColorEyedropHandler(TEyedropColorCallback callback) : TCallbackHandler(std::move(callback)) {}
  void Process(TColor color, TEyedropProcessAction action);
};

class TComplexHandler final : public TCallbackHandler<TNumberHandler, TComplexValue*> {
 public:
  TComplexHandler(TEyedropComplexCallback callback, IComplexValue* targetValue);
  void Process(TComplexValue& complex, TEyedropProcessAction action) override;
  using TNumberHandler::UpdateValue;
  void UpdateValue(IComplexValue& dest, IComplexValue& source) override;

 private:
  TComplexValue FCurrentValue;
};

class TFloatHandler final : public TCallbackHandler<TNumberHandler, TFloatValue*> {
 public:
  TFloatHandler(TEyedropFloatCallback callback, IFloatValue* targetValue);
  // The real part's text.
  void Process(TComplexValue& complex, TEyedropProcessAction action) override;
  using TNumberHandler::UpdateValue;
  void UpdateValue(IFloatValue& dest, IFloatValue& source) override;

 private:
  TFloatValue FCurrentValue;
};

class TIntegerHandler final : public TCallbackHandler<TNumberHandler, std::int32_t> {
 public:
  TIntegerHandler(TEyedropIntegerCallback callback, IOrdinalValue* targetValue);
  // The real part rounded to the nearest integer (halves to even), saturated to 32 bits; a real part that is no
  // number reports nothing.
  void Process(TComplexValue& complex, TEyedropProcessAction action) override;
  using TNumberHandler::UpdateValue;
  void UpdateValue(IOrdinalValue& dest, IOrdinalValue& source) override;

 private:
  std::int32_t FCurrentValue = 0;
};

}  // namespace zt
