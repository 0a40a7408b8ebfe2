/*
 * Runs one picking mode at a time and carries values from surfaces to the requester. Start ends
 * the former mode, installs a handler (and a view for Explore), begins watching the mouse and
 * notifies. Mouse moves are offered to the surfaces under the pointer, which answer through
 * Process; the handler turns the report into the target's kind, keeps it for UpdateValue and calls
 * the requester. FStatus tells which kind of handler is installed, and the casts rely on that, so
 * the two must change together. A pick and an abort both end in EndMode.
 */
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
  // isWindowType is true for a QWindow and false for a widget, which is how the copies sent on to
  // widgets are left out. Moves with the left button down pass untouched, so drags work as usual.
  // Answering true stops the move here, before any widget gets it.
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

// The cast to void gives the address of the whole object. Two interface pointers to one object can
// differ, so comparing them directly could miss a match.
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

// Defined here because the header only declares TEyedropperEvents, and its unique_ptr needs the
// complete type to delete it.
TEyedropper::~TEyedropper() = default;

bool TEyedropper::Eyedropping() const {
  return FStatus == TEyedropStatus::eyComplex || FStatus == TEyedropStatus::eyScalar ||
         FStatus == TEyedropStatus::eyColor;
}

bool TEyedropper::Exploring() const {
  return FStatus == TEyedropStatus::eyExploreComplex || FStatus == TEyedropStatus::eyExploreScalar;
}

bool TEyedropper::ActiveNumeric() const { return Active() && FStatus != TEyedropStatus::eyColor; }

// The handler is built before Start runs, and its constructor reports eaDefault, so the new
// requester hears that while a former mode is still installed. The other starts do the same.
void TEyedropper::StartEyedropper(TEyedropColorCallback callback) {
  Start(TEyedropStatus::eyColor, std::make_unique<TColorEyedropHandler>(std::move(callback)), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropComplexCallback callback, IComplexValue* targetValue) {
  Start(TEyedropStatus::eyComplex, std::make_unique<TComplexHandler>(std::move(callback), targetValue), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropFloatCallback callback, IFloatValue* targetValue) {
  Start(TEyedropStatus::eyScalar, std::make_unique<TFloatHandler>(std::move(callback), targetValue), nullptr);
}

void TEyedropper::StartEyedropper(TEyedropIntegerCallback callback, IOrdinalValue* targetValue) {
  Start(TEyedropStatus::eyScalar, std::make_unique<TIntegerHandler>(std::move(callback), targetValue), nullptr);
}

void TEyedropper::StartExplore(TEyedropComplexCallback callback, IComplexValue* targetValue) {
  auto handler = std::make_unique<TComplexHandler>(std::move(callback), targetValue);
  Start(TEyedropStatus::eyExploreComplex, std::move(handler), std::make_unique<TComplexExploreView>(targetValue));
}

void TEyedropper::StartExplore(TEyedropFloatCallback callback, IFloatValue* targetValue) {
  auto handler = std::make_unique<TFloatHandler>(std::move(callback), targetValue);
  Start(TEyedropStatus::eyExploreScalar, std::move(handler), std::make_unique<TFloatExploreView>(targetValue));
}

void TEyedropper::StartExplore(TEyedropIntegerCallback callback, IOrdinalValue* targetValue) {
  auto handler = std::make_unique<TIntegerHandler>(std::move(callback), targetValue);
  Start(TEyedropStatus::eyExploreScalar, std::move(handler), std::make_unique<TIntegerExploreView>(targetValue));
}

// Subscribers hear twice when a mode replaces another: first the end, with status eyNone and
// Starting() false, then the start, with the new status and Starting() true. The scope exit clears
// the flag even if a subscriber throws.
void TEyedropper::Start(TEyedropStatus status, std::unique_ptr<TEyedropHandler> handler,
                        std::unique_ptr<TExploreView> view) {
  Abort();
  FStarting = true;
  const TScopeExit started([this] { FStarting = false; });
  FStatus = status;
  FHandler = std::move(handler);
  FView = std::move(view);
  FIsMouseOnSurface = true;
  if (auto* application = QCoreApplication::instance()) application->installEventFilter(FApplicationEvents.get());
  Notify();
}

// Status and handler are cleared before Notify, so subscribers already see no active mode. FView
// is left to the callers, because a pick keeps it longer than an abort does.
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
    // The view goes first, so subscribers told by EndMode find View() null.
    FView.reset();
    EndMode();
  });
  FHandler->Abort();
}

template <typename TProcess>
void TEyedropper::ProcessWith(TEyedropProcessAction action, TProcess&& process) {
  if (action == TEyedropProcessAction::epTrack) {
    process(*FHandler);
    return;
  }
  // A pick ends the mode before the requester hears of it; the view lives on through the callback, unless the
  // requester starts a new mode from it.
  TExploreView* endedView = FView.get();
  // A mode started from the callback replaces FView, and its view is made while the old one still
  // exists, so the addresses differ and the new view is kept.
  const TScopeExit freeView([this, endedView] {
    if (FView.get() == endedView) FView.reset();
  });
  // The local owner keeps the handler alive during its own callback, even when that installs
  // another one.
  const std::unique_ptr<TEyedropHandler> handler = EndMode();
  process(*handler);
}

void TEyedropper::Process(TColor Color, TEyedropProcessAction action) {
  if (FStatus != TEyedropStatus::eyColor) return;
  ProcessWith(action, [&](TEyedropHandler& handler) {
    static_cast<TColorEyedropHandler&>(handler).Process(Color, action);
  });
}

void TEyedropper::Process(TComplexValue& Complex, TEyedropProcessAction action) {
  if (!ActiveNumeric()) return;
  ProcessWith(action,
              [&](TEyedropHandler& handler) { static_cast<TNumberHandler&>(handler).Process(Complex, action); });
}

void TEyedropper::UpdateValue(IComplexValue& dest, IComplexValue& source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(dest, source);
}

void TEyedropper::UpdateValue(IFloatValue& dest, IFloatValue& source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(dest, source);
}

void TEyedropper::UpdateValue(IOrdinalValue& dest, IOrdinalValue& source) {
  if (ActiveNumeric()) static_cast<TNumberHandler&>(*FHandler).UpdateValue(dest, source);
}

// The search starts at the nearest enabled widget and climbs the parents; a surface that answers
// false passes the move on to those above it. With no taker the requester is shown the default and
// the move travels on.
bool TEyedropper::MouseMoved(QPoint screenPoint) {
  if (!Active()) return false;
  QWidget* widget = QApplication::widgetAt(screenPoint);
  while (widget && !widget->isEnabled()) widget = widget->parentWidget();
  for (; widget; widget = widget->parentWidget()) {
    auto* surface = dynamic_cast<IEyedropperSurface*>(widget);
    if (surface && surface->TrackMouse(screenPoint)) {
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
  // The application owns the holder and deletes it; the QPointer then turns null instead of
  // dangling.
  if (holder.isNull()) holder = new TEyedropperHolder(QCoreApplication::instance());
  return holder->Eyedropper;
}

// ---- Handlers ----

void TColorEyedropHandler::Process(TColor color, TEyedropProcessAction action) { Hear(ActionOf(action), color); }

TNumberHandler::TNumberHandler(IInterface* targetValue)
    : FTarget(Identity(targetValue)), FValueIsKey(dynamic_cast<IAnimationKey*>(targetValue)) {
  // Owned values (plain holders, keys) answer no count: their owners free them whenever they like, so only counted
  // ones are held.
  if (dynamic_cast<TInterfacedObject*>(targetValue)) FValue = TInterfacePtr<IInterface>(targetValue);
  if (auto* key = dynamic_cast<TAnimationKey*>(targetValue); key && key->Owner())
    FKeyOwner = TInterfacePtr<IAnimatedObject>(key->Owner());
}

bool TNumberHandler::IsTargetSource(IInterface& Source) const {
  if (!FTarget) return false;
  const void* source = Identity(&Source);
  if (source == FTarget) return true;
  if (!FValueIsKey) return false;
  // With a known owner, other sources are turned away without a search. Otherwise the source's
  // present keys are compared, so a key that has left its owner no longer matches.
  if (FKeyOwner && Identity(FKeyOwner.get()) != source) return false;
  auto* animated = dynamic_cast<IAnimatedObject*>(&Source);
  if (!animated) return false;
  for (int i = 0; i < animated->KeyCount(); ++i)
    if (Identity(animated->Key(i)) == FTarget) return true;
  return false;
}

TComplexHandler::TComplexHandler(TEyedropComplexCallback callback, IComplexValue* targetValue)
    : TCallbackHandler(std::move(callback), targetValue) {
  // Until a value is tracked the preview shows the target's own.
  if (targetValue) FCurrentValue.Assign(*targetValue);
}

// The value is stored before the requester hears of it, so a callback that redraws the preview
// while tracking gets the new one through UpdateValue.
void TComplexHandler::Process(TComplexValue& complex, TEyedropProcessAction action) {
  FCurrentValue.Assign(complex);
  Hear(ActionOf(action), &complex);
}

void TComplexHandler::UpdateValue(IComplexValue& dest, IComplexValue& source) {
  if (IsTargetSource(source)) FCurrentValue.AssignTo(dest);
}

TFloatHandler::TFloatHandler(TEyedropFloatCallback callback, IFloatValue* targetValue)
    : TCallbackHandler(std::move(callback), targetValue) {
  if (targetValue) FCurrentValue.Assign(*targetValue);
}

// The requester is lent the local value, not FCurrentValue, which stays for the preview.
void TFloatHandler::Process(TComplexValue& complex, TEyedropProcessAction action) {
  TFloatValue value;
  value.SetValue(complex.RealValue());
  FCurrentValue.Assign(value);
  Hear(ActionOf(action), &value);
}

void TFloatHandler::UpdateValue(IFloatValue& dest, IFloatValue& source) {
  if (IsTargetSource(source)) FCurrentValue.AssignTo(dest);
}

TIntegerHandler::TIntegerHandler(TEyedropIntegerCallback callback, IOrdinalValue* targetValue)
    : TCallbackHandler(std::move(callback), targetValue) {
  if (targetValue) FCurrentValue = targetValue->Value();
}

void TIntegerHandler::Process(TComplexValue& complex, TEyedropProcessAction action) {
  long double number = 0;
  if (!TryTextToExtended(complex.RealValue(), number) || std::isnan(number)) return;
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  // The limits are tested before the cast, since converting a number outside the 32-bit range is
  // undefined; infinities end here too. So 3e9 gives 2147483647, while 2.5 gives 2 and 3.5 gives
  // 4.
  if (number <= lowest)
    FCurrentValue = lowest;
  else if (number >= highest)
    FCurrentValue = highest;
  else
    FCurrentValue = static_cast<std::int32_t>(RoundHalfEven(number));
  Hear(ActionOf(action), FCurrentValue);
}

void TIntegerHandler::UpdateValue(IOrdinalValue& dest, IOrdinalValue& source) {
  if (IsTargetSource(source)) dest.SetValue(FCurrentValue);
}

}  // namespace zt
