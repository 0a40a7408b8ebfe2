/*
 * Keeps a small marker widget beside an owner widget and paints it from two values, FState and
 * FRecording. UpdateState reads both from a subject, and their setters ask for a repaint only when
 * something changed. The owner's events reach eventFilter, which places, shows, hides or rescales
 * the marker, so the owner needs no code for it. UpdatePosition works in the parent's coordinates,
 * which is why the marker must have the same parent as its owner.
 */
#include "controls/animation/AnimationIndicator.h"

#include <QEvent>
#include <QPainter>

#include "controls/widgets/SmallControls.h"
#include "platform/MulDiv.h"

namespace zt {

namespace {

constexpr int kImageAnimated = 0;
constexpr int kImageKeyFrame = 1;
constexpr int kImageRecording = 2;
constexpr int kDefaultSpacing = 3;

}  // namespace

TAnimationIndicator::TAnimationIndicator(QWidget& owner)
    : QWidget(owner.parentWidget()),
      FOwner(&owner),
      FSpacing(ScaleDpi(owner, kDefaultSpacing)),
      FDpi(owner.logicalDpiY()) {
  setFocusPolicy(Qt::NoFocus);
  const TAdvImageList& images = AnimationImageList();
  setFixedSize(images.Width(), images.Height());
  owner.installEventFilter(this);
  // The owner's destruction takes the indicator with it.
  connect(&owner, &QObject::destroyed, this, [this] { delete this; });
  UpdatePosition();
  // Asking about visibility relative to the parent also works before the window is shown. Without
  // a parent the marker would become a window of its own, so it stays hidden.
  if (parentWidget() && owner.isVisibleTo(parentWidget())) show();
}

TAnimationIndicator::~TAnimationIndicator() {
  // FOwner is already null when the owner's destruction led here; it is still set when the parent
  // deletes the marker first.
  if (FOwner) FOwner->removeEventFilter(this);
}

void TAnimationIndicator::SetPosition(TAnimationIndicatorPosition value) {
  FPosition = value;
  UpdatePosition();
}

void TAnimationIndicator::SetSpacing(int value) {
  FSpacing = value;
  UpdatePosition();
}

void TAnimationIndicator::SetState(TAnimationIndicatorState value) {
  if (FState == value) return;
  FState = value;
  update();
}

void TAnimationIndicator::SetRecording(bool value) {
  if (FRecording == value) return;
  FRecording = value;
  update();
}

void TAnimationIndicator::UpdateState(IAnimationSubject* subject) {
  const TAnimationSubjectState state = subject ? subject->GetState() : TAnimationSubjectState();
  // The empty state of a missing subject has no flags, so the branch that dereferences subject is
  // not reached with nullptr.
  if (state.Contains(TAnimationSubjectStateFlag::ssAnimated))
    SetState(subject->GetIsKeyFrame() ? TAnimationIndicatorState::isKeyFrame : TAnimationIndicatorState::isAnimated);
  else
    SetState(TAnimationIndicatorState::isOff);
  SetRecording(state.Contains(TAnimationSubjectStateFlag::ssRecording));
}

void TAnimationIndicator::UpdatePosition() {
  if (!FOwner) return;
  const QRect owner = FOwner->geometry();
  // An owner at left 100, top 20, sized 80 × 21, with a 7 × 9 marker and spacing 3, gives left 90
  // or right 183, and top 20 + (21 - 9) / 2 = 26.
  const int left = FPosition == TAnimationIndicatorPosition::ipLeft ? owner.left() - width() - FSpacing
                                                                     : owner.left() + owner.width() + FSpacing;
  const int top = FVerticalOffset + owner.top() + (owner.height() - height()) / 2;
  move(left, top);
}

void TAnimationIndicator::ChangeScale(int multiplier, int divisor) {
  FSpacing = platform::MulDiv(FSpacing, multiplier, divisor);
  FVerticalOffset = platform::MulDiv(FVerticalOffset, multiplier, divisor);
  UpdatePosition();
}

void TAnimationIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TAdvImageList& images = AnimationImageList();
  // The recording marks are painted first so that the dot or diamond lies over them.
  if (FRecording) images.Draw(painter, 0, 0, kImageRecording, TAdvImageState::bisNormal);
  if (FState == TAnimationIndicatorState::isAnimated)
    images.Draw(painter, 0, 0, kImageAnimated, TAdvImageState::bisNormal);
  else if (FState == TAnimationIndicatorState::isKeyFrame)
    images.Draw(painter, 0, 0, kImageKeyFrame, TAdvImageState::bisNormal);
}

bool TAnimationIndicator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FOwner) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        UpdatePosition();
        break;
      case QEvent::ParentChange:
        // Qt hides a widget when its parent is set, hence the show() below.
        setParent(FOwner->parentWidget());
        UpdatePosition();
        if (parentWidget() && FOwner->isVisibleTo(parentWidget())) show();
        break;
      case QEvent::Show:
        if (parentWidget()) show();
        break;
      case QEvent::Hide:
        hide();
        break;
      case QEvent::ScreenChangeInternal:
        // The window went to another monitor: keep the distances at the same size in inches.
        if (const int dpi = FOwner->logicalDpiY(); dpi != FDpi) {
          // FDpi is the divisor here and must keep the old value until the scaling is done: from
          // 96 to 192 a spacing of 3 becomes 6.
          ChangeScale(dpi, FDpi);
          FDpi = dpi;
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zt
