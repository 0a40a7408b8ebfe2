#pragma once
// The key indicator beside every animated control: a blue dot when the parameter is animated, a yellow diamond
// when it has a key at the current frame, red corner marks under either while recording. It is a child of the
// control's parent (so it stands outside the control) and follows the control's moves, resizes and parent changes.
// It never takes the focus.

#include <QPointer>
#include <QWidget>

#include "controls/widgets/AdvImageList.h"
#include "controls/animation/AnimationSubject.h"

namespace zt {

// The shared indicator images (7 × 9, double size from 144 DPI on): 0 animated, 1 key frame, 2 recording.
// Other subsystems draw key markers with the same list.
const TAdvImageList& AnimationImageList();

class TAnimationIndicator : public QWidget {
 public:
  // Owner is the animated control; the indicator lives as long as it and stands on its parent.
  explicit TAnimationIndicator(QWidget& owner);
  ~TAnimationIndicator() override;

  TAnimationIndicatorPosition Position() const { return FPosition; }
  void SetPosition(TAnimationIndicatorPosition value);
  // Pixels between the control and the indicator (3 at 96 DPI, scaled).
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  TAnimationIndicatorState State() const { return FState; }
  void SetState(TAnimationIndicatorState value);
  bool Recording() const { return FRecording; }
  void SetRecording(bool value);
  // Pixels added to the centred top; takes effect at the next UpdatePosition.
  int VerticalOffset() const { return FVerticalOffset; }
  void SetVerticalOffset(int value) { FVerticalOffset = value; }

  // State and Recording from Subject (nullptr: off, not recording).
  void UpdateState(IAnimationSubject* subject);
  // Places the indicator beside its owner. The owner's moves and resizes call it by themselves.
  void UpdatePosition();
  // Scales Spacing and VerticalOffset by Multiplier / Divisor and places again. Runs by itself when the owner's
  // window moves to a monitor of another DPI.
  void ChangeScale(int multiplier, int divisor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FOwner;
  TAnimationIndicatorPosition FPosition = TAnimationIndicatorPosition::ipLeft;
  int FSpacing;
  TAnimationIndicatorState FState = TAnimationIndicatorState::isOff;
  bool FRecording = false;
  int FVerticalOffset = 0;
  // The owner's DPI that Spacing and VerticalOffset are scaled to.
  int FDpi;
};

// What every animated control shares: the key indicator it owns, and no lifetime counting (a control lives as long
// as its parent keeps it). Derive from it after the widget base.
class TIndicatedControl : public virtual IInterface {
 public:
  TAnimationIndicator& Indicator() const { return *FIndicator; }

  std::int32_t AddRef() final { return -1; }
  std::int32_t Release() final { return -1; }

 protected:
  // Control is the widget deriving from this one.
  explicit TIndicatedControl(QWidget& control) : FIndicator(new TAnimationIndicator(control)) {}
  ~TIndicatedControl() = default;

 private:
  // Goes with the control (see TAnimationIndicator).
  TAnimationIndicator* FIndicator;
};

}  // namespace zt
