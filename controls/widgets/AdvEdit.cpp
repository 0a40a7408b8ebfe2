/*
 * Supplies the single-line edit and the memo, along with the helpers for menus, clipboard keys,
 * focus and background that edit-like controls share. In TAdvEdit a text change goes through
 * Change to FCommit, which calls back to DoValidate and DoInput; Enter and loss of focus are
 * passed to it as well. The memo has no such commit and shares only the background, the menu and
 * the clipboard notices. Both classes let Qt process a key before they react to it.
 */
#include "controls/widgets/AdvEdit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>

#include "controls/SystemColors.h"

namespace zt {

// A menu opened from the keyboard has no mouse position to use, so it appears near the control's
// corner: for a control at (100, 200) on the screen, at (104, 204).
QPoint ContextMenuPosition(const QWidget& control, const QContextMenuEvent& event) {
  constexpr QPoint kKeyboardPoint(4, 4);
  return control.mapToGlobal(event.reason() == QContextMenuEvent::Keyboard ? kKeyboardPoint : event.pos());
}

bool IsClipboardKey(const QKeyEvent& event) {
  return event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Copy);
}

// Opening a popup, such as the context menu, or switching to another window does not count as
// leaving the control; Tab or a click on another control does.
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

// The colour is stored in either mode but shows only while FDefaultColor is off.
void TEditBackground::SetColor(const QColor& value) {
  FColor = value;
  Update();
}

void TEditBackground::Update() {
  // Controls without a read-only state answer an invalid property, which reads as false.
  const bool readOnly = FControl.property("readOnly").toBool();
  QPalette palette = FControl.palette();
  // A colour of the control's own wins even when the control is disabled or read-only; only the
  // default colour turns grey then.
  palette.setColor(QPalette::Base, !FDefaultColor ? FColor
                                   : SystemColor(!FControl.isEnabled() || readOnly ? TSystemColor::clBtnFace
                                                                                   : TSystemColor::clWindow));
  FControl.setPalette(palette);
}

// These are the two states Update reads from the control. Setting the palette raises a different
// event, so calling Update from changeEvent does not loop.
bool TEditBackground::Follows(const QEvent& event) {
  return event.type() == QEvent::EnabledChange || event.type() == QEvent::ReadOnlyChange;
}

namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// ---- TAdvEdit ----

TAdvEdit::TAdvEdit(QWidget* parent)
    : QLineEdit(parent),
      FCommit(*this, {.Text = [this] { return text(); },
                      .Restore = [this](const QString& committed) { setText(committed); },
                      .Validate = [this] { return DoValidate(); },
                      .Input = [this] { DoInput(); }}) {
  // textChanged also fires when the program sets the text, not just for typing.
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
  FBackground.Update();
}

// Change runs inside setText when the text differs; Settle follows even when it is the same.
void TAdvEdit::SetText(const QString& value) {
  setText(value);
  FCommit.Settle();
}

void TAdvEdit::AssignText(const QString& value) {
  FCommit.Assign([&] { SetText(value); });
}

void TAdvEdit::DoInput() {
  if (OnInput) OnInput(*this);
}

TAdvPopupMenuHandler& TAdvEdit::GetPopupMenuHandler() { return EditPopupMenuHandler(); }

// Without a handler, or when the handler leaves isValid alone, the text counts as valid.
bool TAdvEdit::DoValidate() {
  bool isValid = true;
  if (OnValidate) OnValidate(*this, isValid);
  return isValid;
}

void TAdvEdit::Change() { FCommit.Change(); }

void TAdvEdit::CommitPendingInput() { FCommit.CommitPending(); }

void TAdvEdit::CutToClipboard() {
  cut();
  NotifyClipboardChanged();
}

void TAdvEdit::CopyToClipboard() {
  copy();
  NotifyClipboardChanged();
}

void TAdvEdit::ClearSelection() {
  // With nothing selected, del() would delete the character after the cursor.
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
  FCommit.FocusOut(*event);
  QLineEdit::focusOutEvent(event);
}

void TAdvEdit::keyPressEvent(QKeyEvent* event) {
  QLineEdit::keyPressEvent(event);
  if (IsClipboardKey(*event)) NotifyClipboardChanged();
  if (IsEnter(event->key())) {
    // The text is accepted before it is selected, so a text put back by the commit is the one that
    // ends up selected.
    FCommit.Accept();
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

// Enter gets no special treatment here: in a memo it starts a new line.
void TAdvMemo::keyPressEvent(QKeyEvent* event) {
  QPlainTextEdit::keyPressEvent(event);
  if (IsClipboardKey(*event)) NotifyClipboardChanged();
}

}  // namespace zt
