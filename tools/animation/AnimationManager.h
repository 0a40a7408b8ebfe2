#pragma once
// The animation manager: the timed animations of the active fractal window. It cycles the gradient colours of every
// editable layer forward or backward, plays the document's animation at the preview frame rate, and follows a
// dragged time slider with at most one frame change per tick. While it runs, an application event filter stops it
// at every key press and at every mouse button press outside the approved controls (the windows that drive it).
//
// One instance for the process (AnimationManager()); subscribers hear of every status and speed change.
// Main thread only.

#include <QObject>
#include <memory>
#include <vector>

#include "foundation/NotificationManager.h"

class QTimer;
class QWidget;

namespace zt {

class TInteractiveFractal;

enum class TAnimationManagerStatus { amIdle, amCycleBackward, amCycleForward, amGoToFrame, amPlay };

class TAnimationManager : public TNotificationManager {
 public:
  // The timer's interval while cycling, in milliseconds.
  static constexpr int kCyclingInterval = 50;
  // Playback never advances more frames than this per tick.
  static constexpr double kMaxFramesPerTick = 10;
  // The cycling speed's range and default ("ColorCyclingSpeed").
  static constexpr int kMinSpeed = 1;
  static constexpr int kMaxSpeed = 400;
  // The preview rate's range ("PreviewFramesPerSecond").
  static constexpr double kMinPreviewRate = 1;
  static constexpr double kMaxPreviewRate = 50;

  TAnimationManager();
  ~TAnimationManager() override;

  void CycleBackward() { Start(TAnimationManagerStatus::amCycleBackward); }
  void CycleForward() { Start(TAnimationManagerStatus::amCycleForward); }
  // Plays the active fractal window's animation from its current frame; nothing without an active window.
  void Play();
  // Shows Frame: at once when idle, else with the next tick (the last request wins).
  void GoToFrame(int frame);
  void Stop();

  // Presses in these controls (and in their children) do not stop the manager.
  void RegisterApprovedControl(QWidget* control);
  void UnregisterApprovedControl(QWidget* control);

  TAnimationManagerStatus Status() const { return FStatus; }
  bool Running() const { return FStatus != TAnimationManagerStatus::amIdle; }
  // Rotation steps per tick of cycling, 1..400.
  int Speed() const;
  void SetSpeed(int value);
  // The running timer's interval in milliseconds; 0 while idle.
  int TimerInterval() const;

  // One step of the running animation (the timer's handler).
  void Tick();

 private:
  class TMessageHook;

  void Start(TAnimationManagerStatus status);
  void AdvanceFrame(TInteractiveFractal& fractal);
  void StepColors(TInteractiveFractal& fractal, int step);
  bool IsApproved(const QWidget* widget) const;

  std::vector<QWidget*> FApproved;
  double FNextFrame = 1;
  TAnimationManagerStatus FStatus = TAnimationManagerStatus::amIdle;
  // Both exist exactly while the manager runs.
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<TMessageHook> FMessageHook;
};

TAnimationManager& AnimationManager();

}  // namespace zt
