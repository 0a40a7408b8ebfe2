/*
 * Serves two kinds of combo box, told apart by IsListStyle. A list sends its item index to the
 * subject from Click, and a free-text box sends its text from DoInput; UpdateText carries the
 * subject's value the other way for both. What a free-text box shows for an ambiguous subject
 * depends on the focus, so gaining and losing focus refresh the text. The eyedrop modes need a
 * free-text box and a subject that implements IAnimationEyedropSubject.
 */
#include "controls/animation/AnimationComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/IntegerText.h"

namespace zt {

// ---- TAnimationAbstractComboBox ----

TAnimationAbstractComboBox::TAnimationAbstractComboBox(TComboBoxStyle style, QWidget* parent)
    : TAdvComboBox(style, parent), TIndicatedControl(static_cast<QWidget&>(*this)) {}

// The pointer is only borrowed: binding another subject may end its life, so use it at once and do
// not store it.
IAnimationSubject* TAnimationAbstractComboBox::Subject() {
  TInterfacePtr<IAnimationSubject> subject;
  GetSubject(subject);
  return subject.get();  // the combo box holds its own reference
}

void TAnimationAbstractComboBox::SubjectChanged(IAnimationSubject* subject) {
  Indicator().UpdateState(subject);
  ApplySubjectState(*this, subject);
}

TAdvPopupMenuHandler& TAnimationAbstractComboBox::GetPopupMenuHandler() { return AnimationPopupMenu(); }

void TAnimationAbstractComboBox::keyPressEvent(QKeyEvent* event) {
  if (IsAnimationShortcut(*event, Qt::Key_K)) {
    ToggleKeyFrame(Subject());
    event->accept();
    return;
  }
  TAdvComboBox::keyPressEvent(event);
}

// ---- TAnimationComboBox ----

void TAnimationComboBox::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  FSubject = std::move(subject);
  // Worked out once for each binding and after FSubject is replaced, because EyedropSubject casts
  // the stored subject.
  FEyedropEnabled = EyedropSubject() && !IsListStyle();
  SubjectChanged(FSubject.get());
  UpdateText();
}

void TAnimationComboBox::UpdateText() {
  const bool ambiguous = FSubject && FSubject->GetState().Contains(TAnimationSubjectStateFlag::ssAmbiguous);
  std::string text;
  if (FSubject) FSubject->GetText(text);
  if (IsListStyle()) {
    const std::optional<std::int32_t> index = FSubject && !ambiguous ? ParseInt32Text(text) : std::nullopt;
    // The text "2" selects the third item. Without a subject, with differing values or with text
    // that is no integer, the index is -1, which selects nothing.
    AssignItemIndex(index.value_or(-1));
  } else {
    // Differing values leave the box blank until it has the focus; then the subject's text appears
    // for editing.
    AssignText(!FSubject || (ambiguous && !hasFocus()) ? QString() : QString::fromStdString(text));
  }
}

void TAnimationComboBox::Explore() {
  ToggleEyedropMode(EyedropSubject(), FEyedropMode, TControlEyedropMode::ceExplore);
}

void TAnimationComboBox::Eyedropper() {
  ToggleEyedropMode(EyedropSubject(), FEyedropMode, TControlEyedropMode::ceEyedropper);
}

void TAnimationComboBox::SetEyedropMode(TControlEyedropMode mode) {
  if (mode == FEyedropMode) return;
  FEyedropMode = mode;
  // Unlike the edits, the combo box does not call the eyedrop bar back when the mode ends.
  ReplaceEyedropPanel(FEyedropPanel, *this, mode);
}

void TAnimationComboBox::Click() {
  if (IsListStyle()) {
    // The local reference holds the subject through SetText, even if that call binds the box to
    // another one.
    if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject)
      subject->SetText(std::to_string(currentIndex()));
  }
  TAnimationAbstractComboBox::Click();
}

void TAnimationComboBox::DoInput() {
  if (!IsListStyle()) {
    if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject) subject->SetText(Text().toStdString());
  }
  TAnimationAbstractComboBox::DoInput();
}

bool TAnimationComboBox::DoValidate() {
  // Without a subject there is nobody to ask, so the base class decides.
  if (!FSubject) return TAnimationAbstractComboBox::DoValidate();
  // A list hands its subject the item index (Click), so that is what the subject checks; no item is nothing to check.
  if (IsListStyle()) return currentIndex() < 0 || FSubject->IsValidText(std::to_string(currentIndex()));
  return FSubject->IsValidText(Text().toStdString());
}

void TAnimationComboBox::DoSetFocus() {
  TAnimationAbstractComboBox::DoSetFocus();
  if (FEyedropEnabled && FEyedropMode == TControlEyedropMode::ceOff) EyedropBar().NotifyEnter(*this);
}

void TAnimationComboBox::Change() {
  if (FEyedropMode == TControlEyedropMode::ceOff) TAnimationAbstractComboBox::Change();
}

void TAnimationComboBox::focusInEvent(QFocusEvent* event) {
  // Qt has already moved the focus here, so hasFocus() is true and an ambiguous subject's text is
  // shown before the base class handles the event.
  UpdateText();
  TAnimationAbstractComboBox::focusInEvent(event);
}

void TAnimationComboBox::focusOutEvent(QFocusEvent* event) {
  // The base class goes first and still sees the typed text; UpdateText then replaces it with what
  // the subject holds.
  TAnimationAbstractComboBox::focusOutEvent(event);
  if (IsFocusExit(*event)) UpdateText();
}

void TAnimationComboBox::keyPressEvent(QKeyEvent* event) {
  TAnimationAbstractComboBox::keyPressEvent(event);
  HandleEyedropShortcuts(*this, *event);
}

}  // namespace zt
