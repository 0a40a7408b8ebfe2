#pragma once
// The track bar of animated integer parameters: the thumb shows the subject's value, and every move of the thumb
// by the user goes to the subject after OnChange. It carries the key indicator, 2 pixels (scaled) higher than
// centred, and handles no shortcut of its own.
//
// Main thread only.

#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/widgets/TrackBar.h"

namespace zt {

class TAnimationTrackBar : public TAdvTrackBar, public TIndicatedControl, public IAnimationScalarControl {
 public:
  explicit TAnimationTrackBar(QWidget* parent = nullptr);

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  // Position becomes the subject's text, Min when that is no integer; that is no user change.
  void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) override;

 protected:
  // OnChange, then the position to the subject.
  void Change() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TInterfacePtr<IAnimationScalarSubject> FSubject;
};

}  // namespace zt
