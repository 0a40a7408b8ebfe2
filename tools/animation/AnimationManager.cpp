/*
 * Runs four timed animations from one timer, with FStatus choosing what a tick does. Start sets
 * the status and creates the timer and the event filter; Stop destroys both and returns to idle.
 * FNextFrame links the callers to the ticks: GoToFrame writes the wanted frame there, and playback
 * advances it as a fractional position. The active document is looked up again at each tick, so an
 * animation follows a change of the active window and ends when there is none.
 */
#include "tools/animation/AnimationManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerVisitors.h"
#include "foundation/UpdateBracket.h"
#include "layers/Gradient.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"

namespace zt {

namespace {

// Both defaults serve only while there is no configuration manager; configured values are clamped
// to their ranges instead.
constexpr int kDefaultSpeed = 2;
constexpr double kDefaultPreviewRate = 10;

// Moves the colour group's rotation of every editable layer by the step; the opacity group keeps its place.
class TStepColorsAction : public TLayerEnumerator {
 public:
  explicit TStepColorsAction(int step) : TLayerEnumerator({TLayerEnumOption::leEditableOnly}), FStep(step) {}

 protected:
  void VisitLayer(TLayer& layer) override {
    IOrdinalValue& rotation = layer.Gradient().Color().Rotation();
    // The step is subtracted, so cycling forward at speed 2 takes a rotation of 10 to 8 and
    // cycling backward, with step -2, takes it to 12.
    rotation.SetValue(rotation.Value() - FStep);
  }

 private:
  int FStep;
};

// Null both without an active window and for a window that has no document.
TInteractiveFractal* ActiveFractal() {
  TFractalForm* form = FractalManager().FractalForm();
  return form != nullptr ? form->FractalOrNull() : nullptr;
}

// The clamp to 1..50 keeps the timer interval between 20 and 1000 ms and the divisor in
// AdvanceFrame above zero.
double PreviewFramesPerSecond() {
  if (UIConfigManager() == nullptr) return kDefaultPreviewRate;
  return std::clamp(UIConfigManager()->Fractal().PreviewFramesPerSecond(), TAnimationManager::kMinPreviewRate,
                    TAnimationManager::kMaxPreviewRate);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundFrame(double frame) { return static_cast<int>(std::nearbyint(frame)); }

}  // namespace

// The application-wide event filter installed while the manager runs.
class TAnimationManager::TMessageHook : public QObject {
 public:
  explicit TMessageHook(TAnimationManager& manager) : FManager(manager) { qApp->installEventFilter(this); }
  // The process's manager may go after the application object.
  ~TMessageHook() override {
    if (qApp != nullptr) qApp->removeEventFilter(this);
  }

 protected:
  // Only watches: it returns false on every path, so the key or press still reaches its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // Stop deletes this hook, so no member may be used after the call. Keys stop the manager
      // even when the focus is in an approved control.
      FManager.Stop();
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      // The window system's press reaches the top-level window first; the widget it is meant for decides.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget == nullptr) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool button = mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton ||
                          mouse->button() == Qt::MiddleButton;
      // A press a widget ignores travels on to its parents; only the widget it was meant for decides.
      const bool repeated = event == FLastPress && mouse->timestamp() == FLastTimestamp &&
                            mouse->globalPosition() == FLastPosition;
      // A later event can lie at the same address, so time and position are remembered with it.
      // They are stored before the test below, because Stop deletes this object.
      FLastPress = event;
      FLastTimestamp = mouse->timestamp();
      FLastPosition = mouse->globalPosition();
      if (button && !repeated && !FManager.IsApproved(widget)) FManager.Stop();
    }
    return false;
  }

 private:
  TAnimationManager& FManager;
  // Used for comparison only and never dereferenced, since the event may be long gone.
  const QEvent* FLastPress = nullptr;
  quint64 FLastTimestamp = 0;
  QPointF FLastPosition;
};

// Defined here because the unique_ptr members need the complete types of the hook and the timer.
TAnimationManager::TAnimationManager() = default;

TAnimationManager::~TAnimationManager() { Stop(); }

// Takes two steps at once so that the picture moves without waiting for the first tick. From frame
// 5, at 30 frames per second and a preview rate of 10, it shows 5, then 8, and leaves 11 for the
// timer.
void TAnimationManager::Play() {
  TInteractiveFractal* fractal = ActiveFractal();
  if (fractal == nullptr) return;
  FNextFrame = fractal->AnimationController().FrameIndex();
  // The first step shows the current frame again, the second the next one.
  AdvanceFrame(*fractal);
  AdvanceFrame(*fractal);
  Start(TAnimationManagerStatus::amPlay);
}

void TAnimationManager::GoToFrame(int frame) {
  // Stored before the test for a running manager, since that is how a later request replaces an
  // earlier one.
  FNextFrame = frame;
  if (Running()) return;
  TInteractiveFractal* fractal = ActiveFractal();
  if (fractal == nullptr) return;
  fractal->AnimationController().SetFrameIndex(frame);
  // Staying in this status for at least one tick is what limits a drag: requests until then only
  // replace FNextFrame, and a tick that finds the frame already shown stops.
  Start(TAnimationManagerStatus::amGoToFrame);
}

void TAnimationManager::Stop() {
  if (!Running()) return;
  FTimer.reset();
  FMessageHook.reset();
  FStatus = TAnimationManagerStatus::amIdle;
  // Comes last, so that subscribers find the manager idle and may start it again. A Stop while
  // idle notifies nobody.
  Notify();
}

void TAnimationManager::Start(TAnimationManagerStatus status) {
  if (status == FStatus) return;
  const bool wasRunning = Running();
  FStatus = status;
  // A subscriber may call Stop from here. The second test of Running below then prevents a timer
  // for an idle manager.
  Notify();
  // A running timer keeps its interval; its next tick serves the new status.
  if (wasRunning || !Running()) return;
  FTimer = std::make_unique<QTimer>();
  const bool cycling = status == TAnimationManagerStatus::amCycleBackward ||
                       status == TAnimationManagerStatus::amCycleForward;
  // A preview rate of 10 gives 100 ms.
  FTimer->setInterval(cycling ? kCyclingInterval : static_cast<int>(std::nearbyint(1000 / PreviewFramesPerSecond())));
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
  FTimer->start();
  FMessageHook = std::make_unique<TMessageHook>(*this);
}

void TAnimationManager::Tick() {
  TInteractiveFractal* fractal = ActiveFractal();
  if (fractal == nullptr) return Stop();
  switch (FStatus) {
    case TAnimationManagerStatus::amIdle:
      break;
    case TAnimationManagerStatus::amCycleBackward:
      StepColors(*fractal, -Speed());
      break;
    case TAnimationManagerStatus::amCycleForward:
      StepColors(*fractal, Speed());
      break;
    case TAnimationManagerStatus::amGoToFrame: {
      // The inner max keeps the clamp's upper bound from falling below 1 when the controller
      // reports no frames.
      TAnimationController& controller = fractal->AnimationController();
      // A request past either end shows the end (and then stops) instead of asking for it forever.
      const int frame = std::clamp(RoundFrame(FNextFrame), 1, std::max(controller.FrameCount(), 1));
      if (frame != controller.FrameIndex())
        controller.SetFrameIndex(frame);
      else
        Stop();
      break;
    }
    case TAnimationManagerStatus::amPlay:
      AdvanceFrame(*fractal);
      break;
  }
}

// Shows the frame nearest to the position and moves the position on. Past the end the count is
// subtracted and the fraction kept: with 100 frames, 102.9 becomes 2.9 and shows frame 3.
void TAnimationManager::AdvanceFrame(TInteractiveFractal& fractal) {
  TAnimationController& controller = fractal.AnimationController();
  const int count = controller.FrameCount();
  int frame = RoundFrame(FNextFrame);
  if (frame > count) {
    FNextFrame -= count;
    frame -= count;
  }
  controller.SetFrameIndex(frame);
  // Adds the document frames that pass in one tick. At 25 frames per second and a rate of 10 this
  // is 2.5, so positions 1, 3.5, 6 and 8.5 show frames 1, 4, 6 and 8. At 200 frames per second the
  // cap turns 20 into 10, and playback runs slower than real time.
  FNextFrame += std::min(controller.FramesPerSecond() / PreviewFramesPerSecond(), kMaxFramesPerTick);
}

void TAnimationManager::StepColors(TInteractiveFractal& fractal, int step) {
  TStepColorsAction action(step);
  // Lives to the end of the function, so it encloses the changes to all layers.
  TUpdateBracket bracket(fractal);
  fractal.Items().Enumerate(action);
}

void TAnimationManager::RegisterApprovedControl(QWidget* control) {
  if (std::find(FApproved.begin(), FApproved.end(), control) == FApproved.end()) FApproved.push_back(control);
}

// The list holds plain pointers it does not own, so a control must be removed before it is
// destroyed. An unknown control is ignored.
void TAnimationManager::UnregisterApprovedControl(QWidget* control) { std::erase(FApproved, control); }

// Climbs from the pressed widget to its ancestors. parentWidget also crosses window borders, so a
// popup whose parent is approved counts as approved.
bool TAnimationManager::IsApproved(const QWidget* widget) const {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (std::find(FApproved.begin(), FApproved.end(), widget) != FApproved.end()) return true;
  return false;
}

int TAnimationManager::Speed() const {
  if (UIConfigManager() == nullptr) return kDefaultSpeed;
  return std::clamp(UIConfigManager()->Fractal().ColorCyclingSpeed(), kMinSpeed, kMaxSpeed);
}

// Passes the value on unclamped, as Speed clamps on reading. Running cycling takes up the new
// speed at its next tick, because Tick asks for it each time.
void TAnimationManager::SetSpeed(int value) {
  if (UIConfigManager() == nullptr || value == UIConfigManager()->Fractal().ColorCyclingSpeed()) return;
  UIConfigManager()->Fractal().SetColorCyclingSpeed(value);
  Notify();
}

int TAnimationManager::TimerInterval() const { return FTimer ? FTimer->interval() : 0; }

TAnimationManager& AnimationManager() {
  // Created at the first call and destroyed at process exit.
  static TAnimationManager manager;
  return manager;
}

}  // namespace zt
