/*
 * Holds one shared animation clipboard manager and applies a subject's state to a widget.
 * Registration passes the manager to RegisterAdvClipboardManager as well, then keeps it in an
 * object parented to the application, so a lookup gives null before the first registration and
 * again once the application object is destroyed.
 */
#include "controls/AnimationSubject.h"

#include <QCoreApplication>
#include <QFont>
#include <QPointer>
#include <QWidget>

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

}  // namespace

void RegisterAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager> manager) {
  // Must run before the move below, which leaves manager empty.
  RegisterAdvClipboardManager(manager);
  if (Holder().isNull()) Holder() = new TAnimationClipboardHolder(QCoreApplication::instance());
  Holder()->Manager = std::move(manager);
}

IAnimationClipboardManager* AnimationClipboardManager() {
  return Holder().isNull() ? nullptr : Holder()->Manager.get();
}

void ApplySubjectState(QWidget& control, IAnimationSubject* subject) {
  if (!subject) return;
  const TAnimationSubjectState state = subject->GetState();
  control.setEnabled(state.Contains(TAnimationSubjectStateFlag::ssEnabled));
  QFont font = control.font();
  font.setBold(state.Contains(TAnimationSubjectStateFlag::ssModifiedParameterValue));
  control.setFont(font);
}

}  // namespace zt
