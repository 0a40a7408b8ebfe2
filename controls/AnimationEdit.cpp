/*
 * Edits bound to an animation subject: the subject supplies the text, judges whether input is
 * valid and receives it on commit. SetSubject stores the reference and SubjectChanged refreshes
 * the indicator, the control's state and the text. Typed text travels through the inherited commit
 * path to DoInput, which hands it to the subject before the inherited handler runs. On top of this
 * come the eyedropper modes and, for complex values, copy and paste of both parts; the real and
 * imaginary edits each read and write one part of a complex subject.
 */
#include "controls/AnimationEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include "controls/AnimationPopupMenu.h"

namespace zt {

bool IsAnimationShortcut(const QKeyEvent& event, int key) {
  // The mask drops flags such as the keypad modifier. The comparison is exact, so Ctrl+Shift+K
  // matches but Ctrl+Shift+Alt+K does not.
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return event.key() == key && modifiers == (Qt::ShiftModifier | Qt::ControlModifier);
}

// ---- TAnimationAbstractEdit ----

TAnimationAbstractEdit::TAnimationAbstractEdit(QWidget* parent)
    : TAdvEdit(parent), FIndicator(new TAnimationIndicator(*this)) {}

// The local reference ends on return, so the plain pointer is good only while the edit stays bound
// to this subject.
IAnimationSubject* TAnimationAbstractEdit::Subject() {
  TInterfacePtr<IAnimationSubject> subject;
  GetSubject(subject);
  return subject.get();  // the edit holds its own reference
}

void TAnimationAbstractEdit::SubjectChanged(IAnimationSubject* subject) {
  FIndicator->UpdateState(subject);
  ApplySubjectState(*this, subject);
  if (subject) UpdateText();
}

// An ambiguous subject shows as an empty field until the edit has the focus, when its text appears
// for editing. AssignText keeps either change from being committed as input.
void TAnimationAbstractEdit::UpdateText() {
  IAnimationSubject* subject = Subject();
  if (!subject || (!hasFocus() && subject->GetState().Contains(TAnimationSubjectStateFlag::ssAmbiguous)))
    AssignText(QString());
  else
    AssignText(QString::fromStdString(GetSubjectText()));
}

TAdvPopupMenuHandler& TAnimationAbstractEdit::GetPopupMenuHandler() { return AnimationPopupMenu(); }

void TAnimationAbstractEdit::focusInEvent(QFocusEvent* event) {
  // The edit already has the focus here, so an ambiguous subject's text is filled in before it is
  // selected.
  UpdateText();
  selectAll();
  TAdvEdit::focusInEvent(event);
}

void TAnimationAbstractEdit::focusOutEvent(QFocusEvent* event) {
  // The inherited handler goes first because it accepts typed text, which UpdateText would
  // otherwise overwrite.
  TAdvEdit::focusOutEvent(event);
  if (IsFocusExit(*event)) UpdateText();
}

void TAnimationAbstractEdit::keyPressEvent(QKeyEvent* event) {
  if (IsAnimationShortcut(*event, Qt::Key_K)) {
    // Without a subject there is no key to toggle.
    if (IAnimationSubject* subject = Subject()) subject->SetIsKeyFrame(!subject->GetIsKeyFrame());
    event->accept();
    return;
  }
  TAdvEdit::keyPressEvent(event);
}

// ---- TAnimationEyedropEdit ----

IAnimationEyedropSubject* TAnimationEyedropEdit::EyedropSubject() {
  // The cast gives null both without a subject and for one that has no eyedropper, so callers need
  // a single test.
  return dynamic_cast<IAnimationEyedropSubject*>(Subject());
}

// Works as a toggle: asked for again while exploring, it aborts; from any other mode it starts
// exploring. FEyedropMode is not changed here but in SetEyedropMode.
void TAnimationEyedropEdit::Explore() {
  IAnimationEyedropSubject* subject = EyedropSubject();
  if (!subject) return;
  if (FEyedropMode == TControlEyedropMode::ceExplore)
    subject->AbortEyedropper();
  else
    subject->StartExplore();
}

void TAnimationEyedropEdit::Eyedropper() {
  IAnimationEyedropSubject* subject = EyedropSubject();
  if (!subject) return;
  if (FEyedropMode == TControlEyedropMode::ceEyedropper)
    subject->AbortEyedropper();
  else
    subject->StartEyedropper();
}

void TAnimationEyedropEdit::SetEyedropMode(TControlEyedropMode mode) {
  if (mode == FEyedropMode) return;
  FEyedropMode = mode;
  // The panel may be handling the click that ended its mode: it goes once that is done.
  if (FEyedropPanel) FEyedropPanel->deleteLater();
  // Cleared at once, so that a later mode change cannot touch the panel that is waiting to be
  // deleted. Going straight from one active mode to the other also gets a new panel.
  FEyedropPanel = nullptr;
  if (mode != TControlEyedropMode::ceOff)
    FEyedropPanel = new TEyedropPanel(*this);
  else if (hasFocus() && EyedropSubject())
    EyedropBar().NotifyEnter(*this);
}

void TAnimationEyedropEdit::DoSetFocus() {
  TAnimationAbstractEdit::DoSetFocus();
  // While a mode is active the bar is not notified; SetEyedropMode makes up for it when the mode
  // ends and the edit still has the focus.
  if (EyedropSubject() && FEyedropMode == TControlEyedropMode::ceOff) EyedropBar().NotifyEnter(*this);
}

void TAnimationEyedropEdit::Change() {
  // While a mode is active, text changes neither commit nor alter FOriginalText.
  if (FEyedropMode == TControlEyedropMode::ceOff) TAnimationAbstractEdit::Change();
}

void TAnimationEyedropEdit::keyPressEvent(QKeyEvent* event) {
  TAnimationAbstractEdit::keyPressEvent(event);
  if (IsAnimationShortcut(*event, Qt::Key_E)) {
    Eyedropper();
    // Accepted after the inherited handler, which may have ignored the key, so that it does not go
    // on to the parent.
    event->accept();
  } else if (IsAnimationShortcut(*event, Qt::Key_X)) {
    Explore();
    event->accept();
  }
}

// ---- TAnimationEdit ----

void TAnimationEdit::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  FSubject = std::move(subject);
  SubjectChanged(FSubject.get());
}

std::string TAnimationEdit::GetSubjectText() {
  std::string text;
  // Needs a subject; UpdateText checks for one before it asks for the text.
  FSubject->GetText(text);
  return text;
}

bool TAnimationEdit::DoValidate() {
  // A bound subject's verdict replaces the inherited check, which serves only an unbound edit.
  return FSubject ? FSubject->IsValidText(text().toStdString()) : TAnimationEyedropEdit::DoValidate();
}

void TAnimationEdit::DoInput() {
  // The subject binds the edit again from SetText: keep it alive until the commit is done.
  if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject) subject->SetText(text().toStdString());
  TAnimationEyedropEdit::DoInput();
}

// ---- TAnimationComplexEdit ----

void TAnimationComplexEdit::SetSubject(TInterfacePtr<IAnimationComplexSubject> subject) {
  FSubject = std::move(subject);
  SubjectChanged(FSubject.get());
}

void TAnimationComplexEdit::ComplexCopyToClipboard() {
  if (!FSubject) return;
  std::string realText;
  std::string imagText;
  FSubject->GetRealText(realText);
  FSubject->GetImagText(imagText);
  // Both parts go into one string: "1.5" and "-2" become "1.5/-2". The manager is told only after
  // the clipboard holds it.
  QGuiApplication::clipboard()->setText(QString::fromStdString(realText + "/" + imagText));
  if (IAnimationClipboardManager* manager = AnimationClipboardManager()) manager->ComplexCopied();
}

void TAnimationComplexEdit::ComplexPasteFromClipboard() {
  IAnimationClipboardManager* manager = AnimationClipboardManager();
  if (!manager || !manager->CanPasteComplex() || !FSubject) return;
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  // The first slash separates the parts: in "1.5/-2" it is at 3, giving "1.5" and, from 4 on,
  // "-2". Text without a slash is not pasted.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return;
  // Holds the subject through the call even if SetText binds the edit anew.
  const TInterfacePtr<IAnimationComplexSubject> subject = FSubject;
  subject->SetText(text.substr(0, slash), text.substr(slash + 1));
}

void TAnimationComplexEdit::keyPressEvent(QKeyEvent* event) {
  TAnimationEyedropEdit::keyPressEvent(event);
  if (IsAnimationShortcut(*event, Qt::Key_C)) {
    ComplexCopyToClipboard();
    event->accept();
  } else if (IsAnimationShortcut(*event, Qt::Key_V)) {
    ComplexPasteFromClipboard();
    event->accept();
  }
}

// ---- The part edits ----

std::string TAnimationRealEdit::GetSubjectText() {
  std::string text;
  ComplexSubject()->GetRealText(text);
  return text;
}

// Only the real part is checked, so the state of the imaginary edit does not block this one.
bool TAnimationRealEdit::DoValidate() {
  return ComplexSubject() ? ComplexSubject()->IsValidRealText(text().toStdString())
                          : TAnimationComplexEdit::DoValidate();
}

void TAnimationRealEdit::DoInput() {
  // The local reference keeps the subject alive during the call, and the inherited input handler
  // runs even when there is none.
  if (const TInterfacePtr<IAnimationComplexSubject> subject{ComplexSubject()})
    subject->SetRealText(text().toStdString());
  TAnimationComplexEdit::DoInput();
}

std::string TAnimationImagEdit::GetSubjectText() {
  std::string text;
  ComplexSubject()->GetImagText(text);
  return text;
}

bool TAnimationImagEdit::DoValidate() {
  return ComplexSubject() ? ComplexSubject()->IsValidImagText(text().toStdString())
                          : TAnimationComplexEdit::DoValidate();
}

// The counterpart of the real edit: it writes the imaginary part alone and leaves the real one to
// the subject.
void TAnimationImagEdit::DoInput() {
  if (const TInterfacePtr<IAnimationComplexSubject> subject{ComplexSubject()})
    subject->SetImagText(text().toStdString());
  TAnimationComplexEdit::DoInput();
}

}  // namespace zt
