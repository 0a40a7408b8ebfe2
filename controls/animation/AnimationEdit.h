#pragma once
// The text boxes of animated float, integer and complex parameters: edits with delayed commit bound to a subject
// (see AnimationSubject.h), with the key indicator beside them and the shortcuts Ctrl+Shift+K (key at the current
// frame on or off), Ctrl+Shift+E (eyedropper), Ctrl+Shift+X (Explore mode) and, on the two edits of a complex
// value, Ctrl+Shift+C and Ctrl+Shift+V (copy and paste the whole number as "real/imaginary").
//
// While the selected layers hold different values (ssAmbiguous) the edit is empty unless it has the focus.
// Main thread only.

#include <QPointer>
#include <string>

#include "controls/widgets/AdvEdit.h"
#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationSubject.h"
#include "controls/EyedropBar.h"

namespace zt {

class TAnimationAbstractEdit : public TAdvEdit, public TIndicatedControl, public virtual IAnimationControl {
 public:
  explicit TAnimationAbstractEdit(QWidget* parent = nullptr);

 protected:
  // The text the edit shows for its subject.
  virtual std::string GetSubjectText() = 0;
  // The indicator, enabled state, font and text after a new or changed subject.
  void SubjectChanged(IAnimationSubject* subject);
  // The subject's text, or empty without a subject or, while unfocused, for an ambiguous value.
  void UpdateText();
  IAnimationSubject* Subject();

  // The animation menu instead of the edit menu.
  TAdvPopupMenuHandler& GetPopupMenuHandler() override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TAnimationEyedropEdit : public TAnimationAbstractEdit, public IAnimationEyedropControl {
 public:
  using TAnimationAbstractEdit::TAnimationAbstractEdit;

  void Explore() override;
  void Eyedropper() override;
  bool GetEyedropEnabled() override { return EyedropSubject() != nullptr; }
  TControlEyedropMode GetEyedropMode() override { return FEyedropMode; }
  void SetEyedropMode(TControlEyedropMode mode) override;

 protected:
  // Texts shown while a mode tracks values start no commit.
  void Change() override;
  // The eyedrop bar comes to a focused edit whose subject offers the modes.
  void DoSetFocus() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  IAnimationEyedropSubject* EyedropSubject();

  TControlEyedropMode FEyedropMode = TControlEyedropMode::ceOff;
  // Over the edit while a mode runs.
  QPointer<TEyedropPanel> FEyedropPanel;
};

class TAnimationEdit : public TAnimationEyedropEdit, public IAnimationScalarControl {
 public:
  using TAnimationEyedropEdit::TAnimationEyedropEdit;

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  void SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) override;

 protected:
  std::string GetSubjectText() override;
  bool DoValidate() override;
  void DoInput() override;

 private:
  TInterfacePtr<IAnimationScalarSubject> FSubject;
};

// One of the two edits of a complex value; a real and an imaginary edit are bound to the same subject.
class TAnimationComplexEdit : public TAnimationEyedropEdit, public IAnimationComplexControl {
 public:
  using TAnimationEyedropEdit::TAnimationEyedropEdit;

  void GetSubject(TInterfacePtr<IAnimationSubject>& subject) override { subject = FSubject; }
  void SetSubject(TInterfacePtr<IAnimationComplexSubject> subject) override;

  // The whole number as "real/imaginary" on the clipboard.
  void ComplexCopyToClipboard();
  // Sets both parts in one change from clipboard text "real/imaginary" (split at the first "/"), when the clipboard
  // manager says it holds a complex number; the subject checks the parts.
  void ComplexPasteFromClipboard();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  IAnimationComplexSubject* ComplexSubject() { return FSubject.get(); }

 private:
  TInterfacePtr<IAnimationComplexSubject> FSubject;
};

class TAnimationRealEdit : public TAnimationComplexEdit {
 public:
  using TAnimationComplexEdit::TAnimationComplexEdit;

 protected:
  std::string GetSubjectText() override;
  bool DoValidate() override;
  void DoInput() override;
};

class TAnimationImagEdit : public TAnimationComplexEdit {
 public:
  using TAnimationComplexEdit::TAnimationComplexEdit;

 protected:
  std::string GetSubjectText() override;
  bool DoValidate() override;
  void DoInput() override;
};

}  // namespace zt
