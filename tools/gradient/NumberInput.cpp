/*
 * Keeps one number, FPosition, that can be changed by typing, by the arrow buttons or from the
 * program. Typed text goes through Input, the buttons go through Step, and both call OnChange only
 * when the number really changes. FPosition never leaves FMin..FMax: typed values outside are
 * ignored, the others are clamped.
 */
#include "tools/gradient/NumberInput.h"

#include <QToolButton>
#include <algorithm>
#include <optional>

#include "controls/widgets/AdvEdit.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

namespace {

// At 96 DPI.
constexpr int kNumberInputButtonWidth = 16;
constexpr int kDefaultWidth = 56;
constexpr int kDefaultHeight = 22;
// While a button is held, it steps again after this many milliseconds.
constexpr int kRepeatDelay = 400;
constexpr int kRepeatInterval = 50;

QToolButton* ArrowButton(QWidget* parent, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setAutoRepeatDelay(kRepeatDelay);
  button->setAutoRepeatInterval(kRepeatInterval);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TNumberInput::TNumberInput(int min, int max, QWidget* parent)
    : QWidget(parent),
      FMin(min),
      FMax(max),
      FPosition(min),
      FEdit(new TAdvEdit(this)),
      FUp(ArrowButton(this, Qt::UpArrow)),
      FDown(ArrowButton(this, Qt::DownArrow)) {
  setFocusProxy(FEdit);
  FEdit->AssignText(QString::number(FPosition));
  // Only narrows the result: a refusal made before this call stands.
  FEdit->OnValidate = [this](TAdvEdit& edit, bool& isValid) {
    const std::optional<std::int32_t> value = ParseInt32Text(edit.text().toStdString());
    isValid = isValid && value && *value >= FMin && *value <= FMax;
  };
  FEdit->OnInput = [this](TAdvEdit&) { Input(); };
  QObject::connect(FUp, &QToolButton::clicked, this, [this] { Step(1); });
  QObject::connect(FDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TNumberInput::SetPosition(int value) {
  FPosition = std::clamp(value, FMin, FMax);
  const QString text = QString::number(FPosition);
  // Text that differs in form is rewritten too: "007" becomes "7".
  if (FEdit->text() != text) FEdit->AssignText(text);
}

QSize TNumberInput::sizeHint() const { return {ScaleDpi(*this, kDefaultWidth), ScaleDpi(*this, kDefaultHeight)}; }

void TNumberInput::resizeEvent(QResizeEvent*) {
  const int button = ScaleDpi(*this, kNumberInputButtonWidth);
  const int editWidth = std::max(width() - button, 0);
  FEdit->setGeometry(0, 0, editWidth, height());
  FUp->setGeometry(editWidth, 0, button, height() / 2);
  // The lower button takes the odd pixel: a height of 23 gives 11 and 12.
  FDown->setGeometry(editWidth, height() / 2, button, height() - height() / 2);
}

void TNumberInput::Step(int delta) {
  const int value = std::clamp(FPosition + delta, FMin, FMax);
  // At a limit a held button goes on repeating without firing OnChange.
  if (value == FPosition) return;
  SetPosition(value);
  if (OnChange) OnChange(*this);
}

void TNumberInput::Input() {
  const std::optional<std::int32_t> value = ParseInt32Text(FEdit->text().toStdString());
  // Half-typed numbers are passed over: with 10..200, the "1" of "15" changes nothing.
  if (!value || *value < FMin || *value > FMax || *value == FPosition) return;
  FPosition = *value;
  if (OnChange) OnChange(*this);
}

}  // namespace zt
