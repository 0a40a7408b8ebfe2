#pragma once
// The check box of animated flags: checked when the subject's text is a non-zero integer, partly checked while the
// selected layers differ; a click sends "1" or "0" to the subject before the owner hears of it (clicked). It
// carries the key indicator and takes Ctrl+Shift+K.
//
// Main thread only.

#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

class TAnimationCheckBox : public TAdvCheckBox, public TIndicatedControl, public IAnimationScalarControl {
 public:
  explicit TAnimationCheckBox(const QString& text = {}, QWidget* parent = nullptr);

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) override;

 protected:
  // A click goes from partly checked to checked, and otherwise between checked and unchecked.
  void nextCheckState() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Clicked();

  TInterfacePtr<IAnimationScalarSubject> FSubject;
};

}  // namespace zt
