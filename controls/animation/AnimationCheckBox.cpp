/*
 * Ties a check box to a subject in both directions. SetSubject reads the subject's state and text
 * into the box, and a user's click goes back through Clicked as text. The two do not feed each
 * other, because Qt emits clicked for clicks and not for setCheckState.
 */
#include "controls/animation/AnimationCheckBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include "controls/widgets/AdvEdit.h"
#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/IntegerText.h"

namespace zt {

TAnimationCheckBox::TAnimationCheckBox(const QString& text, QWidget* parent)
    : TAdvCheckBox(text, parent), TIndicatedControl(static_cast<QWidget&>(*this)) {
  // Connected first, so the subject hears of a click before the owner does.
  connect(this, &QAbstractButton::clicked, this, [this] { Clicked(); });
}

void TAnimationCheckBox::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  FSubject = std::move(subject);
  Indicator().UpdateState(FSubject.get());
  ApplySubjectState(*this, FSubject.get());
  if (!FSubject) return;
  // Setting the state from the program is no click: nothing goes back to the subject.
  if (FSubject->GetState().Contains(TAnimationSubjectStateFlag::ssAmbiguous)) {
    setCheckState(Qt::PartiallyChecked);
  } else {
    std::string text;
    FSubject->GetText(text);
    // Any non-zero integer checks the box, so "2" does as well as "1"; text that does not parse
    // counts as 0.
    setCheckState(ParseInt32Text(text).value_or(0) != 0 ? Qt::Checked : Qt::Unchecked);
  }
}

void TAnimationCheckBox::Clicked() {
  // Qt runs nextCheckState before it emits clicked, so isChecked() is already the new state. The
  // local reference keeps the subject alive should SetText bind the box to another one.
  if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject) subject->SetText(isChecked() ? "1" : "0");
}

void TAnimationCheckBox::nextCheckState() {
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TAnimationCheckBox::contextMenuEvent(QContextMenuEvent* event) {
  AnimationPopupMenu().Popup(*this, ContextMenuPosition(*this, *event));
  event->accept();
}

void TAnimationCheckBox::keyPressEvent(QKeyEvent* event) {
  if (IsAnimationShortcut(*event, Qt::Key_K)) {
    ToggleKeyFrame(FSubject.get());
    event->accept();
    return;
  }
  TAdvCheckBox::keyPressEvent(event);
}

}  // namespace zt
