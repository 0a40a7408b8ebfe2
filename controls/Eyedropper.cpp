#include "controls/Eyedropper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/ExtendedText.h"
#include "foundation/ScopeExit.h"
#include "values/AnimatedObject.h"
#include "values/AnimationCurve.h"  // RoundHalfEven

namespace zt {

// Watches the mouse moves that the program's windows receive while a mode runs. Only the moves delivered to a
// window are looked at: the same move travels on to the widget under the mouse and up its parents, and each
// move must report once.
class TEyedropperEvents : public QObject {
 public:
  explicit TEyedropperEvents(TEyedropper& owner) : FOwner(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseMove || !watched->isWindowType()) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->buttons().testFlag(Qt::LeftButton)) return false;
    return FOwner.MouseMoved(mouse->globalPosition().toPoint());
  }

 private:
  TEyedropper& FOwner;
};

namespace {

TEyedropAction ActionOf(TEyedropProcessAction action) {
  return action == TEyedropProcessAction::epClick ? TEyedropAction::eaClick : TEyedropAction::eaTrack;
}

const void* Identity(IInterface* value) { return value ? dynamic_cast<const void*>(value) : nullptr; }

// Keeps the program's eyedropper until the application object goes.
class TEyedropperHolder : public QObject {
 public:
  using QObject::QObject;
  TEyedropper Eyedropper;
};

}  // namespace

// ---- The mode manager ----

TEyedropper::TEyedropper() : FApplicationEvents(std::make_unique<TEyedropperEvents>(*this)) {}

TEyedropper::~TEyedropper() = default;

bool TEyedropper::Eyedropping() const {
  return FStatus == TEyedropStatus::eyComplex || FStatus == TEyedropStatus::eyScalar ||
         FStatus == TEyedropStatus::eyColor;
}

bool TEyedropper::Exploring() const {
  return FStatus == TEyedropStatus::eyExploreComplex || FStatus == TEyedropStatus::eyExploreScalar;
}

bool TEyedropper::ActiveNumeric() const { return Active() && FStatus != TEyedropStatus::eyColor; }

void TEyedropper::StartEyedropper(TEyedropColorCallback Callback) {
  Start(TEyedropStatus::eyColor, std::make_unique<TColorEyedropHandler>(std::move(Callback)), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropComplexCallback Callback, IComplexValue* TargetValue) {
  Start(TEyedropStatus::eyComplex, std::make_unique<TComplexHandler>(std::move(Callback), TargetValue), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropFloatCallback Callback, IFloatValue* TargetValue) {
  Start(TEyedropStatus::eyScalar, std::make_unique<TFloatHandler>(std::move(Callback), TargetValue), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropIntegerCallback Callback, IOrdinalValue* TargetValue) {
  Start(TEyedropStatus::eyScalar, std::make_unique<TIntegerHandler>(std::move(Callback), TargetValue), nullptr);
}

void TEyedropper::StartExplore(TEyedropComplexCallback Callback, IComplexValue* TargetValue) {
  auto handler = std::make_unique<TComplexHandler>(std::move(Callback), TargetValue);
  Start(TEyedropStatus::eyExploreComplex, std::move(handler), std::make_unique<TComplexExploreView>(TargetValue));
}

void TEyedropper::StartExplore(TEyedropFloatCallback Callback, IFloatValue* TargetValue) {
  auto handler = std::make_unique<TFloatHandler>(std::move(Callback), TargetValue);
  Start(TEyedropStatus::eyExploreScalar, std::move(handler), std::make_unique<TFloatExploreView>(TargetValue));
}

void TEyedropper::StartExplore(TEyedropIntegerCallback Callback, IOrdinalValue* TargetValue) {
  auto handler = std::make_unique<TIntegerHandler>(std::move(Callback), TargetValue);
  Start(TEyedropStatus::eyExploreScalar, std::move(handler), std::make_unique<TIntegerExploreView>(TargetValue));
}

void TEyedropper::Start(TEyedropStatus Status, std::unique_ptr<TEyedropHandler> Handler,
                        std::unique_ptr<TExploreView> View) {
  Abort();
  FStarting = true;
  const TScopeExit started([this] { FStarting = false; });
  FStatus = Status;
  FHandler = std::move(Handler);
  FView = std::move(View);
  FIsMouseOnSurface = true;
  if (auto* application = QCoreApplication::instance()) application->installEventFilter(FApplicationEvents.get());
  Notify();
}

std::unique_ptr<TEyedropHandler> TEyedropper::EndMode() {
  std::unique_ptr<TEyedropHandler> handler = std::move(FHandler);
  FStatus = TEyedropStatus::eyNone;
  if (auto* application = QCoreApplication::instance()) application->removeEventFilter(FApplicationEvents.get());
  Notify();
  return handler;
}

void TEyedropper::Abort() {
  if (!Active()) return;
  // The requester hears of the end while the mode is still installed; the mode ends also when it raises.
  TScopeExit end([this] {
    FView.reset();
    EndMode();
  });
  FHandler->Abort();
}

template <typename TProcess>
void TEyedropper::ProcessWith(TEyedropProcessAction Action, TProcess&& Process) {
  if (Action == TEyedropProcessAction::epTrack) {
    Process(*FHandler);
    return;
  }
  // A pick ends the mode before the requester hears of it; the view lives on through the callback, unless the
  // requester starts a new mode from it.
  TExploreView* endedView = FView.get();
  const TScopeExit freeView([this, endedView] {
    if (FView.get() == endedView) FView.reset();
  });
  const std::unique_ptr<TEyedropHandler> handler = EndMode();
  Process(*handler);
}

void TEyedropper::Process(TColor Color, TEyedropProcessAction Action) {
  if (FStatus != TEyedropStatus::eyColor) return;
  ProcessWith(Action, [&](TEyedropHandler& handler) {
    static_cast<TColorEyedropHandler&>(handler).Process(Color, Action);
  });
}

void TEyedropper::Process(TComplexValue& Complex, TEyedropProcessAction Action) {
  if (!ActiveNumeric()) return;
  ProcessWith(Action,
              [&](TEyedropHandler& handler) { static_cast<TNumberHandler&>(handler).Process(Complex, Action); });
}

void TEyedropper::UpdateValue(IComplexValue& Dest, IComplexValue& Source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(Dest, Source);
}

void TEyedropper::UpdateValue(IFloatValue& Dest, IFloatValue& Source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(Dest, Source);
}

void TEyedropper::UpdateValue(IOrdinalValue& Dest, IOrdinalValue& Source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(Dest, Source);
}

bool TEyedropper::MouseMoved(QPoint ScreenPoint) {
  if (!Active()) return false;
  QWidget* widget = QApplication::widgetAt(ScreenPoint);
  while (widget && !widget->isEnabled()) widget = widget->parentWidget();
  for (; widget; widget = widget->parentWidget()) {
    auto* surface = dynamic_cast<IEyedropperSurface*>(widget);
    if (surface && surface->TrackMouse(ScreenPoint)) {
      FIsMouseOnSurface = true;
      return true;
    }
  }
  FIsMouseOnSurface = false;
  if (FHandler) FHandler->ShowDefault();
  return false;
}

TEyedropper& Eyedropper() {
  static QPointer<TEyedropperHolder> holder;
  if (holder.isNull()) holder = new TEyedropperHolder(QCoreApplication::instance());
  return holder->Eyedropper;
}

// ---- Handlers ----

void TColorEyedropHandler::Process(TColor Color, TEyedropProcessAction Action) { Hear(ActionOf(Action), Color); }

TNumberHandler::TNumberHandler(IInterface* TargetValue)
    : FTarget(Identity(TargetValue)), FValueIsKey(dynamic_cast<IAnimationKey*>(TargetValue)) {
  // Owned values (plain holders, keys) answer no count: their owners free them whenever they like, so only counted
  // ones are held.
  if (dynamic_cast<TInterfacedObject*>(TargetValue)) FValue = TInterfacePtr<IInterface>(TargetValue);
  if (auto* key = dynamic_cast<TAnimationKey*>(TargetValue); key && key->Owner())
    FKeyOwner = TInterfacePtr<IAnimatedObject>(key->Owner());
}

bool TNumberHandler::IsTargetSource(IInterface& Source) const {
  if (!FTarget) return false;
  const void* source = Identity(&Source);
  if (source == FTarget) return true;
  if (!FValueIsKey) return false;
  if (FKeyOwner && Identity(FKeyOwner.get()) != source) return false;
  auto* animated = dynamic_cast<IAnimatedObject*>(&Source);
  if (!animated) return false;
  for (int i = 0; i < animated->KeyCount(); ++i)
    if (Identity(animated->Key(i)) == FTarget) return true;
  return false;
}

TComplexHandler::TComplexHandler(TEyedropComplexCallback Callback, IComplexValue* TargetValue)
    : TCallbackHandler(std::move(Callback), TargetValue) {
  // Until a value is tracked the preview shows the target's own.
  if (TargetValue) FCurrentValue.Assign(*TargetValue);
}

void TComplexHandler::Process(TComplexValue& Complex, TEyedropProcessAction Action) {
  FCurrentValue.Assign(Complex);
  Hear(ActionOf(Action), &Complex);
}

void TComplexHandler::UpdateValue(IComplexValue& Dest, IComplexValue& Source) {
  if (IsTargetSource(Source)) FCurrentValue.AssignTo(Dest);
}

TFloatHandler::TFloatHandler(TEyedropFloatCallback Callback, IFloatValue* TargetValue)
    : TCallbackHandler(std::move(Callback), TargetValue) {
  if (TargetValue) FCurrentValue.Assign(*TargetValue);
}

void TFloatHandler::Process(TComplexValue& Complex, TEyedropProcessAction Action) {
  TFloatValue value;
  value.SetValue(Complex.RealValue());
  FCurrentValue.Assign(value);
  Hear(ActionOf(Action), &value);
}

void TFloatHandler::UpdateValue(IFloatValue& Dest, IFloatValue& Source) {
  if (IsTargetSource(Source)) FCurrentValue.AssignTo(Dest);
}

TIntegerHandler::TIntegerHandler(TEyedropIntegerCallback Callback, IOrdinalValue* TargetValue)
    : TCallbackHandler(std::move(Callback), TargetValue) {
  if (TargetValue) FCurrentValue = TargetValue->Value();
}

void TIntegerHandler::Process(TComplexValue& Complex, TEyedropProcessAction Action) {
  long double number = 0;
  if (!TryTextToExtended(Complex.RealValue(), number) || std::isnan(number)) return;
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  if (number <= lowest)
    FCurrentValue = lowest;
  else if (number >= highest)
    FCurrentValue = highest;
  else
    FCurrentValue = static_cast<std::int32_t>(RoundHalfEven(number));
  Hear(ActionOf(Action), FCurrentValue);
}

void TIntegerHandler::UpdateValue(IOrdinalValue& Dest, IOrdinalValue& Source) {
  if (IsTargetSource(Source)) Dest.SetValue(FCurrentValue);
}

}  // namespace zt
