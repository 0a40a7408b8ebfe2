#pragma once
// The combo box of animated enumerated parameters (a list to pick from, the subject's text being the item index)
// and of free-text values (an editable combo box that commits its text like the animated edits). It carries the
// key indicator, takes Ctrl+Shift+K and, for a free-text combo box whose subject offers them, Ctrl+Shift+E and
// Ctrl+Shift+X with the eyedrop bar and panel.
//
// Main thread only.

#include <QPointer>

#include "controls/widgets/AdvComboBox.h"
#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/EyedropBar.h"

namespace zt {

class TAnimationAbstractComboBox : public TAdvComboBox, public TIndicatedControl, public virtual IAnimationControl {
 public:
  explicit TAnimationAbstractComboBox(TComboBoxStyle style = TComboBoxStyle::csDropDownList,
                                      QWidget* parent = nullptr);

 protected:
  // The indicator, enabled state and font after a new or changed subject.
  void SubjectChanged(IAnimationSubject* subject);
  IAnimationSubject* Subject();

  TAdvPopupMenuHandler& GetPopupMenuHandler() override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TAnimationComboBox : public TAnimationAbstractComboBox,
                           public IAnimationScalarControl,
                           public IAnimationEyedropControl {
 public:
  using TAnimationAbstractComboBox::TAnimationAbstractComboBox;

  // A list the user only picks from.
  bool IsListStyle() const { return Style() == TComboBoxStyle::csDropDownList; }

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) override;
  // List style: the subject's item, none when ambiguous or no integer. Free text: as the animated edits.
  void UpdateText();

  void Explore() override;
  void Eyedropper() override;
  // Free-text combo boxes whose subject offers the modes.
  bool GetEyedropEnabled() override { return FEyedropEnabled; }
  TControlEyedropMode GetEyedropMode() override { return FEyedropMode; }
  void SetEyedropMode(TControlEyedropMode mode) override;

 protected:
  // A picked item goes to the subject as its index before OnClick.
  void Click() override;
  void DoInput() override;
  bool DoValidate() override;
  void DoSetFocus() override;
  // Texts shown while a mode tracks values start no commit.
  void Change() override;

  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  IAnimationEyedropSubject* EyedropSubject() { return dynamic_cast<IAnimationEyedropSubject*>(FSubject.get()); }

  bool FEyedropEnabled = false;
  TControlEyedropMode FEyedropMode = TControlEyedropMode::ceOff;
  QPointer<TEyedropPanel> FEyedropPanel;
  TInterfacePtr<IAnimationScalarSubject> FSubject;
};

}  // namespace zt
