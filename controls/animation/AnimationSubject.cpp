/*
 * Holds what the animated controls have in common: a set of shared objects made on demand, the
 * clipboard manager, and helpers that apply a subject's state or act on shortcuts. The shared
 * objects and the manager's holder are children of the application object and are reached through
 * static QPointers, so they go with it and leave null pointers, not dangling ones. The helpers
 * keep no state of their own and work on the control, subject or event passed in.
 */
#include "controls/animation/AnimationSubject.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "controls/animation/AnimationIndicator.h"
#include "controls/animation/AnimationPopupMenu.h"
#include "controls/EyedropBar.h"

namespace zt {

namespace {

// Keeps the registered manager until the application object goes.
class TAnimationClipboardHolder : public QObject {
 public:
  using QObject::QObject;
  std::shared_ptr<IAnimationClipboardManager> Manager;
};

QPointer<TAnimationClipboardHolder>& Holder() {
  static QPointer<TAnimationClipboardHolder> holder;
  return holder;
}

// The objects every animated control shares: made together, in this order, on the first use of any of them once
// the application exists, and freed in reverse order with it.
class TAnimationSharedObjects : public QObject {
 public:
  using QObject::QObject;
  TAdvImageList ImageList = TAdvImageList::CreateRes(7, 9, "AnimationIndicators", QColor(128, 0, 128));
  std::unique_ptr<TAnimationPopupMenuHandler> PopupMenu = std::make_unique<TAnimationPopupMenuHandler>();
  std::unique_ptr<TEyedropBar> Bar = std::make_unique<TEyedropBar>();
};

TAnimationSharedObjects& SharedObjects() {
  static QPointer<TAnimationSharedObjects> objects;
  // The pointer is set only after the constructor returns, so the members' constructors must not
  // call the accessors below: they would start building another set. Without an application object
  // there would be no parent to free the objects.
  if (objects.isNull()) objects = new TAnimationSharedObjects(QCoreApplication::instance());
  return *objects;
}

}  // namespace

const TAdvImageList& AnimationImageList() { return SharedObjects().ImageList; }

TAnimationPopupMenuHandler& AnimationPopupMenu() { return *SharedObjects().PopupMenu; }

TEyedropBar& EyedropBar() { return *SharedObjects().Bar; }

void RegisterAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager> manager) {
  // The edits get their copy before the move below empties the parameter. A later registration
  // replaces the manager kept here.
  RegisterAdvClipboardManager(manager);
  if (Holder().isNull()) Holder() = new TAnimationClipboardHolder(QCoreApplication::instance());
  Holder()->Manager = std::move(manager);
}

IAnimationClipboardManager* AnimationClipboardManager() {
  return Holder().isNull() ? nullptr : Holder()->Manager.get();
}

void ApplySubjectState(QWidget& control, IAnimationSubject* subject) {
  // Without a subject the control keeps the enabled state and font it had.
  if (!subject) return;
  const TAnimationSubjectState state = subject->GetState();
  control.setEnabled(state.Contains(TAnimationSubjectStateFlag::ssEnabled));
  QFont font = control.font();
  font.setBold(state.Contains(TAnimationSubjectStateFlag::ssModifiedParameterValue));
  control.setFont(font);
}

bool IsAnimationShortcut(const QKeyEvent& event, int key) {
  // The mask drops other bits, such as the keypad modifier, before the exact comparison.
  // Ctrl+Shift+Alt+K therefore does not match.
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return event.key() == key && modifiers == (Qt::ShiftModifier | Qt::ControlModifier);
}

void ToggleKeyFrame(IAnimationSubject* subject) {
  // The subject binds its control again from the call: the reference keeps it alive until the call is done.
  if (const TInterfacePtr<IAnimationSubject> held{subject}) held->SetIsKeyFrame(!held->GetIsKeyFrame());
}

void HandleEyedropShortcuts(IAnimationEyedropControl& control, QKeyEvent& event) {
  if (IsAnimationShortcut(event, Qt::Key_E)) {
    control.Eyedropper();
    event.accept();
  } else if (IsAnimationShortcut(event, Qt::Key_X)) {
    control.Explore();
    event.accept();
  }
}

// In Explore mode, wanting Explore aborts it, while wanting the eyedropper calls StartEyedropper
// with no abort before it. Wanted must not be ceOff, which would end in the last branch while a
// mode runs. The control's own mode is not changed here; that comes back through SetEyedropMode.
void ToggleEyedropMode(IAnimationEyedropSubject* subject, TControlEyedropMode current, TControlEyedropMode wanted) {
  if (!subject) return;
  if (current == wanted)
    subject->AbortEyedropper();
  else if (wanted == TControlEyedropMode::ceExplore)
    subject->StartExplore();
  else
    subject->StartEyedropper();
}

}  // namespace zt
