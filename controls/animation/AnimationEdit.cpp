/*
 * Builds the animated edits in layers. The abstract edit shows the subject's text and toggles key
 * frames, the eyedrop layer adds the two tracking modes, and the concrete edits supply
 * GetSubjectText, DoValidate and DoInput for their kind of subject. Both SetSubject methods store
 * the new subject and then call SubjectChanged, which refreshes indicator, state and text in that
 * order. The real and imaginary edits work on a complex subject, each reading and writing its own
 * part.
 */
#include "controls/animation/AnimationEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include "controls/animation/AnimationPopupMenu.h"

namespace zt {

// ---- TAnimationAbstractEdit ----

TAnimationAbstractEdit::TAnimationAbstractEdit(QWidget* parent)
    : TAdvEdit(parent), TIndicatedControl(static_cast<QWidget&>(*this)) {}

// Going through the virtual GetSubject lets this layer serve scalar and complex subjects alike,
// although the derived edits store them under different types. The pointer is borrowed and should
// not be kept past the next SetSubject.
IAnimationSubject* TAnimationAbstractEdit::Subject() {
  TInterfacePtr<IAnimationSubject> subject;
  GetSubject(subject);
  return subject.get();  // the edit holds its own reference
}

void TAnimationAbstractEdit::SubjectChanged(IAnimationSubject* subject) {
  // Text typed before the values changed is committed first, so it is neither lost nor the new value stored again.
  CommitPendingInput();
  Indicator().UpdateState(subject);
  ApplySubjectState(*this, subject);
  // Losing the subject leaves the text standing for now; the next UpdateText, for instance on a
  // focus change, blanks it.
  if (subject) UpdateText();
}

void TAnimationAbstractEdit::UpdateText() {
  IAnimationSubject* subject = Subject();
  // When the selected layers differ, the edit is blank without the focus and shows the subject's
  // text with it. The null test also protects GetSubjectText, whose versions below use their
  // subject untested.
  if (!subject || (!hasFocus() && subject->GetState().Contains(TAnimationSubjectStateFlag::ssAmbiguous)))
    AssignText(QString());
  else
    AssignText(QString::fromStdString(GetSubjectText()));
}

TAdvPopupMenuHandler& TAnimationAbstractEdit::GetPopupMenuHandler() { return AnimationPopupMenu(); }

void TAnimationAbstractEdit::focusInEvent(QFocusEvent* event) {
  // The text is replaced before it is selected, since setting new text afterwards would drop the
  // selection.
  UpdateText();
  selectAll();
  TAdvEdit::focusInEvent(event);
}

void TAnimationAbstractEdit::focusOutEvent(QFocusEvent* event) {
  // The base class handles the event while the typed text is still there; only then does
  // UpdateText put the subject's own text back.
  TAdvEdit::focusOutEvent(event);
  if (IsFocusExit(*event)) UpdateText();
}

void TAnimationAbstractEdit::keyPressEvent(QKeyEvent* event) {
  if (IsAnimationShortcut(*event, Qt::Key_K)) {
    // Typed text is committed before the toggle, which would otherwise act on the value from
    // before the typing.
    CommitPendingInput();
    ToggleKeyFrame(Subject());
    event->accept();
    return;
  }
  TAdvEdit::keyPressEvent(event);
}

// ---- TAnimationEyedropEdit ----

IAnimationEyedropSubject* TAnimationEyedropEdit::EyedropSubject() {
  // The cast gives null both without a subject and for a subject that lacks the eyedrop interface,
  // so one test by the callers covers both cases.
  return dynamic_cast<IAnimationEyedropSubject*>(Subject());
}

void TAnimationEyedropEdit::Explore() {
  ToggleEyedropMode(EyedropSubject(), FEyedropMode, TControlEyedropMode::ceExplore);
}

void TAnimationEyedropEdit::Eyedropper() {
  ToggleEyedropMode(EyedropSubject(), FEyedropMode, TControlEyedropMode::ceEyedropper);
}

void TAnimationEyedropEdit::SetEyedropMode(TControlEyedropMode mode) {
  if (mode == FEyedropMode) return;
  FEyedropMode = mode;
  ReplaceEyedropPanel(FEyedropPanel, *this, mode);
  // DoSetFocus calls the bar only when the focus arrives. A mode that ends while the edit already
  // has the focus would leave it without the bar, so the call is repeated here.
  if (mode == TControlEyedropMode::ceOff && hasFocus() && EyedropSubject()) EyedropBar().NotifyEnter(*this);
}

void TAnimationEyedropEdit::DoSetFocus() {
  TAnimationAbstractEdit::DoSetFocus();
  if (EyedropSubject() && FEyedropMode == TControlEyedropMode::ceOff) EyedropBar().NotifyEnter(*this);
}

void TAnimationEyedropEdit::Change() {
  // While a mode runs, text changes stop here, so the values it shows are not handled by the base
  // class as typing.
  if (FEyedropMode == TControlEyedropMode::ceOff) TAnimationAbstractEdit::Change();
}

void TAnimationEyedropEdit::keyPressEvent(QKeyEvent* event) {
  TAnimationAbstractEdit::keyPressEvent(event);
  HandleEyedropShortcuts(*this, *event);
}

// ---- TAnimationEdit ----

void TAnimationEdit::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  FSubject = std::move(subject);
  SubjectChanged(FSubject.get());
}

std::string TAnimationEdit::GetSubjectText() {
  std::string text;
  FSubject->GetText(text);
  return text;
}

bool TAnimationEdit::DoValidate() {
  // The subject judges the text as typed; without one the base class decides.
  return FSubject ? FSubject->IsValidText(text().toStdString()) : TAnimationEyedropEdit::DoValidate();
}

void TAnimationEdit::DoInput() {
  // The subject binds the edit again from SetText: keep it alive until the commit is done.
  if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject) subject->SetText(text().toStdString());
  // Called after the subject has been given the text, so whatever the base class does next finds
  // the value already handed over.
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
  // The parts "3" and "-0.5" are copied as "3/-0.5", the form ComplexPasteFromClipboard takes
  // apart. The manager is told after the text is on the clipboard.
  QGuiApplication::clipboard()->setText(QString::fromStdString(realText + "/" + imagText));
  if (IAnimationClipboardManager* manager = AnimationClipboardManager()) manager->ComplexCopied();
}

void TAnimationComplexEdit::ComplexPasteFromClipboard() {
  IAnimationClipboardManager* manager = AnimationClipboardManager();
  // The manager decides whether the clipboard may be pasted as a complex value, so without a
  // manager nothing is pasted.
  if (!manager || !manager->CanPasteComplex() || !FSubject) return;
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  // The first slash separates the parts: "1/2/3" gives "1" and "2/3". Text without a slash is
  // ignored, and an empty part is passed on for the subject to deal with.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return;
  const TInterfacePtr<IAnimationComplexSubject> subject = FSubject;
  // Both parts go over in one call, so the subject does not see a new real part beside an old
  // imaginary one.
  subject->SetText(text.substr(0, slash), text.substr(slash + 1));
}

void TAnimationComplexEdit::keyPressEvent(QKeyEvent* event) {
  TAnimationEyedropEdit::keyPressEvent(event);
  // Uses the same modifier test as the key frame shortcut, so the ordinary copy and paste keys
  // stay with the text. The base class has already seen the key at this point.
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
  // UpdateText has found a subject before it asks for the text; any other caller must make sure of
  // that too.
  ComplexSubject()->GetRealText(text);
  return text;
}

bool TAnimationRealEdit::DoValidate() {
  return ComplexSubject() ? ComplexSubject()->IsValidRealText(text().toStdString())
                          : TAnimationComplexEdit::DoValidate();
}

void TAnimationRealEdit::DoInput() {
  // The reference lasts through SetRealText, so the subject survives being unbound in that call.
  // Only the real part is sent.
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
  // The mirror of the real edit: only the imaginary text is checked here, and the real part plays
  // no role.
  return ComplexSubject() ? ComplexSubject()->IsValidImagText(text().toStdString())
                          : TAnimationComplexEdit::DoValidate();
}

void TAnimationImagEdit::DoInput() {
  // Holds the subject for the length of SetImagText, as the real edit does, before the base class
  // finishes the commit.
  if (const TInterfacePtr<IAnimationComplexSubject> subject{ComplexSubject()})
    subject->SetImagText(text().toStdString());
  TAnimationComplexEdit::DoInput();
}

}  // namespace zt
