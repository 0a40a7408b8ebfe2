/*
 * Shows one colour with its opacity and passes changes on. Pasted and random colours go through
 * SetValue, which ignores a value already shown and otherwise ends in Change, where the subject is
 * told before OnChange. SetSubject bypasses SetValue, so showing a subject's colour does not send
 * it back from here. FSelecting is true while OnSelect runs, and with the preview off it makes
 * SetValue hold Change back.
 */
#include "controls/animation/AnimationColorSelector.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScopedValueRollback>

#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/IntegerText.h"

namespace zt {

namespace {

constexpr int kDefaultWidth = 105;
constexpr int kDefaultHeight = 21;
constexpr int kCheckerSize = 6;
constexpr std::int64_t kColorMask = 0xFFFFFF;
constexpr int kOpacityShift = 24;
constexpr std::uint32_t kColorCount = 1u << 24;
constexpr std::uint32_t kOpacityCount = 256;

}  // namespace

TAnimationColorSelector::TAnimationColorSelector(QWidget* parent)
    : TAdvCustomColorBox(parent), TIndicatedControl(static_cast<QWidget&>(*this)) {
  SetDualView(true);
  SetCheckerSize(kCheckerSize);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  resize(sizeHint());
}

QSize TAnimationColorSelector::sizeHint() const {
  return QSize(ScaleDpi(*this, kDefaultWidth), ScaleDpi(*this, kDefaultHeight));
}

// Both halves of the swatch stay square at least.
QSize TAnimationColorSelector::minimumSizeHint() const {
  return QSize(2 * ScaleDpi(*this, kDefaultHeight), ScaleDpi(*this, kDefaultHeight));
}

void TAnimationColorSelector::SetSubject(TInterfacePtr<IAnimationColorSubject> subject) {
  FSubject = std::move(subject);
  Indicator().UpdateState(FSubject.get());
  // Without a subject the swatch keeps its last colour, opacity and enabled state.
  if (!FSubject) return;
  setEnabled(FSubject->GetState().Contains(TAnimationSubjectStateFlag::ssEnabled));
  SetColor(FSubject->GetColor());
  SetOpacity(FSubject->GetOpacity());
}

void TAnimationColorSelector::SetValue(TColor color, int opacity) {
  // After a selection without preview, repeating the shown value ends here, so only a direct call
  // of Change hands it on.
  if (color == Color() && opacity == Opacity()) return;
  SetColor(color);
  SetOpacity(opacity);
  if (FPreviewEnabled || !FSelecting) Change();
}

void TAnimationColorSelector::Change() {
  // The subject binds the selector again from SetColor: keep it alive until the call is done.
  if (const TInterfacePtr<IAnimationColorSubject> subject = FSubject) subject->SetColor(Color(), Opacity());
  if (OnChange) OnChange(*this);
}

void TAnimationColorSelector::Select() {
  // The rollback restores the earlier value, so a nested Select leaves the flag true until the
  // outer one ends. It writes to the control after OnSelect returns, so the handler must not
  // destroy the control.
  const QScopedValueRollback selecting(FSelecting, true);
  if (OnSelect) OnSelect(*this);
}

void TAnimationColorSelector::Eyedropper() {
  const bool wasOn = FEyedropping;
  // Set before the subject is called: the subject may clear the flag through SetEyedropping during
  // the call, and a later assignment here would undo that.
  FEyedropping = !wasOn;
  if (const TInterfacePtr<IAnimationColorSubject> subject = FSubject) {
    if (wasOn)
      subject->AbortEyedropper();
    else
      subject->StartEyedropper();
  }
  if (OnEyedropper) OnEyedropper(*this);
}

void TAnimationColorSelector::CopyToClipboard() {
  // Colour 0x0000FF with opacity 255 gives 255 + 255 * 16777216 = 4278190335, which no longer fits
  // 32 signed bits, hence the 64-bit sum.
  const std::int64_t value = (std::int64_t{Color()} & kColorMask) + (std::int64_t{Opacity()} << kOpacityShift);
  QGuiApplication::clipboard()->setText(QString::number(value));
  if (IAnimationClipboardManager* manager = AnimationClipboardManager()) manager->ColorCopied();
}

void TAnimationColorSelector::PasteFromClipboard() {
  const std::optional<std::int64_t> value = ParseInt64Text(QGuiApplication::clipboard()->text().toStdString());
  if (!value) return;
  // The reverse of the copy: 4278190335 gives colour 255 and opacity 255. A bare 255 gives the
  // same colour with opacity 0, and bits above the lowest 32 are dropped.
  SetValue(static_cast<TColor>(*value & kColorMask), static_cast<int>((*value >> kOpacityShift) & 0xFF));
}

void TAnimationColorSelector::Randomize() {
  QRandomGenerator& random = *QRandomGenerator::global();
  // bounded excludes its limit, so colours run from 0 to 0xFFFFFF and opacities from 0 to 255.
  const auto color = static_cast<TColor>(random.bounded(kColorCount));
  const auto opacity = static_cast<int>(random.bounded(kOpacityCount));
  SetValue(color, opacity);
}

void TAnimationColorSelector::contextMenuEvent(QContextMenuEvent* event) {
  AnimationPopupMenu().Popup(*this, event->globalPos());
  event->accept();
}

void TAnimationColorSelector::mousePressEvent(QMouseEvent* event) {
  FClick.Press(*event);
  event->accept();
}

void TAnimationColorSelector::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (FClick.Release(*this, *event)) Select();
}

}  // namespace zt
