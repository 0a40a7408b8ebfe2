#include "controls/animation/AnimationTrackBar.h"

#include <QContextMenuEvent>
#include <string>

#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/IntegerText.h"

namespace zt {

namespace {

// The indicator stands this much higher than centred beside the track bar's track.
constexpr int kIndicatorRaise = 2;

}  // namespace

TAnimationTrackBar::TAnimationTrackBar(QWidget* parent)
    : TAdvTrackBar(parent), TIndicatedControl(static_cast<QWidget&>(*this)) {
  Indicator().SetVerticalOffset(-ScaleDpi(*this, kIndicatorRaise));
  Indicator().UpdatePosition();
}

void TAnimationTrackBar::SetSubject(TInterfacePtr<IAnimationScalarSubject> subject) {
  FSubject = std::move(subject);
  Indicator().UpdateState(FSubject.get());
  if (!FSubject) return;
  setEnabled(FSubject->GetState().Contains(TAnimationSubjectStateFlag::ssEnabled));
  std::string text;
  FSubject->GetText(text);
  SetPosition(ParseInt32Text(text).value_or(Min()));
}

void TAnimationTrackBar::Change() {
  TAdvTrackBar::Change();
  // The subject binds the track bar again from SetText: keep it alive until the call is done.
  if (const TInterfacePtr<IAnimationScalarSubject> subject = FSubject) subject->SetText(std::to_string(Position()));
}

void TAnimationTrackBar::contextMenuEvent(QContextMenuEvent* event) {
  AnimationPopupMenu().Popup(*this, event->globalPos());
  event->accept();
}

}  // namespace zt
