/*
 * Line and memo edits with a state-dependent background, their own context menu and notice of
 * clipboard changes. In the line edit a text change runs through Change, which validates it and
 * commits it at once, after a delay or not at all; Enter and leaving the field go through
 * AcceptInput instead. Both paths end in CommitInput, which calls DoInput. FOriginalText holds the
 * last settled text, the one to fall back to when the input is invalid.
 */
#include "controls/AdvEdit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "controls/CommitTimer.h"
#include "controls/SystemColors.h"

namespace zt {

QPoint ContextMenuPosition(const QWidget& control, const QContextMenuEvent& event) {
  constexpr QPoint kKeyboardPoint(4, 4);
  return control.mapToGlobal(event.reason() == QContextMenuEvent::Keyboard ? kKeyboardPoint : event.pos());
}

bool IsClipboardKey(const QKeyEvent& event) {
  return event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Copy);
}

// A popup or a switch to another window takes the focus only for a while, so neither counts as
// leaving the field and unfinished input stays as it is.
bool IsFocusExit(const QFocusEvent& event) {
  return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}

// ---- TEditBackground ----

TEditBackground::TEditBackground(QWidget& control)
    : FControl(control), FColor(SystemColor(TSystemColor::clWindow)) {}

void TEditBackground::SetDefaultColor(bool value) {
  if (value == FDefaultColor) return;
  FDefaultColor = value;
  Update();
}

// The colour is stored even while the default colour is on, but shows only once that is switched
// off.
void TEditBackground::SetColor(const QColor& value) {
  FColor = value;
  Update();
}

void TEditBackground::Update() {
  // Controls without a read-only state answer an invalid property, which reads as false.
  const bool readOnly = FControl.property("readOnly").toBool();
  QPalette palette = FControl.palette();
  palette.setColor(QPalette::Base, !FDefaultColor ? FColor
                                   : SystemColor(!FControl.isEnabled() || readOnly ? TSystemColor::clBtnFace
                                                                                   : TSystemColor::clWindow));
  FControl.setPalette(palette);
}

// These are the changes Update depends on. The palette change that Update itself causes is not
// among them, so it does not call itself again.
bool TEditBackground::Follows(const QEvent& event) {
  return event.type() == QEvent::EnabledChange || event.type() == QEvent::ReadOnlyChange;
}

namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// ---- TAdvEdit ----

TAdvEdit::TAdvEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
  FBackground.Update();
}

TAdvEdit::~TAdvEdit() {
  // The armed handler captures this edit and must not run after its destruction.
  if (FTimerAssigned) CommitTimer::ClearHandler();
}

void TAdvEdit::SetText(const QString& value) {
  setText(value);
  // Read back rather than copied from value, because the line edit may alter what it is given, for
  // instance cut it to its maximum length.
  FOriginalText = text();
}

// For text set by the program: FAssigning makes Change return before it validates or commits, even
// in a focused edit. The rollback restores the earlier value, so nested calls work.
void TAdvEdit::AssignText(const QString& value) {
  const QScopedValueRollback assigning(FAssigning, true);
  SetText(value);
}

void TAdvEdit::DoInput() {
  if (OnInput) OnInput(*this);
}

TAdvPopupMenuHandler& TAdvEdit::GetPopupMenuHandler() { return EditPopupMenuHandler(); }

bool TAdvEdit::DoValidate() {
  bool isValid = true;
  if (OnValidate) OnValidate(*this, isValid);
  return isValid;
}

void TAdvEdit::Change() {
  // Only the program changes the text of an unfocused control (Qt does when items are added): no input.
  if (!hasFocus()) FOriginalText = text();
  // A negative delay turns off commits while typing; the text then waits for Enter or for the
  // focus to leave.
  if (!hasFocus() || FDelay < 0 || FAssigning || !DoValidate()) return;
  if (FDelay == 0) {
    CommitInput();
    return;
  }
  CommitTimer::Arm(*this, FDelay, [this] { TimerFired(); });
  FTimerAssigned = true;
}

// Runs a delayed commit now instead of waiting for the timer; without one it does nothing.
void TAdvEdit::CommitPendingInput() {
  if (!FTimerAssigned) return;
  CommitTimer::Disarm(*this);
  TimerFired();
}

void TAdvEdit::TimerFired() {
  FTimerAssigned = false;
  // Validated again, since the text or what counts as valid may have changed since the timer was
  // armed.
  if (DoValidate()) CommitInput();
}

void TAdvEdit::CommitInput() {
  // A commit settles the input: a delayed commit still pending for this edit would hand in the same text again.
  CommitTimer::Disarm(*this);
  FTimerAssigned = false;
  // Settled before DoInput, so that a handler that moves the focus away does not make
  // focusOutEvent accept the same text again.
  FOriginalText = text();
  DoInput();
}

void TAdvEdit::AcceptInput() {
  // Restoring the text passes through Change and can arm the timer; CommitInput disarms it again.
  if (!DoValidate()) setText(FOriginalText);
  CommitInput();
}

void TAdvEdit::CutToClipboard() {
  cut();
  NotifyClipboardChanged();
}

void TAdvEdit::CopyToClipboard() {
  copy();
  NotifyClipboardChanged();
}

void TAdvEdit::ClearSelection() {
  if (hasSelectedText()) del();
}

bool TAdvEdit::event(QEvent* event) {
  return ShowHelpTextOnRequest(*this, event) || QLineEdit::event(event);
}

void TAdvEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (TEditBackground::Follows(*event)) FBackground.Update();
}

void TAdvEdit::contextMenuEvent(QContextMenuEvent* event) {
  GetPopupMenuHandler().Popup(*this, ContextMenuPosition(*this, *event));
  event->accept();
}

void TAdvEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  DoSetFocus();
}

void TAdvEdit::focusOutEvent(QFocusEvent* event) {
  if (IsFocusExit(*event) && text() != FOriginalText) AcceptInput();
  QLineEdit::focusOutEvent(event);
}

void TAdvEdit::keyPressEvent(QKeyEvent* event) {
  QLineEdit::keyPressEvent(event);
  if (IsClipboardKey(*event)) NotifyClipboardChanged();
  // Enter commits even unchanged text, whereas focusOutEvent accepts only text that differs from
  // FOriginalText.
  if (IsEnter(event->key())) {
    AcceptInput();
    selectAll();
  }
}

// ---- TAdvMemo ----

TAdvMemo::TAdvMemo(QWidget* parent) : QPlainTextEdit(parent) { FBackground.Update(); }

void TAdvMemo::CutToClipboard() {
  cut();
  NotifyClipboardChanged();
}

void TAdvMemo::CopyToClipboard() {
  copy();
  NotifyClipboardChanged();
}

void TAdvMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (TEditBackground::Follows(*event)) FBackground.Update();
}

void TAdvMemo::contextMenuEvent(QContextMenuEvent* event) {
  EditPopupMenuHandler().Popup(*this, ContextMenuPosition(*this, *event));
  event->accept();
}

void TAdvMemo::keyPressEvent(QKeyEvent* event) {
  QPlainTextEdit::keyPressEvent(event);
  if (IsClipboardKey(*event)) NotifyClipboardChanged();
}

}  // namespace zt
